#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QVector>

class ContactListWidgetV2;
class IContactChatCallback;
class QJsonObject;
class QWidget;
class Wnd_MsgHistory;
class ZD_Group;

// Joins the server connection, the contact store, the contact panel and the conversation window
// for one log-in: requests of the panel and the window go to the server, and the server's
// contact, group and chat notifications change the store and the panel.
class ContactChatFlow : public QObject {
    Q_OBJECT
public:
    explicit ContactChatFlow(QWidget *parent);
    ~ContactChatFlow() override;

    void markCurrentChatRead();
    void pressEscape();
    void clearAll();
    void openGroupDialog(ZD_Group *group);

    QList<int> pendingContacts() const { return pendingContactIds; }

    // Written by the conversation sections.
    bool conversationShown = false;
    IContactChatCallback *activeSection = nullptr;

    QWidget *const parentWidget;
    ContactListWidgetV2 *const listWidget;
    Wnd_MsgHistory *const historyWindow;

signals:
    void requestCall(int userId);
    void requestChatCall(int chatId);
    void widgetCreated(QWidget *value);

private:
    void connectServerSignals();
    void setupList();
    void connectWindowSignals();

    void onStatus(QJsonObject *json);
    void onContactDelete(QJsonObject *json);
    void onContactUpdated(QJsonObject *json);
    void onMoveUserToGroup(QJsonObject *json);
    void onChatUpdate(QJsonObject *json);
    void onGroupCreated(QJsonObject *json);
    void onGroupRenamed(QJsonObject *json);
    void onGroupRemoved(QJsonObject *json);
    void addContact(int id, bool openAfter);
    void contactArrived(int id);

    QList<int> pendingContactIds;
    QVector<QMetaObject::Connection> selfContextConnections;
};
