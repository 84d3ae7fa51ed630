/*
 * Declares the conversation window: slots that open, close and clear conversations, slots that
 * take JSON notifications, and sg signals that carry requests outward. Conversations are held by
 * guarded pointers because they can be destroyed while listed here, whereas their history pages
 * are children of the stack. What arrived is kept in lists that the accessors return as copies.
 */
#pragma once

#include "contacts/CLDeclarations.h"
#include "contacts/ZDBaseChat.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

class HistoryPage;
class QLabel;
class QStackedWidget;
class ZD_Chat;
class ZD_User;

// Stands in for the tabbed conversation window until the conversation windows land: the slots
// and signals the contact flow and the sections wire, and the open conversation's history, read
// only (no input, no live messages).
class Wnd_MsgHistory : public QWidget {
    Q_OBJECT
public:
    explicit Wnd_MsgHistory(QWidget *parent = nullptr);

    // Counts only while a conversation is current; readMarks() returns the count.
    void markActiveTabRead();
    void showEmptyPage();
    void closeModelTab(ZD_Chat *chat);

    // The conversations open as tabs, oldest first; null once an item is gone.
    QList<QPointer<ZDBaseChat>> openConversations() const { return open; }
    // Null while no conversation is chosen, and also once the current one was destroyed.
    ZDBaseChat *currentConversation() const { return current; }
    QList<QJsonObject> deletedByContactNotices() const { return deletedNotices; }
    int readMarks() const { return marks; }
    // Every notification handed to a routing slot, copied while it was delivered.
    struct Routed {
        QByteArray slot;
        // Empty both for a null pointer and for an object without members.
        QJsonObject json;
    };
    QList<Routed> routedNotifications() const { return routed; }
    // The history shown for an open conversation; null when it is not open.
    HistoryPage *historyPage(ZDBaseChat *conversation) const;

public slots:
    // A null model is ignored, and the value of reset changes nothing.
    void openChat(ZDBaseChat *model, bool reset);
    void openChat(ZDBaseChat *model);
    void openChatInfo(ZD_Chat *chat);
    void contactDelete(ZD_User *user);
    void contactDeletedMsg(QJsonObject *msg);
    // Closes all conversations; recorded notifications, deletion notices and read marks stay.
    void clearAllHistoty();

    // This slot and chatHistoryReceived() also pass the records to an open page; the routing slots
    // below them only record.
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

signals:
    // Asks for the page before the given message; an empty id means the newest page.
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
    // Raised when a dialog's view asks for keys; a group chat raises sgRequestChatGK instead.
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
    void newWatchedWidget(QWidget *widget);

private:
    void closeConversation(ZDBaseChat *model);
    void showCurrent();
    void note(const char *slot, const QJsonObject *json);
    void deliverPage(const QJsonObject *json, bool groupChat);

    QStackedWidget *stack;
    QLabel *page;
    // The stack is the parent of these pages, so a page must leave this list before it is deleted.
    QList<HistoryPage *> pages;
    // In order of first opening; a destroyed conversation leaves a null entry that only
    // clearAllHistoty() removes.
    QList<QPointer<ZDBaseChat>> open;
    QPointer<ZDBaseChat> current;
    QList<QJsonObject> deletedNotices;
    int marks = 0;
    // Grows with each call of a routing slot and is never emptied by this class.
    QList<Routed> routed;
};
