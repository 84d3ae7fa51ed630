#pragma once

#include "ui/main/AppSectionInfo.h"
#include "ui/main/IAppSectionHandler.h"

class IDynamicWidgetHandler;

// Base of every section of the application area. A section makes its two widgets without a
// parent; once in the controller's layouts they belong to the area, so it never deletes them.
class AppSection : public IAppSectionHandler {
public:
    AppSection();
    ~AppSection() override;

    AppSectionView view() override;
    void setActive(bool active) override;
    void reset() override;

    // The controller holding the section; null until it adds the section.
    IDynamicWidgetHandler *widgetHandler = nullptr;
    AppSectionInfo info;

protected:
    // Sets icon and title on the record's descriptor and stores the two widgets in the record.
    virtual void initView(AppSectionView &view) = 0;
    virtual void onActivated() {}
    virtual void onDeactivated() {}
    virtual void onReset() {}
};
