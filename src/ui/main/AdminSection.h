#pragma once

#include "ui/main/PlaceholderSection.h"

// The administration section.
class AdminSection : public PlaceholderSection {
public:
    AdminSection();
};
