#pragma once

class QWidget;

// Told of every widget that becomes visible in the application area, dialogs made at run time
// included, so that the rest of the program can watch it.
class IDynamicWidgetHandler {
public:
    virtual void onWidgetActivated(QWidget *widget) = 0;

protected:
    ~IDynamicWidgetHandler() = default;
};
