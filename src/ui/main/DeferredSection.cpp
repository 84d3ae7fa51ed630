#include "ui/main/DeferredSection.h"

#include "ui/main/AppSectionView.h"

#include <QVBoxLayout>
#include <QWidget>

namespace {
QWidget *column()
{
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return widget;
}
} // namespace

DeferredSection::DeferredSection(const QString &icon, const QString &title, Factory make)
    : iconText(icon)
    , titleText(title)
    , make(std::move(make))
{
}

// The section goes first: the area deletes the columns, with its widgets in them, afterwards.
DeferredSection::~DeferredSection() = default;

void DeferredSection::initView(AppSectionView &view)
{
    if (info.icon() != iconText)
        info.setIcon(iconText);
    if (info.title() != titleText)
        info.setTitle(titleText);
    if (!left) {
        left = column();
        right = column();
    }
    view.left = left;
    view.right = right;
}

void DeferredSection::onActivated()
{
    if (!made) {
        made.reset(make());
        made->widgetHandler = widgetHandler;
        const AppSectionView inner = made->view();
        left->layout()->addWidget(inner.left);
        right->layout()->addWidget(inner.right);
        // Added to shown columns, they would otherwise show only later, from the event loop,
        // and the first layout would leave them out.
        inner.left->show();
        inner.right->show();
    }
    made->setActive(true);
}

void DeferredSection::onDeactivated()
{
    if (made)
        made->setActive(false);
}

void DeferredSection::onReset()
{
    if (made)
        made->reset();
}
