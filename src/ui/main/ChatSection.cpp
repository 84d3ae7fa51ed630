#include "ui/main/ChatSection.h"

#include "admin/MassMailingWidget.h"
#include "chat/ContactChatFlow.h"
#include "contacts/ContactList.h"
#include "contacts/ContactListWidgetV2.h"
#include "contacts/ZD_Chat.h"
#include "conversations/ChatEditWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/web/WSClient.h"
#include "ui/widgets/QPaintedWidgetClick.h"

#include <QObject>
#include <QStackedWidget>

namespace {
constexpr int ContactsMode = 0;
constexpr int ChatsMode = 2;
} // namespace

ChatSection::ChatSection(ContactChatFlow *flow, int mode)
    : flow(flow)
    , mode(mode)
    , leftStack(new QStackedWidget)
    , rightStack(new QStackedWidget)
    , placeholder(new QPaintedWidgetClick)
{
    rightStack->addWidget(placeholder);

    if (mode == ChatsMode) {
        WSClient *ws = WSClient::instance();
        ContactList *store = ContactList::instance();
        connections << QObject::connect(ws, &WSClient::setUnreadCount, ws,
                                        [this](int count) { setUnreadIndicator(count); });
        connections << QObject::connect(
            ws, &WSClient::logout, ws, [this](QJsonObject *) { info.setIndicatorText(QString()); });
        connections << QObject::connect(store, &ContactList::sgUpdateUnread, store,
                                        [this](int count) { setUnreadIndicator(count); });
        // The log-in's total was told before the section existed.
        setUnreadIndicator(store->unreadSum());
    }

    // Both sections hear the shared panel and window; only the current one acts. Every lambda
    // here is recorded so that none outlives the section.
    ContactListWidgetV2 *list = flow->listWidget;
    connections << QObject::connect(list, &ContactListWidgetV2::sgOpenChat, list,
                                    [this](ZDBaseChat *chat) {
                                        if (active)
                                            showChat(chat);
                                    });
    connections << QObject::connect(
        list, &ContactListWidgetV2::sgEditChatRequest, list, [this](int chatId) {
            if (active)
                showChatEditor(ContactList::instance()->findChat(chatId));
        });
    connections << QObject::connect(
        list, &ContactListWidgetV2::sgOpenChatInfo, list, [this](int chatId) {
            if (!active)
                return;
            if (ZD_Chat *chat = ContactList::instance()->findChat(chatId))
                showChatInfo(chat);
        });
    connections << QObject::connect(list, &ContactListWidgetV2::sgAddChat, list, [this]() {
        if (!active)
            return;
        rightStack->setCurrentWidget(chatEditor);
        chatEditor->resetForm();
    });
    connections << QObject::connect(list, &ContactListWidgetV2::sgMassMailing, list, [this]() {
        if (active && massMailingPage)
            rightStack->setCurrentWidget(massMailingPage);
    });
    Wnd_MsgHistory *window = flow->historyWindow;
    connections << QObject::connect(window, &Wnd_MsgHistory::sgEditChatRequest, window,
                                    [this](ZD_Chat *chat) {
                                        if (active)
                                            showChatEditor(chat);
                                    });

    chatEditor = new ChatEditWidget;
    rightStack->addWidget(chatEditor);
    createMassMailingPage();
    QObject::connect(chatEditor, &ChatEditWidget::newWatchedWidget, flow,
                     &ContactChatFlow::widgetCreated);
    QObject::connect(chatEditor, &ChatEditWidget::saveChat, WSClient::instance(),
                     &WSClient::saveChat);
    connections << QObject::connect(chatEditor, &ChatEditWidget::back, chatEditor,
                                    [this]() { showConversation(); });
}

ChatSection::~ChatSection()
{
    if (flow->activeSection == this)
        flow->activeSection = nullptr;
    for (const QMetaObject::Connection &connection : qAsConst(connections))
        QObject::disconnect(connection);
}

void ChatSection::initView(AppSectionView &view)
{
    QString icon;
    QString title;
    if (mode == ContactsMode) {
        icon = QStringLiteral("image://icons/style/newStyle/pics/panel/contacts_new_active.png");
        title = QObject::tr("Контакты");
    } else if (mode == ChatsMode) {
        icon = QStringLiteral("image://icons/style/newStyle/pics/panel/chats_new_active.png");
        title = QObject::tr("Чаты");
    }
    if (!icon.isEmpty())
        info.setIcon(icon);
    if (!title.isEmpty())
        info.setTitle(title);
    view.left = leftStack;
    view.right = rightStack;
}

void ChatSection::onActivated()
{
    active = true;
    flow->activeSection = this;
    flow->listWidget->setViewMode(mode);
    // Moves the shared widgets out of the other section's columns.
    leftStack->addWidget(flow->listWidget);
    leftStack->setCurrentWidget(flow->listWidget);
    rightStack->addWidget(flow->historyWindow);
    if (flow->conversationShown)
        rightStack->setCurrentWidget(flow->historyWindow);
}

void ChatSection::onDeactivated()
{
    active = false;
    leftStack->removeWidget(flow->listWidget);
    rightStack->removeWidget(flow->historyWindow);
}

void ChatSection::onReset()
{
    chatEditor->resetForm();
    flow->clearAll();
}

void ChatSection::openChat(ZDBaseChat *chat)
{
    if (active)
        showChat(chat);
}

void ChatSection::ownChatChanged(ZDBaseChat *chat)
{
    if (rightStack->currentWidget() != chatEditor)
        return;
    flow->listWidget->selectItem(chat);
    if (active)
        showChat(chat);
}

void ChatSection::showChat(ZDBaseChat *chat)
{
    if (flow->listWidget->viewMode() == ChatsMode)
        flow->listWidget->selectItem(chat);
    flow->historyWindow->openChat(chat, true);
    rightStack->setCurrentWidget(flow->historyWindow);
    flow->conversationShown = true;
}

void ChatSection::showChatEditor(ZDBaseChat *chat)
{
    rightStack->setCurrentWidget(chatEditor);
    chatEditor->setChat(chat);
    chatEditor->resetForm();
}

void ChatSection::showChatInfo(ZD_Chat *chat)
{
    flow->historyWindow->openChatInfo(chat);
    rightStack->setCurrentWidget(flow->historyWindow);
    flow->conversationShown = true;
}

void ChatSection::showConversation()
{
    // The window lives in the current section's column; bring it here first.
    if (rightStack->indexOf(flow->historyWindow) < 0)
        rightStack->addWidget(flow->historyWindow);
    rightStack->setCurrentWidget(flow->historyWindow);
    flow->conversationShown = true;
}

void ChatSection::createMassMailingPage()
{
    massMailingPage = new Administration::MassMailingWidget(rightStack);
    rightStack->addWidget(massMailingPage);
}

void ChatSection::setUnreadIndicator(int count)
{
    info.setIndicatorText(count > 0 ? QString::number(count) : QString());
}
