#pragma once

#include "ui/main/AppSectionView.h"

// How the section controller holds and drives a section; it deletes sections through this.
class IAppSectionHandler {
public:
    virtual ~IAppSectionHandler() = default;
    virtual AppSectionView view() = 0;
    virtual void setActive(bool active) = 0;
    // The end of the user's session.
    virtual void reset() = 0;
};
