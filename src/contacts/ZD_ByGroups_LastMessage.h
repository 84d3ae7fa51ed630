#pragma once

#include "contacts/ZD_ByGroups.h"

// Hands out no rows; only keeps the groups' member lists filled.
class ZD_ByGroups_LastMessage : public ZD_ByGroups {
public:
    using ZD_ByGroups::ZD_ByGroups;

    void organize() override;
};
