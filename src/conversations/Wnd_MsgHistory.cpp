#include "conversations/Wnd_MsgHistory.h"

#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/ChatWidget.h"
#include "conversations/FakeUnreadMonitor.h"
#include "conversations/UserMessageWidget.h"
#include "core/crypto/KeyUnwrapQueue.h"
#include "core/crypto/ZD_Crypt.h"
#include "ui/widgets/QPaintedWidgetClick.h"
#include "ui/widgets/UnsentNotice.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QSet>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr char HistoryKind[] = "history";

// The entries of a "keys" object by the version in decimal each member is named by.
QMap<int, QJsonValue> offeredVersions(const QJsonObject &keys)
{
    QMap<int, QJsonValue> offered;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        bool ok = false;
        const int version = it.key().toInt(&ok);
        if (ok && version >= 0)
            offered.insert(version, it.value());
    }
    return offered;
}

// Ascending versions in one short text, however many there are.
QString versionsText(const QList<int> &versions)
{
    if (versions.size() <= 3) {
        QStringList each;
        for (int version : versions)
            each << QString::number(version);
        return each.join(QLatin1String(", "));
    }
    return QStringLiteral("%1 to %2, %3 in all")
        .arg(versions.first())
        .arg(versions.last())
        .arg(versions.size());
}

void tellAboutVersions(const QList<int> &versions, const ZDBaseChat *conversation, int from,
                       const char *what)
{
    if (versions.isEmpty())
        return;
    qWarning().noquote() << QStringLiteral("key versions %1 of conversation %2 from %3")
                                .arg(versionsText(versions))
                                .arg(conversation->id())
                                .arg(from)
                         << what;
}

// What a peer handed over joins the conversation's keys as far as the peer may give it: versions
// from `below` on are refused by their number, entries that can't be keys are dropped, and the
// versions the conversation lacks are read a few per turn, newest first. What is refused or
// dropped is told without a byte of the keys. `stored` runs once the last is read, when a key to
// read with was added: no held one is ever replaced, so only then is there more to read.
void takeHandedOverKeys(ZDBaseChat *conversation, int from, const QMap<int, QJsonValue> &offered,
                        int below, const char *beyond, std::function<void(ZDBaseChat *)> stored)
{
    QMap<int, KeyUnwrapQueue::Wrapped> wrapped;
    QList<int> refused;
    for (auto it = offered.cbegin(); it != offered.cend(); ++it) {
        if (it.key() >= below) {
            refused << it.key();
            continue;
        }
        const QJsonObject entry = it->toObject();
        wrapped.insert(it.key(), {entry.value(QLatin1String("key")),
                                  jsonToDateTime(entry.value(QLatin1String("date")))});
    }
    tellAboutVersions(refused, conversation, from, beyond);
    const QList<int> unreadable = ZD_Crypt::instance()->keyQueue()->unwrap(
        conversation, wrapped, KeyUnwrapQueue::DropUnreadable,
        [from, below, stored = std::move(stored)](ZDBaseChat *target,
                                                  const KeyUnwrapQueue::Keys &read) {
            if (!target)
                return;
            int added = 0;
            tellAboutVersions(target->addHandedOverKeys(read, below, &added), target, from,
                              "dropped: another key is held for the version");
            if (added > 0 && stored)
                stored(target);
        });
    tellAboutVersions(unreadable, conversation, from, "dropped: not a key wrapped for us");
}

// The newest version a dialog's peer may hand over: a few above the server's newest.
int dialogVersionsBelow(const ZDBaseChat *dialog)
{
    const int newest = dialog->serverKeyVersion();
    return newest >= std::numeric_limits<int>::max() - Wnd_MsgHistory::MostVersionsAhead
               ? std::numeric_limits<int>::max()
               : newest + 1 + Wnd_MsgHistory::MostVersionsAhead;
}

// The time a conversation's item was received, invalid when it names none: 0, or none at all,
// would read as the epoch, which takes the conversation off the Chats list.
QDateTime receivedTimeOf(const QJsonObject &json)
{
    const int seconds = jsonToInt(json.value(QLatin1String("receivedtime")));
    return seconds > 0 ? QDateTime::fromSecsSinceEpoch(seconds) : QDateTime();
}

ZDTextEdit *messageFieldOf(QWidget *page)
{
    if (auto *dialog = qobject_cast<UserMessageWidget *>(page))
        return dialog->textField();
    if (auto *chat = qobject_cast<ChatWidget *>(page))
        return chat->textField();
    return nullptr;
}

// Dialogs and chats count their ids apart.
quint64 draftKey(const ZDBaseChat *conversation)
{
    return (quint64(qobject_cast<const ZD_Chat *>(conversation) != nullptr) << 32) |
           quint32(conversation->id());
}

qint64 frameBytes(const QJsonObject &json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Compact).size();
}

} // namespace

Wnd_MsgHistory::Wnd_MsgHistory(QWidget *parent)
    : QWidget(parent)
    , tabWidget(new QTabWidget(this))
    , emptyPage(new QPaintedWidgetClick(this))
    , monitor(new FakeUnreadMonitor)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabWidget);
    tabWidget->tabBar()->hide();
    tabWidget->setTabsClosable(true);
    tabWidget->setStyleSheet(QStringLiteral("QTabWidget::pane {border: 0px;}"));
    connect(tabWidget, &QTabWidget::tabCloseRequested, this, &Wnd_MsgHistory::closeUserTab);
    connect(tabWidget, &QTabWidget::tabBarClicked, this, &Wnd_MsgHistory::activateTab);
    emptyPage->setObjectName(QStringLiteral("empty_page"));
    tabWidget->addTab(emptyPage, QStringLiteral("default"));
    connect(&timer, &QTimer::timeout, this, &Wnd_MsgHistory::blinkTimerSlot);
    recordsPause.setSingleShot(true);
    recordsPause.setInterval(RecordsPause);
    connect(&recordsPause, &QTimer::timeout, this, [this] {
        if (held.isEmpty() || recordsAsked)
            return;
        recordsPause.stop();
        askForTheRecords();
    });
    // At log-in the list is read, and chat members who are no contacts asked for, before this
    // window's flow takes the answers: they are asked for again once it does.
    QMetaObject::invokeMethod(
        this, [] { ContactList::instance()->askForWaitingMembers(); }, Qt::QueuedConnection);
}

Wnd_MsgHistory::~Wnd_MsgHistory()
{
    delete monitor;
}

void Wnd_MsgHistory::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// --- pages --------------------------------------------------------------------------------

int Wnd_MsgHistory::indexOfUserTab(const ZD_User *user) const
{
    UserMessageWidget *page = userPage(user);
    return page ? tabWidget->indexOf(page) : -1;
}

UserMessageWidget *Wnd_MsgHistory::userPage(const ZD_User *user) const
{
    if (!user)
        return nullptr;
    UserMessageWidget *page = userPages.value(user->id());
    return page && page->contact() && page->contact()->id() == user->id() ? page : nullptr;
}

ZD_User *Wnd_MsgHistory::currentContact() const
{
    auto *page = qobject_cast<UserMessageWidget *>(tabWidget->currentWidget());
    return page ? page->contact() : nullptr;
}

int Wnd_MsgHistory::indexOfChatTab(const ZD_Chat *chat) const
{
    ChatWidget *page = chatPage(chat);
    return page ? tabWidget->indexOf(page) : -1;
}

ChatWidget *Wnd_MsgHistory::chatPage(const ZDBaseChat *chat) const
{
    const auto *group = qobject_cast<const ZD_Chat *>(chat);
    if (!group)
        return nullptr;
    ChatWidget *page = chatPages.value(group);
    return page && page->chat() == group ? page : nullptr;
}

QList<QPointer<ZDBaseChat>> Wnd_MsgHistory::openConversations() const
{
    QList<QPointer<ZDBaseChat>> open;
    for (int i = 0; i < tabWidget->count(); ++i) {
        if (auto *page = qobject_cast<UserMessageWidget *>(tabWidget->widget(i)))
            open << QPointer<ZDBaseChat>(page->contact());
        else if (auto *chatTab = qobject_cast<ChatWidget *>(tabWidget->widget(i)))
            open << QPointer<ZDBaseChat>(chatTab->chat());
    }
    return open;
}

ZDBaseChat *Wnd_MsgHistory::currentConversation() const
{
    if (ZD_User *user = currentContact())
        return user;
    if (auto *chatTab = qobject_cast<ChatWidget *>(tabWidget->currentWidget()))
        return chatTab->chat();
    return nullptr;
}

void Wnd_MsgHistory::openChat(ZDBaseChat *model)
{
    open(model, false, false);
}

void Wnd_MsgHistory::openChat(ZDBaseChat *model, bool reset)
{
    open(model, reset, false);
}

void Wnd_MsgHistory::open(ZDBaseChat *conversation, bool reset, bool info)
{
    auto *user = qobject_cast<ZD_User *>(conversation);
    auto *chat = qobject_cast<ZD_Chat *>(conversation);
    if (!user && !chat)
        return;
    opening = conversation;
    if (!UnsentNotice::canSend(nullptr, HistoryKind, QString())) {
        openOffline(conversation, info);
        return;
    }
    if (!conversation->keys().isEmpty()) {
        openNow(conversation, reset, info);
        return;
    }
    QPointer<Wnd_MsgHistory> self(this);
    QPointer<ZDBaseChat> asked(conversation);
    auto opened = [self, asked, reset, info] {
        if (self && asked && self->opening == asked)
            self->openNow(asked, reset, info);
    };
    // The connection went while the keys were asked for: the page opens all the same.
    auto dropped = [self, asked, info] {
        if (self && asked && self->opening == asked)
            self->openOffline(asked, info);
    };
    if (user)
        ZD_Crypt::instance()->requestGroupKey(user, opened, std::nullopt, dropped);
    else
        ZD_Crypt::instance()->requestChatKey(chat, opened, std::nullopt, dropped);
}

void Wnd_MsgHistory::openNow(ZDBaseChat *conversation, bool reset, bool info)
{
    if (auto *user = qobject_cast<ZD_User *>(conversation))
        openUserNow(user, reset);
    else if (auto *chat = qobject_cast<ZD_Chat *>(conversation))
        openChatNow(chat, reset, info);
}

void Wnd_MsgHistory::openOffline(ZDBaseChat *conversation, bool info)
{
    // What it shows stays: a reset would only empty it, its history being out of reach.
    openNow(conversation, false, info);
    if (!openedOffline.contains(conversation))
        openedOffline << QPointer<ZDBaseChat>(conversation);
    QWidget *page = chatPage(conversation);
    if (!page)
        page = userPage(qobject_cast<ZD_User *>(conversation));
    if (auto *notice = page ? page->findChild<QLabel *>(QStringLiteral("key_notice")) : nullptr)
        UnsentNotice::tell(notice, HistoryKind,
                           tr("Нет соединения с сервером: переписка загрузится, когда соединение "
                              "восстановится."));
}

void Wnd_MsgHistory::loadOpenedOffline()
{
    const QList<QPointer<ZDBaseChat>> waiting = std::exchange(openedOffline, {});
    for (const QPointer<ZDBaseChat> &conversation : waiting) {
        if (conversation &&
            (chatPage(conversation) || userPage(qobject_cast<ZD_User *>(conversation.data()))))
            reloadPage(conversation);
    }
}

void Wnd_MsgHistory::reloadPage(ZDBaseChat *conversation)
{
    QPointer<Wnd_MsgHistory> self(this);
    QPointer<ZDBaseChat> asked(conversation);
    const auto reload = [self, asked] {
        if (!self || !asked)
            return;
        if (UserMessageWidget *page = self->userPage(qobject_cast<ZD_User *>(asked.data()))) {
            page->clearHistory();
            page->resetView();
            page->loadHistory();
        } else if (ChatWidget *page = self->chatPage(asked)) {
            page->clearHistory();
            page->resetView();
            page->loadHistory();
            // Its own ask for a hand-over of the key went out on no connection.
            if (asked->lastKey().isEmpty())
                emit self->sgRequestChatGK(asked->id());
        }
    };
    if (!conversation->keys().isEmpty()) {
        reload();
        return;
    }
    // Dropped again: the next log-in tries again.
    const auto again = [self, asked] {
        if (self && asked && !self->openedOffline.contains(asked))
            self->openedOffline << asked;
    };
    if (auto *user = qobject_cast<ZD_User *>(conversation))
        ZD_Crypt::instance()->requestGroupKey(user, reload, std::nullopt, again);
    else if (auto *chat = qobject_cast<ZD_Chat *>(conversation))
        ZD_Crypt::instance()->requestChatKey(chat, reload, std::nullopt, again);
}

void Wnd_MsgHistory::openUserNow(ZD_User *user, bool reset)
{
    int index = indexOfUserTab(user);
    if (index != -1 && reset) {
        auto *page = qobject_cast<UserMessageWidget *>(tabWidget->widget(index));
        page->clearHistory();
        page->resetView();
        page->loadHistory();
    }
    if (index == -1)
        index = createUserTab(user);
    tabWidget->setCurrentIndex(index);
    activateTab(index);
}

void Wnd_MsgHistory::openChatNow(ZD_Chat *chat, bool reset, bool info)
{
    int index = indexOfChatTab(chat);
    if (index != -1 && reset) {
        auto *page = qobject_cast<ChatWidget *>(tabWidget->widget(index));
        page->clearHistory();
        page->resetView();
        page->loadHistory();
    }
    if (index == -1)
        index = createChatTab(chat);
    tabWidget->setCurrentIndex(index);
    activateTab(index);
    auto *page = qobject_cast<ChatWidget *>(tabWidget->widget(index));
    if (info)
        page->openChatInfo();
    else
        page->closeChatInfo();
}

void Wnd_MsgHistory::openChatInfo(ZD_Chat *chat)
{
    open(chat, false, true);
}

int Wnd_MsgHistory::createChatTab(ZD_Chat *chat)
{
    auto *page = new ChatWidget(chat, tabWidget);
    chatPages.insert(chat, page);
    connect(page, &ChatWidget::newWatchedWidget, this, &Wnd_MsgHistory::newWatchedWidget);
    emit newWatchedWidget(page);
    const int index = tabWidget->addTab(page, chat->name());

    connect(page, &ChatWidget::getHistory, this, &Wnd_MsgHistory::sgGetChatHistory);
    connect(page, &ChatWidget::newMessage, this, &Wnd_MsgHistory::sgNewChatMessage);
    connect(page, &ChatWidget::newFavoritesMessage, this, &Wnd_MsgHistory::sgNewMessage);
    connect(page, &ChatWidget::sgRemoveMsg, this, &Wnd_MsgHistory::sgRemoveChatMsg);
    connect(page, &ChatWidget::sgMarkReaded, this, &Wnd_MsgHistory::sgMarkReadedChat);
    connect(page, &ChatWidget::sgNewSendFile, this, &Wnd_MsgHistory::sgSendChatFile);
    connect(page, &ChatWidget::sgFileUploadStart, this, &Wnd_MsgHistory::sgChatFileUploadStart);
    connect(page, &ChatWidget::sgRemoveChat, this, &Wnd_MsgHistory::sgDeleteChat);
    connect(page, &ChatWidget::sgEditChatRequest, this, &Wnd_MsgHistory::sgEditChatRequest);
    connect(page, &ChatWidget::sgClearChat, this, &Wnd_MsgHistory::sgClearChat);
    connect(page, &ChatWidget::sgRequestGK, this, &Wnd_MsgHistory::sgRequestChatGK);
    connect(page, &ChatWidget::sgSendGKToUser, this, &Wnd_MsgHistory::sgSendChatGKToUser);
    connect(page, &ChatWidget::sgInitChatCall, this, &Wnd_MsgHistory::sgInitChatCall);
    restoreDraft(page, chat);
    return index;
}

int Wnd_MsgHistory::createUserTab(ZD_User *user)
{
    auto *page = new UserMessageWidget(user, tabWidget);
    userPages.insert(user->id(), page);
    connect(page, &UserMessageWidget::newWatchedWidget, this, &Wnd_MsgHistory::newWatchedWidget);
    emit newWatchedWidget(page);
    const int index = tabWidget->addTab(page, user->name());

    connect(page, &UserMessageWidget::getHistory, this, &Wnd_MsgHistory::sgGetHistory);
    connect(page, &UserMessageWidget::newMessage, this, &Wnd_MsgHistory::sgNewMessage);
    connect(page, &UserMessageWidget::sgRemoveMsg, this, &Wnd_MsgHistory::sgRemoveDialogMsg);
    connect(page, &UserMessageWidget::sgNewSDMessage, this, &Wnd_MsgHistory::sgNewSDMessage);
    connect(page, &UserMessageWidget::sgShowSDMessage, this, &Wnd_MsgHistory::sgShowSDMessage);
    connect(page, &UserMessageWidget::sgMarkReaded, this, &Wnd_MsgHistory::sgMarkReaded);
    connect(page, &UserMessageWidget::sgMarkReaded, this, &Wnd_MsgHistory::pageReadsSent);
    connect(page, &UserMessageWidget::sgRequestCall, this, &Wnd_MsgHistory::sgRequestCall);
    connect(page, &UserMessageWidget::newSendFile, this, &Wnd_MsgHistory::sgSendDialogFile);
    connect(page, &UserMessageWidget::sgFileUploadStart, this,
            &Wnd_MsgHistory::sgDialogFileUploadStart);
    connect(page, &UserMessageWidget::sgSubscribeAccept, this, &Wnd_MsgHistory::sgSubscribeAccept);
    connect(page, &UserMessageWidget::sgSubscribeCancel, this, &Wnd_MsgHistory::sgSubscribeCancel);
    connect(page, &UserMessageWidget::sgUserSubscribeRequest, this,
            &Wnd_MsgHistory::sgUserSubscribeRequest);
    connect(page, &UserMessageWidget::sgDeleteHistory, this, &Wnd_MsgHistory::sgDeleteHistory);
    connect(page, &UserMessageWidget::sgRequestGK, this, &Wnd_MsgHistory::sgRequestDialogGK);
    connect(page, &UserMessageWidget::sgSendGKToUser, this, &Wnd_MsgHistory::sgSendDialogGKToUser);
    connect(page, &UserMessageWidget::sgMoveUserToGroup, this, &Wnd_MsgHistory::sgMoveUserToGroup);
    connect(page, &UserMessageWidget::sgContactDelete, this, &Wnd_MsgHistory::sgContactDelete);
    restoreDraft(page, user);
    return index;
}

void Wnd_MsgHistory::activateTab(int index)
{
    QWidget *widget = tabWidget->widget(index);
    if (auto *page = qobject_cast<UserMessageWidget *>(widget)) {
        page->drawChatStatus();
        if (ZD_User *user = page->contact())
            connect(user, &ZD_User::sgStatusChanged, page, &UserMessageWidget::drawChatStatus,
                    Qt::UniqueConnection);
        if (page->isVisible()) {
            page->markUnread();
            if (page->contact() && page->contact()->unreadCount() != 0)
                ContactList::instance()->countSumUnread();
        }
    } else if (auto *chatTab = qobject_cast<ChatWidget *>(widget)) {
        if (chatTab->isVisible()) {
            chatTab->markUnread();
            if (chatTab->chat() && chatTab->chat()->unreadCount() != 0)
                ContactList::instance()->countSumUnread();
        }
    }
}

void Wnd_MsgHistory::removePage(int index)
{
    QWidget *page = tabWidget->widget(index);
    if (!page)
        return;
    tabWidget->removeTab(index);
    if (auto *dialog = qobject_cast<UserMessageWidget *>(page)) {
        for (auto it = userPages.begin(); it != userPages.end();)
            it = it.value() == dialog || !it.value() ? userPages.erase(it) : std::next(it);
    } else if (auto *chatTab = qobject_cast<ChatWidget *>(page)) {
        for (auto it = chatPages.begin(); it != chatPages.end();)
            it = it.value() == chatTab || !it.value() ? chatPages.erase(it) : std::next(it);
    }
    if (page != emptyPage)
        page->deleteLater();
}

void Wnd_MsgHistory::closeUserTab(int index)
{
    removePage(index);
    if (tabWidget->count() == 0)
        hide();
}

void Wnd_MsgHistory::showEmptyPage()
{
    if (tabWidget->indexOf(emptyPage) < 0)
        tabWidget->addTab(emptyPage, QStringLiteral("default"));
    tabWidget->setCurrentWidget(emptyPage);
}

void Wnd_MsgHistory::closeModelTab(ZD_Chat *chat)
{
    if (chat)
        drafts.remove(draftKey(chat));
    ChatWidget *page = chatPage(chat);
    if (!page)
        return;
    if (tabWidget->currentWidget() == page)
        showEmptyPage();
    removePage(tabWidget->indexOf(page));
}

void Wnd_MsgHistory::contactDelete(ZD_User *user)
{
    if (!user)
        return;
    drafts.remove(draftKey(user));
    if (ZD_User *current = currentContact(); current && current->id() == user->id())
        showEmptyPage();
    const int index = indexOfUserTab(user);
    if (index != -1)
        closeUserTab(index);
}

void Wnd_MsgHistory::clearAllHistoty()
{
    openedOffline.clear();
    opening.clear();
    held.clear();
    heldBytes = 0;
    recordsAsked = false;
    recordsPause.stop();
    drafts.clear();
    while (tabWidget->count() > 0)
        removePage(tabWidget->count() - 1);
    tabWidget->addTab(emptyPage, QStringLiteral("default"));
}

void Wnd_MsgHistory::markActiveTabRead()
{
    QWidget *front = tabWidget->currentWidget();
    if (currentConversation())
        ++marks;
    if (auto *page = qobject_cast<UserMessageWidget *>(front)) {
        page->markUnread();
        if (page->contact() && page->contact()->unreadCount() != 0)
            ContactList::instance()->countSumUnread();
    } else if (auto *chatTab = qobject_cast<ChatWidget *>(front)) {
        chatTab->markUnread();
        if (chatTab->chat() && chatTab->chat()->unreadCount() != 0)
            ContactList::instance()->countSumUnread();
    }
}

void Wnd_MsgHistory::clearUnread()
{
    if (ZD_User *user = currentContact()) {
        user->setUnreadCount(0);
        ContactList::instance()->countSumUnread();
    }
}

void Wnd_MsgHistory::blinkTimerSlot()
{
    bool anyUnread = false;
    for (ZD_User *user : ContactList::instance()->users()) {
        if (user->unreadCount() == 0)
            continue;
        anyUnread = true;
        if (indexOfUserTab(user) != -1)
            blink = !blink;
    }
    // Chats count as much as dialogs: an unread chat keeps the window blinking.
    for (ZD_Chat *chat : ContactList::instance()->chats()) {
        if (chat->unreadCount() == 0)
            continue;
        anyUnread = true;
        if (indexOfChatTab(chat) != -1)
            blink = !blink;
    }
    if (!anyUnread)
        timer.stop();
}

// --- routing ------------------------------------------------------------------------------

bool Wnd_MsgHistory::isHistoryCmd(const QString &command) const
{
    static const QSet<QString> history{
        QStringLiteral("newmsg"),           QStringLiteral("newmsg_sd"),
        QStringLiteral("chat_msg"),         QStringLiteral("file_sent"),
        QStringLiteral("dialog_file_sent"), QStringLiteral("chat_file_sent"),
        QStringLiteral("gk_request"),       QStringLiteral("dialog_gk_request"),
        QStringLiteral("chat_gk_request"),  QStringLiteral("gk_sent"),
        QStringLiteral("chat_gk_sent"),     QStringLiteral("missing_call"),
        QStringLiteral("contact_delete"),   QStringLiteral("subscribe_request"),
        QStringLiteral("subscribe_accepted"), QStringLiteral("subscribe_canceled")};
    const bool is = history.contains(command);
    qInfo() << "bool Wnd_MsgHistory::isHistoryCmd(const QString&) const" << command << is;
    return is;
}

bool Wnd_MsgHistory::inFront(int index) const
{
    return index != -1 && index == tabWidget->currentIndex() && QApplication::activeWindow()
           && isVisible();
}

bool Wnd_MsgHistory::inFront(const QWidget *page) const
{
    return page && page == tabWidget->currentWidget() && QApplication::activeWindow()
           && isVisible();
}

void Wnd_MsgHistory::dispatchDialogEvent(QJsonObject *json, int fromId, int toId,
                                         const DialogOperation &operation)
{
    ContactList *list = ContactList::instance();
    const QDateTime time = receivedTimeOf(*json);
    const QString command = jsonToString(json->value(QLatin1String("command")));
    const bool isHistory = isHistoryCmd(command);
    const bool monitored = FakeUnreadMonitor::isMonitoredCommand(command);
    const int messageId = jsonToInt(json->value(QLatin1String("msg_id")));

    ZD_User *contact = nullptr;
    bool incoming = false;
    if (list->isMyId(fromId)) {
        contact = list->findUser(toId);
    } else if (list->isMyId(toId)) {
        contact = list->findUser(fromId);
        incoming = true;
    }
    if (contact && time.isValid())
        contact->setLastMessageTime(time);
    if (contact) {
        const int before = contact->unreadCount();
        deliverToUserTab(contact, incoming, isHistory, operation);
        // Only an item that raised the counter may lower it when it is read.
        if (monitored && contact->unreadCount() > before)
            monitor->add(messageId);
    }
    list->countSumUnread();
}

void Wnd_MsgHistory::deliverToUserTab(ZD_User *user, bool incoming, bool isHistory,
                                      const DialogOperation &operation)
{
    // Found by conversation: the number of open tabs plays no part.
    UserMessageWidget *page = userPage(user);
    bool markRead;
    if (inFront(page)) {
        markRead = true;
    } else if (incoming && isHistory) {
        user->setUnreadCount(user->unreadCount() + 1);
        ContactList::instance()->countSumUnread();
        startBlinking();
        markRead = false;
    } else {
        markRead = page && page == tabWidget->currentWidget();
    }
    if (!page || !operation)
        return;
    operation(page, incoming, markRead);
}

void Wnd_MsgHistory::pageReadsSent(int userId, const QList<int> &ids)
{
    for (int id : ids) {
        if (!monitor->remove(id))
            continue;
        ZD_User *user = ContactList::instance()->findUser(userId);
        if (!user)
            return;
        user->setUnreadCount(qMax(0, user->unreadCount() - 1));
        ContactList::instance()->countSumUnread();
    }
}

namespace {
int fromOf(const QJsonObject *json)
{
    return jsonToInt(json->value(QLatin1String("from")));
}
int toOf(const QJsonObject *json)
{
    return jsonToInt(json->value(QLatin1String("to")));
}
} // namespace

#define KORVAIN_ROUTE(slotName, call)                                                            \
    void Wnd_MsgHistory::slotName(QJsonObject *json)                                             \
    {                                                                                            \
        if (!json)                                                                               \
            return;                                                                              \
        dispatchDialogEvent(json, fromOf(json), toOf(json),                                      \
                            [json](UserMessageWidget *page, bool, bool markRead) {               \
                                Q_UNUSED(markRead);                                              \
                                call;                                                            \
                            });                                                                  \
    }

KORVAIN_ROUTE(messageReceived, page->messageReceive(json, markRead, false))
KORVAIN_ROUTE(showSDMessage, page->showSDMessage(json, markRead))
KORVAIN_ROUTE(removeDialogMsgById,
              page->removeMessage(jsonToInt(json->value(QLatin1String("msg_id")))))
KORVAIN_ROUTE(requestDialogGK, page->requestGK(json, markRead))
KORVAIN_ROUTE(dialogFileReceived, page->fileReceive(json, markRead))
KORVAIN_ROUTE(subscribeCanceled, page->subscribeCanceled(json, markRead))
KORVAIN_ROUTE(contactDeletedMsg, page->contactDeleted(json, markRead))

#undef KORVAIN_ROUTE

void Wnd_MsgHistory::subscribeRequest(QJsonObject *json)
{
    if (json)
        dispatchDialogEvent(json, fromOf(json), toOf(json), DialogOperation());
}

void Wnd_MsgHistory::subscribeAccepted(QJsonObject *json)
{
    if (!json)
        return;
    ContactList *list = ContactList::instance();
    const int from = fromOf(json);
    const int to = toOf(json);
    int other = 0;
    if (list->isMyId(from))
        other = to;
    else if (list->isMyId(to))
        other = from;
    else
        return;
    ZD_User *user = list->findUser(other);
    if (!user)
        return;
    user->setAuthType(CLDeclarations::Authed);
    dispatchDialogEvent(json, from, to, [json](UserMessageWidget *page, bool, bool markRead) {
        page->subscribeAccepted(json, markRead);
    });
}

void Wnd_MsgHistory::sendGKMsg(QJsonObject *json)
{
    if (!json)
        return;
    ContactList *list = ContactList::instance();
    const int from = fromOf(json);
    const int to = toOf(json);
    dispatchDialogEvent(json, from, to,
                        [json](UserMessageWidget *page, bool incoming, bool markRead) {
                            if (!incoming)
                                page->GKSent(json, markRead);
                        });
    // Keys for this account are kept whether or not the dialog is open, in the dialog with
    // their sender.
    if (!list->isMyId(from) && list->isMyId(to)) {
        if (ZD_User *sender = list->findUser(from))
            storeReceivedKeys(sender, *json);
    }
}

void Wnd_MsgHistory::storeReceivedKeys(ZD_User *user, const QJsonObject &json)
{
    const QJsonValue keys = json.value(QLatin1String("keys"));
    QMap<int, QJsonValue> offered = offeredVersions(keys.toObject());
    if (offered.isEmpty()) {
        const QJsonArray list = keys.toArray();
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i).isObject())
                offered.insert(i, list.at(i));
        }
    }
    if (offered.isEmpty())
        return;
    // The sender is the dialog's peer, who may give any version it lacks up to a few above the
    // server's newest; without the server's word on the dialog yet, that is asked for first.
    QPointer<Wnd_MsgHistory> self(this);
    const auto take = [self, offered](ZD_User *peer) {
        takeHandedOverKeys(peer, peer->id(), offered, dialogVersionsBelow(peer),
                           "dropped: far above the newest the server gave",
                           [self](ZDBaseChat *dialog) {
                               auto *contact = qobject_cast<ZD_User *>(dialog);
                               if (self && contact)
                                   self->rebuildPage(self->userPage(contact), contact);
                           });
    };
    if (user->serverKeyVersion() < 0) {
        QPointer<ZD_User> peer(user);
        ZD_Crypt::instance()->requestGroupKey(user, [peer, take] {
            if (peer)
                take(peer);
        });
        return;
    }
    take(user);
}

void Wnd_MsgHistory::rebuildPage(QWidget *page, ZDBaseChat *conversation)
{
    if (!page || !conversation)
        return;
    // The page read its history without the keys that came since: it is built again, and
    // comes back at once only if it was in front. A page that stays as it was keeps whatever
    // question or menu is open on it. What the user typed goes to the conversation's next page.
    if (const ZDTextEdit *field = messageFieldOf(page); field && !field->toPlainText().isEmpty()) {
        const QTextCursor cursor = field->textCursor();
        drafts.insert(draftKey(conversation), Draft{field->toPlainText(), cursor.anchor(),
                                                    cursor.position(), field->hasFocus()});
    }
    const QPointer<ZDBaseChat> model(conversation);
    const bool wasCurrent = tabWidget->currentWidget() == page;
    removePage(tabWidget->indexOf(page));
    if (wasCurrent && model)
        openChat(model, false);
}

void Wnd_MsgHistory::restoreDraft(QWidget *page, const ZDBaseChat *conversation)
{
    ZDTextEdit *field = messageFieldOf(page);
    const auto kept = drafts.constFind(draftKey(conversation));
    if (!field || kept == drafts.cend())
        return;
    const Draft draft = *kept;
    drafts.erase(kept);
    field->setPlainText(draft.text);
    QTextCursor cursor = field->textCursor();
    const int end = field->toPlainText().size();
    cursor.setPosition(qBound(0, draft.anchor, end));
    cursor.setPosition(qBound(0, draft.position, end), QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
    // Taken when the page is shown, which it is at once when it was in front.
    if (draft.focused)
        field->setFocus();
}

void Wnd_MsgHistory::historyReceived(QJsonObject *json)
{
    if (!json)
        return;
    ZD_User *user = ContactList::instance()->findUser(jsonToInt(json->value(QLatin1String("user_id"))));
    if (UserMessageWidget *page = userPage(user))
        page->loadMessages(json->value(QLatin1String("history")).toArray(), false);
}

void Wnd_MsgHistory::historyDeleted(QJsonObject *json)
{
    if (!json)
        return;
    ContactList *list = ContactList::instance();
    if (!list->isMyId(fromOf(json)))
        return;
    ZD_User *user = list->findUser(jsonToInt(json->value(QLatin1String("user_id"))));
    if (!user)
        return;
    user->setLastMessageTimeText(QString());
    deliverToUserTab(user, false, false,
                     [](UserMessageWidget *page, bool, bool) { page->clearHistory(); });
}

void Wnd_MsgHistory::markMessagesAsRead(QJsonObject *json)
{
    if (!json)
        return;
    const QJsonObject payload = json->value(QLatin1String("payload")).toObject();
    const int userId = jsonNumberToInt(payload.value(QLatin1String("user_id")));
    ZD_User *user = userId ? ContactList::instance()->findUser(userId) : nullptr;
    if (!user)
        return;
    QList<int> ids;
    for (const QJsonValue &value : payload.value(QLatin1String("msg_ids")).toArray())
        ids << jsonNumberToInt(value);
    if (ids.isEmpty())
        return;
    deliverToUserTab(user, true, false, [ids](UserMessageWidget *page, bool, bool) {
        page->markMessagesRead(ids);
    });
}

void Wnd_MsgHistory::contactSent(QJsonObject *json)
{
    if (!json)
        return;
    ContactList *list = ContactList::instance();
    const int to = toOf(json);
    const int from = fromOf(json);
    const int contactId = jsonToInt(json->value(QLatin1String("contact_id")));
    const auto showIn = [this, list, json](int id) {
        ZD_User *user = list->findUser(id);
        if (!user)
            return;
        int index = indexOfUserTab(user);
        if (index == -1)
            index = createUserTab(user);
        qobject_cast<UserMessageWidget *>(tabWidget->widget(index))->contactSent(json);
    };
    if (list->isMyId(from))
        showIn(to);
    if (list->isMyId(to)) {
        showIn(from);
        if (ZD_User *user = list->findUser(contactId))
            openChat(user, false);
    }
    if (list->isMyId(contactId)) {
        showIn(to);
        if (ZD_User *user = list->findUser(to))
            openChat(user, false);
    }
}

// --- group chats --------------------------------------------------------------------------

void Wnd_MsgHistory::startBlinking()
{
    if (!timer.isActive())
        timer.start(300);
}

void Wnd_MsgHistory::dispatchChatEvent(QJsonObject *json, int id, const ChatOperation &operation,
                                       ChatSlot again)
{
    ContactList *list = ContactList::instance();
    const QDateTime time = receivedTimeOf(*json);
    const int chatId = jsonToInt(json->value(QLatin1String("chat_id")));
    const QString command = jsonToString(json->value(QLatin1String("command")));
    const int sender = jsonToInt(json->value(QLatin1String("from")));
    const bool countable = isHistoryCmd(command) && !list->isMyId(sender);
    ZD_Chat *chat = chatId != 0 ? list->findChat(chatId) : nullptr;
    if (chat && !list->isMyId(sender) && !chat->hasMember(sender)) {
        // Who is in a chat is the server's record of it, never what a notification claims; a
        // member added a moment ago may be missing from the record held.
        holdForTheRecord(chat, *json, again);
        chat = nullptr;
    }
    if (chat) {
        if (time.isValid())
            chat->setLastMessageTime(time);
        deliverToChatTab(chat, !list->isMyId(id), countable, operation);
    }
    list->countSumUnread();
}

void Wnd_MsgHistory::holdForTheRecord(ZD_Chat *chat, const QJsonObject &json, ChatSlot again)
{
    const int sender = jsonToInt(json.value(QLatin1String("from")));
    const qint64 bytes = frameBytes(json);
    if (bytes > MostHeldBytes) {
        qWarning() << "chat notification too large to hold dropped:"
                   << jsonToString(json.value(QLatin1String("command"))) << "chat" << chat->id()
                   << "from" << sender << bytes << "bytes";
        return;
    }
    makeRoomFor(sender, bytes);
    held.append({chat, json, again, sender, bytes});
    heldBytes += bytes;
    askForTheRecords();
}

void Wnd_MsgHistory::makeRoomFor(int sender, qint64 bytes)
{
    // The oldest notification of whoever would hold the most goes first: a flood pushes out its
    // own, never the few of somebody who is in the chat.
    while (!held.isEmpty() && (held.size() >= MostHeld || heldBytes + bytes > MostHeldBytes)) {
        QHash<int, int> counts{{sender, 1}};
        for (const HeldNotice &notice : qAsConst(held))
            ++counts[notice.sender];
        const int most = *std::max_element(counts.cbegin(), counts.cend());
        auto oldest = std::find_if(held.begin(), held.end(), [&](const HeldNotice &notice) {
            return counts.value(notice.sender) == most;
        });
        qWarning() << "held chat notification dropped for room:"
                   << jsonToString(oldest->json.value(QLatin1String("command"))) << "chat"
                   << (oldest->chat ? oldest->chat->id() : 0) << "from" << oldest->sender;
        heldBytes -= oldest->bytes;
        held.erase(oldest);
    }
}

void Wnd_MsgHistory::askForTheRecords()
{
    // One ask on its way at a time, and none again before the pause after it has ended: a
    // stream of notifications costs one list a pause, whatever its length.
    if (recordsAsked || recordsPause.isActive())
        return;
    recordsAsked = true;
    recordsPause.start();
    emit sgRequestChatRecords();
}

void Wnd_MsgHistory::chatRecordsArrived()
{
    recordsAsked = false;
    heldBytes = 0;
    const QVector<HeldNotice> waiting = std::exchange(held, {});
    ContactList *list = ContactList::instance();
    for (HeldNotice notice : waiting) {
        // A chat the records no longer hold takes its notifications along.
        if (!notice.chat || list->findChat(notice.chat->id()) != notice.chat)
            continue;
        if (notice.chat->hasMember(notice.sender)) {
            (this->*notice.again)(&notice.json);
            continue;
        }
        qWarning() << "chat notification from a non-member dropped:"
                   << jsonToString(notice.json.value(QLatin1String("command"))) << "chat"
                   << notice.chat->id() << "from" << notice.sender;
    }
}

void Wnd_MsgHistory::deliverToChatTab(ZD_Chat *chat, bool notMine, bool countable,
                                      const ChatOperation &operation)
{
    ChatWidget *page = chatPage(chat);
    bool markRead;
    if (inFront(page)) {
        markRead = true;
    } else if (countable) {
        chat->setUnreadCount(chat->unreadCount() + 1);
        ContactList::instance()->countSumUnread();
        startBlinking();
        markRead = false;
    } else {
        markRead = page && page == tabWidget->currentWidget();
    }
    if (!page || !operation)
        return;
    operation(page, notMine, markRead);
}

void Wnd_MsgHistory::chatHistoryReceived(QJsonObject *json)
{
    if (!json)
        return;
    const int id = jsonToInt(json->value(QLatin1String("chat_id")));
    ChatWidget *page = chatPage(ContactList::instance()->findChat(id));
    // A page open for a chat the list has not (or no longer) got is still the one asking.
    for (int i = 0; !page && id != 0 && i < tabWidget->count(); ++i) {
        auto *candidate = qobject_cast<ChatWidget *>(tabWidget->widget(i));
        if (candidate && candidate->chat() && candidate->chat()->id() == id)
            page = candidate;
    }
    if (page)
        page->loadMessages(json->value(QLatin1String("history")).toArray(), false);
}

void Wnd_MsgHistory::chatMessageReceived(QJsonObject *json)
{
    if (!json)
        return;
    json->insert(QStringLiteral("type"), QStringLiteral("newmsg"));
    dispatchChatEvent(
        json, toOf(json),
        [json](ChatWidget *page, bool, bool markRead) {
            page->messageReceive(json, markRead, false);
        },
        &Wnd_MsgHistory::chatMessageReceived);
}

void Wnd_MsgHistory::chatFileReceived(QJsonObject *json)
{
    if (!json)
        return;
    dispatchChatEvent(
        json, toOf(json),
        [json](ChatWidget *page, bool, bool markRead) { page->fileReceive(json, markRead); },
        &Wnd_MsgHistory::chatFileReceived);
}

void Wnd_MsgHistory::requestChatGk(QJsonObject *json)
{
    if (!json)
        return;
    dispatchChatEvent(
        json, toOf(json),
        [json](ChatWidget *page, bool, bool markRead) { page->requestGK(json, markRead); },
        &Wnd_MsgHistory::requestChatGk);
}

void Wnd_MsgHistory::removeChatMsgById(QJsonObject *json)
{
    if (!json)
        return;
    dispatchChatEvent(
        json, fromOf(json),
        [json](ChatWidget *page, bool, bool) {
            page->removeMessage(jsonToInt(json->value(QLatin1String("msg_id"))));
        },
        &Wnd_MsgHistory::removeChatMsgById);
}

void Wnd_MsgHistory::chatFileUploadStarted(QJsonObject *json)
{
    if (!json)
        return;
    dispatchChatEvent(
        json, fromOf(json), [json](ChatWidget *page, bool, bool) { page->fileUploadStarted(json); },
        &Wnd_MsgHistory::chatFileUploadStarted);
}

void Wnd_MsgHistory::sendChatGKmsg(QJsonObject *json)
{
    if (!json)
        return;
    ContactList *list = ContactList::instance();
    const int from = fromOf(json);
    const QJsonObject keys = json->value(QLatin1String("keys")).toObject();
    ZD_Chat *chat = list->findChat(jsonToInt(json->value(QLatin1String("chat_id"))));
    // Keys from a member are kept whether or not the chat is open; anyone else's go with the
    // notification.
    if (chat && !list->isMyId(from) && !keys.isEmpty() && chat->hasMember(from))
        storeReceivedChatKeys(chat, from, keys);
    dispatchChatEvent(
        json, from,
        [json](ChatWidget *page, bool notMine, bool markRead) {
            if (!notMine)
                page->GKSent(json, markRead);
        },
        &Wnd_MsgHistory::sendChatGKmsg);
}

void Wnd_MsgHistory::storeReceivedChatKeys(ZD_Chat *chat, int from, const QJsonObject &keys)
{
    // New versions come from the owner's editor through the server: a member restores older
    // ones only. Without the server's word on this chat yet, that is asked for first. The page
    // is built again only when a key was stored.
    const QMap<int, QJsonValue> offered = offeredVersions(keys);
    QPointer<Wnd_MsgHistory> self(this);
    const auto take = [self, from, offered](ZD_Chat *group) {
        takeHandedOverKeys(group, from, offered, group->serverKeyVersion(),
                           "dropped: not older than the newest the server gave",
                           [self](ZDBaseChat *chat) {
                               if (self)
                                   self->rebuildPage(self->chatPage(chat), chat);
                           });
    };
    if (chat->serverKeyVersion() < 0) {
        QPointer<ZD_Chat> group(chat);
        ZD_Crypt::instance()->requestChatKey(chat, [group, from, take] {
            if (group && group->hasMember(from))
                take(group);
        });
        return;
    }
    take(chat);
}

void Wnd_MsgHistory::chatRemoved(QJsonObject *json)
{
    if (!json)
        return;
    ContactList *list = ContactList::instance();
    ZD_Chat *chat = list->findChat(jsonToInt(json->value(QLatin1String("chat_id"))));
    if (!chat)
        return;
    closeModelTab(chat);
    list->removeChat(chat);
    emit redrawContactList();
}

void Wnd_MsgHistory::chatHistoryCleared(QJsonObject *json)
{
    if (!json)
        return;
    // Only the id as text names the chat here.
    bool ok = false;
    const int id = json->value(QLatin1String("chat_id")).toString().toInt(&ok, 10);
    ZD_Chat *chat = ok ? ContactList::instance()->findChat(id) : nullptr;
    if (ChatWidget *page = chatPage(chat))
        page->clearHistory();
}
