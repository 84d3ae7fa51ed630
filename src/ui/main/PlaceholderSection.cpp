/*
 * Builds both column widgets once, with the title centred in the right one, and hands over the
 * same pair at each initView() call.
 */
#include "ui/main/PlaceholderSection.h"

#include "ui/widgets/QPaintedWidgetClick.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderSection::PlaceholderSection(const QString &icon, const QString &title)
    : left(new QWidget)
    , right(new QPaintedWidgetClick)
    , icon(icon)
    , title(title)
{
    auto *layout = new QVBoxLayout(right);
    auto *label = new QLabel(title, right);
    label->setObjectName(QStringLiteral("placeholderTitle"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

void PlaceholderSection::initView(AppSectionView &view)
{
    // Values that already match are not set again, so a repeated call changes nothing here.
    if (info.icon() != icon)
        info.setIcon(icon);
    if (info.title() != title)
        info.setTitle(title);
    view.left = left;
    view.right = right;
}
