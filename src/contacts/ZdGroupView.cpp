/*
 * Shows a group as a clickable header above a container of contact rows. The constructor fills the
 * form through updateView(), which starts with the container hidden and hooks a click handler onto
 * the header. Each header click then flips the expanded state and switches the icon and container
 * together. The group is held weakly, so it may be deleted before its row.
 */
#include "contacts/ZdGroupView.h"

#include "contacts/HeadersClickHandler.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_User.h"
#include "contacts/ZdUserView.h"

#include "ui_ZdGroupView.h"

namespace {
const QString expandedPicture =
    QStringLiteral(":/style/newStyle/pics/contact-list/") + QStringLiteral("group_expanded.png");
const QString collapsedPicture =
    QStringLiteral(":/style/newStyle/pics/contact-list/") + QStringLiteral("group_collapsed.png");
} // namespace

ZdGroupView::ZdGroupView(ZD_Group *group, QWidget *parent)
    : AbstractContactListItemView(parent)
    , form(new Ui_ZdGroupView)
    , group(group)
{
    form->setupUi(this);
    // Keeps a group name that contains tags from being rendered as rich text.
    form->name->setTextFormat(Qt::PlainText);
    updateView();
}

ZdGroupView::~ZdGroupView()
{
    delete form;
}

ZDModelAbstract *ZdGroupView::model()
{
    return group;
}

void ZdGroupView::updateView()
{
    if (!group)
        return;
    form->name->setText(group->name());
    form->container->hide();
    auto *handler = new HeadersClickHandler(this);
    connect(handler, &HeadersClickHandler::onHeaderClicked, this, &ZdGroupView::onHeaderClicked);
    form->header->installEventFilter(handler);
    updateDropDownIcon();
    addMemberViews();
}

void ZdGroupView::addMemberViews()
{
    for (ZD_User *member : group->members()) {
        // The row is made without a parent; adding it to the layout gives it one, which then
        // deletes it.
        if (ZdUserView *row = createUserView(member))
            form->verticalLayout_2->addWidget(row);
    }
}

void ZdGroupView::updateDropDownIcon()
{
    if (expanded == 1)
        form->dropDownIcon->setPixmap(QPixmap(expandedPicture));
    else if (expanded == 0)
        form->dropDownIcon->setPixmap(QPixmap(collapsedPicture));
    else
        form->dropDownIcon->setPixmap(QPixmap());
}

void ZdGroupView::onHeaderClicked()
{
    // The state changes here and not in expand() or collapse(), which touch only the widgets. A
    // caller using those directly would leave the next click working from the old state.
    if (expanded == 0) {
        expand();
        expanded = 1;
    } else if (expanded == 1) {
        collapse();
        expanded = 0;
    }
}

void ZdGroupView::expand()
{
    form->dropDownIcon->setPixmap(QPixmap(expandedPicture));
    form->container->show();
}

void ZdGroupView::collapse()
{
    form->dropDownIcon->setPixmap(QPixmap(collapsedPicture));
    form->container->hide();
}
