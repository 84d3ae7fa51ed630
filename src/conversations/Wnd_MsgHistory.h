#pragma once

#include "contacts/CLDeclarations.h"
#include "contacts/ZDBaseChat.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>

class FakeUnreadMonitor;
class ChatWidget;
class QPaintedWidgetClick;
class QTabWidget;
class UserMessageWidget;
class ZD_Chat;
class ZD_User;

// The open conversations beside the contact list, one page per conversation in a tab widget
// whose tabs the user never sees. Opens conversations (keys first), routes the server's
// conversation notifications to their pages, keeps the unread counters of those not in front,
// and re-emits each page's requests for the contact flow to send.
class Wnd_MsgHistory : public QWidget {
    Q_OBJECT
public:
    // A page operation: (page, incoming or not mine, mark read).
    using DialogOperation = std::function<void(UserMessageWidget *, bool, bool)>;
    using ChatOperation = std::function<void(ChatWidget *, bool, bool)>;
    // A chat notification slot, to take a notification again.
    using ChatSlot = void (Wnd_MsgHistory::*)(QJsonObject *);

    // How far above the newest version the server gave a dialog's peer may hand keys over: the
    // peer may have made a version or two since, not thousands.
    static constexpr int MostVersionsAhead = 16;
    // What the notifications waiting for the server's chat records may take together, counted
    // and in bytes as their frames carried them.
    static constexpr int MostHeld = 200;
    static constexpr qint64 MostHeldBytes = 8 * 1024 * 1024;
    // The least time between two asks for the chat records while notifications wait for them.
    static constexpr int RecordsPause = 5000;

    explicit Wnd_MsgHistory(QWidget *parent = nullptr);
    ~Wnd_MsgHistory() override;

    void markActiveTabRead();
    void showEmptyPage();
    void closeModelTab(ZD_Chat *chat);

    int createUserTab(ZD_User *user);
    int createChatTab(ZD_Chat *chat);
    int indexOfUserTab(const ZD_User *user) const;
    int indexOfChatTab(const ZD_Chat *chat) const;
    ChatWidget *chatPage(const ZDBaseChat *chat) const;
    UserMessageWidget *userPage(const ZD_User *user) const;
    ZD_User *currentContact() const;
    bool isHistoryCmd(const QString &command) const;
    bool blinkPhase() const { return blink; }
    QTimer *blinkTimer() { return &timer; }
    // Test seams: the pause after an ask for the chat records, and what waits for them.
    QTimer *recordsTimer() { return &recordsPause; }
    int heldCount() const { return held.size(); }
    qint64 heldSize() const { return heldBytes; }
    QTabWidget *tabs() const { return tabWidget; }

    // The conversations with a page, in tab order; the one in front, null for the empty page.
    QList<QPointer<ZDBaseChat>> openConversations() const;
    ZDBaseChat *currentConversation() const;
    // Activations that found a conversation in front.
    int readMarks() const { return marks; }

public slots:
    void openChat(ZDBaseChat *model, bool reset);
    void openChat(ZDBaseChat *model);
    void openChatInfo(ZD_Chat *chat);
    void closeUserTab(int index);
    void activateTab(int index);
    void contactDelete(ZD_User *user);
    void contactDeletedMsg(QJsonObject *msg);
    void clearAllHistoty();
    void clearUnread();
    void blinkTimerSlot();

    void historyReceived(QJsonObject *json);
    void chatHistoryReceived(QJsonObject *json);
    void messageReceived(QJsonObject *json);
    void chatMessageReceived(QJsonObject *json);
    void dialogFileReceived(QJsonObject *json);
    void chatFileReceived(QJsonObject *json);
    void showSDMessage(QJsonObject *json);
    void chatRemoved(QJsonObject *json);
    void chatHistoryCleared(QJsonObject *json);
    void removeDialogMsgById(QJsonObject *json);
    void removeChatMsgById(QJsonObject *json);
    void requestDialogGK(QJsonObject *json);
    void requestChatGk(QJsonObject *json);
    void sendChatGKmsg(QJsonObject *json);
    void subscribeRequest(QJsonObject *json);
    void subscribeAccepted(QJsonObject *json);
    void subscribeCanceled(QJsonObject *json);
    void sendGKMsg(QJsonObject *json);
    void historyDeleted(QJsonObject *json);
    void markMessagesAsRead(QJsonObject *json);
    void contactSent(QJsonObject *json);
    void chatFileUploadStarted(QJsonObject *json);
    // The server's records of the chats have been read: what waited for them is judged.
    void chatRecordsArrived();
    // Logged in again: the conversations opened while the client was not load their history
    // now, and ask for the keys they lack.
    void loadOpenedOffline();

signals:
    void sgGetHistory(int userID, QString oldestLoadedMessageID);
    void sgGetChatHistory(int chatID, QString oldestLoadedMessageID);
    void sgNewMessage(int userID, QString message, int keyVersion);
    void sgNewChatMessage(int chatID, QString message, int keyVersion);
    void sgRemoveDialogMsg(int userID, int messageID);
    void sgRemoveChatMsg(int chatID, int messageID);
    void sgNewSDMessage(int userID, QString message, int messageTTL, int keyVersion);
    void sgShowSDMessage(int userID, int messageID);
    void sgMarkReaded(int userID, QList<int> messagesID);
    void sgMarkReadedChat(int chatID, QList<int> messagesID);
    void sgRequestCall(int userID);
    void sgSendDialogFile(int userID, QJsonObject obj, int keyVersion);
    void sgSendChatFile(int chatID, QJsonObject obj, int keyVersion);
    void sgDialogFileUploadStart(int userID, QString fileName, QByteArray fileSendID);
    void sgSubscribeAccept(int userID);
    void sgSubscribeCancel(int userID);
    void sgUserSubscribeRequest(int userID);
    void redrawContactList();
    void sgDeleteHistory(int userID);
    void sgDeleteChat(int chatID);
    void sgRequestDialogGK(int userID);
    void sgSendDialogGKToUser(int userID, QHash<int, CLDeclarations::GKData> groupKeys);
    void sgEditChatRequest(ZD_Chat *chat);
    void sgClearChat(int chatID);
    void sgChatFileUploadStart(int chatID, QString fileName, QByteArray fileSendID);
    void sgRequestChatGK(int chatID);
    void sgSendChatGKToUser(int chatID, int userID, QHash<int, CLDeclarations::GKData> groupKeys);
    void sgMoveUserToGroup(int userID, int groupID);
    void sgContactDelete(int userID);
    void sgInitChatCall(int chatID);
    // The server's records of the chats are wanted: a notification waits for them.
    void sgRequestChatRecords();
    void newWatchedWidget(QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Opens the conversation's page in front: once its keys are held, or at once, on what it
    // holds, when nothing asked for now would arrive.
    void open(ZDBaseChat *conversation, bool reset, bool info);
    void openNow(ZDBaseChat *conversation, bool reset, bool info);
    void openOffline(ZDBaseChat *conversation, bool info);
    void reloadPage(ZDBaseChat *conversation);
    void openUserNow(ZD_User *user, bool reset);
    void openChatNow(ZD_Chat *chat, bool reset, bool info);
    void removePage(int index);
    void dispatchDialogEvent(QJsonObject *json, int fromId, int toId,
                             const DialogOperation &operation);
    void deliverToUserTab(ZD_User *user, bool incoming, bool isHistory,
                          const DialogOperation &operation);
    void pageReadsSent(int userId, const QList<int> &ids);
    // The page is built again once a key to read with was stored.
    void storeReceivedKeys(ZD_User *user, const QJsonObject &json);
    void rebuildPage(QWidget *page, ZDBaseChat *conversation);
    // A new page of the conversation takes what the user had typed on the one built again.
    void restoreDraft(QWidget *page, const ZDBaseChat *conversation);
    bool inFront(int index) const;
    bool inFront(const QWidget *page) const;
    void dispatchChatEvent(QJsonObject *json, int id, const ChatOperation &operation,
                           ChatSlot again);
    // A notification from a sender the chat's record lacks waits for the server's records of the
    // chats; the chat's record then tells whether it is taken again or dropped.
    void holdForTheRecord(ZD_Chat *chat, const QJsonObject &json, ChatSlot again);
    // Drops held notifications until one more of `bytes` from `sender` fits.
    void makeRoomFor(int sender, qint64 bytes);
    void askForTheRecords();
    void deliverToChatTab(ZD_Chat *chat, bool notMine, bool countable,
                          const ChatOperation &operation);
    void storeReceivedChatKeys(ZD_Chat *chat, int from, const QJsonObject &keys);
    void startBlinking();

    bool blink = false;
    QTabWidget *tabWidget;
    QTimer timer;
    QPaintedWidgetClick *emptyPage;
    FakeUnreadMonitor *monitor;
    int marks = 0;
    // The pages by conversation, so that routing does not walk the tabs: a page leaves here
    // when its tab is removed, and a destroyed page leaves a null behind.
    QHash<int, QPointer<UserMessageWidget>> userPages;
    QHash<const ZD_Chat *, QPointer<ChatWidget>> chatPages;
    struct HeldNotice {
        QPointer<ZD_Chat> chat;
        QJsonObject json;
        ChatSlot again;
        int sender;
        qint64 bytes;
    };
    // In the order they came.
    QVector<HeldNotice> held;
    qint64 heldBytes = 0;
    // An ask for the records is on its way: no other goes before its answer.
    bool recordsAsked = false;
    // Runs for RecordsPause after each ask; a notice held meanwhile is asked for at its end.
    QTimer recordsPause;
    // What the user had typed on a page built again, by conversation, until the conversation's
    // next page takes it: at once for the page in front, when next opened for one behind.
    struct Draft {
        QString text;
        int anchor = 0;
        int position = 0;
        bool focused = false;
    };
    QHash<quint64, Draft> drafts;
    // The conversation asked for last: keys that come for one asked before open nothing, so
    // that the page in front is the one the user chose.
    QPointer<ZDBaseChat> opening;
    // Opened while the client was not logged in, to be loaded at the next log-in.
    QList<QPointer<ZDBaseChat>> openedOffline;
};
