#pragma once

#include "ui/main/AppSection.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

// Stands in the bar for a section that is made, widgets and all, when it is first shown. A
// section of QML screens would otherwise compile and build them at every log-in, though many
// sessions never open it; its data loads on activation either way.
class DeferredSection : public AppSection {
public:
    using Factory = std::function<AppSection *()>;
    DeferredSection(const QString &icon, const QString &title, Factory make);
    ~DeferredSection() override;

    // Null until the section is first shown.
    AppSection *section() const { return made.get(); }

protected:
    void initView(AppSectionView &view) override;
    void onActivated() override;
    void onDeactivated() override;
    void onReset() override;

private:
    const QString iconText;
    const QString titleText;
    Factory make;
    std::unique_ptr<AppSection> made;
    // The columns the area holds; the section's own go inside them once it is made.
    QWidget *left = nullptr;
    QWidget *right = nullptr;
};
