#pragma once

#include "ui/main/PlaceholderSection.h"

// The files section.
class FilesSection : public PlaceholderSection {
public:
    FilesSection();
};
