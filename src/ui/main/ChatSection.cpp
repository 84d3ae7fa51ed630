#include "ui/main/ChatSection.h"

#include "contacts/ContactListWidgetV2.h"
#include "ui/widgets/QPaintedWidgetClick.h"

#include <QObject>
#include <QStackedWidget>

ChatSection::ChatSection(ContactListWidgetV2 *contactList, int mode)
    : contactList(contactList)
    , mode(mode)
    , leftStack(new QStackedWidget)
    , rightStack(new QStackedWidget)
    , placeholder(new QPaintedWidgetClick)
{
    rightStack->addWidget(placeholder);
}

void ChatSection::initView(AppSectionView &view)
{
    QString icon;
    QString title;
    if (mode == 0) {
        icon = QStringLiteral("image://icons/style/newStyle/pics/panel/contacts_new_active.png");
        title = QObject::tr("Контакты");
    } else if (mode == 2) {
        icon = QStringLiteral("image://icons/style/newStyle/pics/panel/chats_new_active.png");
        title = QObject::tr("Чаты");
    }
    if (!icon.isEmpty() && info.icon() != icon)
        info.setIcon(icon);
    if (!title.isEmpty() && info.title() != title)
        info.setTitle(title);
    view.left = leftStack;
    view.right = rightStack;
}

void ChatSection::onActivated()
{
    // Moves the shared panel out of the other section's column.
    leftStack->addWidget(contactList);
    leftStack->setCurrentWidget(contactList);
    contactList->setViewMode(mode);
}
