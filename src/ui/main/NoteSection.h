#pragma once

#include "ui/main/PlaceholderSection.h"

// The notes section.
class NoteSection : public PlaceholderSection {
public:
    NoteSection();
};
