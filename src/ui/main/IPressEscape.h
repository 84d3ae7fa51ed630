#pragma once

// A page that reacts to Escape; the main window finds it on its current page.
class IPressEscape {
public:
    virtual ~IPressEscape() = default;
    virtual void onPressEscape() = 0;
};
