#pragma once

#include "ui/main/AppSection.h"

#include <QString>

class QWidget;

// A section of the application area whose pages are not there yet: its entry in the section bar,
// and in the right column the style's background with the section's title.
class PlaceholderSection : public AppSection {
public:
    PlaceholderSection(const QString &icon, const QString &title);

protected:
    void initView(AppSectionView &view) override;

    QWidget *left;
    QWidget *right;

private:
    QString icon;
    QString title;
};
