/*
 * Ties the contact list and the conversation window to the WebSocket client and the shared contact
 * store. Server events come in as JSON and either go straight to the conversation window or change
 * the store here, after which the list is redrawn from it; what the user asks for in either widget
 * goes out through the client. Both widgets must exist before any signal is connected, since the
 * connections name them directly. Contacts asked for from the server are remembered by id until
 * their record arrives or the store is cleared. Connections whose context object is not this flow
 * are kept in a list and cut by hand when it is destroyed.
 */
#include "chat/ContactChatFlow.h"

#include "app/ServerParameters.h"
#include "chat/IContactChatCallback.h"
#include "chat/Logging.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ContactListWidgetV2.h"
#include "contacts/ZDGroupDialog.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_User.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/KeyUnwrapQueue.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/WSClient.h"
#include "ui/widgets/ModalHooks.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPointer>

namespace {
// A key read from a chat update is stored only if it has exactly this size; a shorter or longer
// one is requested again.
constexpr int ChatKeySize = 32;
// Compared with the list widget's viewMode(), so it has to stay equal to the number that widget
// gives its search page.
constexpr int SearchPage = 3;

// The key a chat update carries for this account is read as every other wrapped key is, through
// the key queue and its checks: only a version above every held one, and only a text that can
// be a key wrapped for the account costs a decryption. One that did not give a whole key is
// fetched instead of stored as the newest.
void takeCarriedKey(ZD_Chat *chat, const QJsonObject &json)
{
    ZD_Crypt *crypt = ZD_Crypt::instance();
    // Both fields are needed: a key without its version could not be ranked against the held ones,
    // and a version without a key gives nothing to unwrap. If either is absent the key is
    // requested instead.
    if (!json.contains(QLatin1String("group_key")) ||
        !json.contains(QLatin1String("key_version"))) {
        crypt->requestChatKey(chat, [] {});
        return;
    }
    const int version = jsonToInt(json.value(QLatin1String("key_version")));
    // With version 4 as the last one held, an update carrying 3 or 4 ends here without a
    // decryption or a request, and one carrying 5 goes on.
    if (version <= chat->lastKeyVersion())
        return;
    const QMap<int, KeyUnwrapQueue::Wrapped> carried{
        {version, {json.value(QLatin1String("group_key")), QDateTime::currentDateTime()}}};
    // The callback captures only the version number and takes the conversation from its argument,
    // so it does not rely on the chat pointer held here still being good when the queue answers.
    crypt->keyQueue()->unwrap(
        chat, carried, KeyUnwrapQueue::DropUnreadable,
        [version](ZDBaseChat *conversation, const KeyUnwrapQueue::Keys &read) {
            auto *group = qobject_cast<ZD_Chat *>(conversation);
            if (!group)
                return;
            // The result is looked up under the version that was put in. A key marked valid but 31
            // long fails the size test just as an unreadable one does, and both lead to a request
            // naming this version.
            const CLDeclarations::GKData key = read.value(version);
            if (key.valid && key.key.size() == ChatKeySize)
                group->addNewKey(version, key.key);
            else
                ZD_Crypt::instance()->requestChatKey(group, {}, version);
        });
}

} // namespace

ContactChatFlow::ContactChatFlow(QWidget *parent)
    : parentWidget(parent)
    , listWidget(new ContactListWidgetV2(parent))
    , historyWindow(new Wnd_MsgHistory(parent))
{
    // The order of these calls also sets the order of slots on a shared signal, because Qt runs
    // them in the order they were connected. When a contact list arrives, the list widget is
    // refilled by the connection made in setupList() before the conversation window hears of it
    // through connectWindowSignals().
    connectServerSignals();
    setupList();
    connectWindowSignals();

    // The store announces a new list before it lets the old items go, and a chat that leaves
    // with an updated list before it is deleted: nothing here may keep pointing at them.
    ContactList *store = ContactList::instance();
    connect(store, &ContactList::sgAboutToClear, this, &ContactChatFlow::clearAll);
    connect(store, &ContactList::sgChatRemoved, this,
            [this](ZD_Chat *chat) { historyWindow->closeModelTab(chat); });
}

// The order matters. The list widget goes first, then the stored connections are cut, and only
// then the conversation window: a redrawContactList emitted while the window is being torn down
// would otherwise run a lambda holding the deleted list. The lambdas that captured this flow under
// another context object are also silenced here, as Qt drops a connection by itself only when its
// sender or context object dies.
ContactChatFlow::~ContactChatFlow()
{
    qCInfo(lcContactChatFlow) << "virtual ContactChatFlow::~ContactChatFlow()";
    delete listWidget;
    for (const QMetaObject::Connection &connection : qAsConst(selfContextConnections))
        QObject::disconnect(connection);
    delete historyWindow;
}

void ContactChatFlow::connectServerSignals()
{
    WSClient *ws = WSClient::instance();
    Wnd_MsgHistory *window = historyWindow;
    connect(ws, &WSClient::historyReceived, window, &Wnd_MsgHistory::historyReceived);
    connect(ws, &WSClient::history_chat_recv, window, &Wnd_MsgHistory::chatHistoryReceived);
    connect(ws, &WSClient::messageReceived, window, &Wnd_MsgHistory::messageReceived);
    // Call events share the slot of ordinary dialog messages, so a change to messageReceived() has
    // to keep accepting both.
    connect(ws, &WSClient::call_accept, window, &Wnd_MsgHistory::messageReceived);
    connect(ws, &WSClient::call_reject, window, &Wnd_MsgHistory::messageReceived);
    connect(ws, &WSClient::call_invite_id, window, &Wnd_MsgHistory::messageReceived);
    connect(ws, &WSClient::call_invite, window, &Wnd_MsgHistory::messageReceived);
    connect(ws, &WSClient::missing_call, window, &Wnd_MsgHistory::messageReceived);
    connect(ws, &WSClient::chat_message, window, &Wnd_MsgHistory::chatMessageReceived);
    connect(ws, &WSClient::dialog_file_sent, window, &Wnd_MsgHistory::dialogFileReceived);
    connect(ws, &WSClient::chat_file_sent, window, &Wnd_MsgHistory::chatFileReceived);
    connect(ws, &WSClient::showSDtext, window, &Wnd_MsgHistory::showSDMessage);
    connect(ws, &WSClient::messageSDStarted, window, &Wnd_MsgHistory::showSDMessage);
    connect(ws, &WSClient::messageSDReceived, window, &Wnd_MsgHistory::messageReceived);
    connect(ws, &WSClient::chat_removed, window, &Wnd_MsgHistory::chatRemoved);
    connect(ws, &WSClient::chat_history_cleared, window, &Wnd_MsgHistory::chatHistoryCleared);
    connect(ws, &WSClient::removeDialogMsgById, window, &Wnd_MsgHistory::removeDialogMsgById);
    connect(ws, &WSClient::remove_chat_msg_by_id, window, &Wnd_MsgHistory::removeChatMsgById);
    connect(ws, &WSClient::dialog_gk_request, window, &Wnd_MsgHistory::requestDialogGK);
    connect(ws, &WSClient::chat_gk_request, window, &Wnd_MsgHistory::requestChatGk);
    connect(ws, &WSClient::chat_gk_sent, window, &Wnd_MsgHistory::sendChatGKmsg);
    connect(ws, &WSClient::subscribe_request, window, &Wnd_MsgHistory::subscribeRequest);
    connect(ws, &WSClient::subscribe_accepted, window, &Wnd_MsgHistory::subscribeAccepted);
    connect(ws, &WSClient::subscribe_canceled, window, &Wnd_MsgHistory::subscribeCanceled);
    connect(ws, &WSClient::gk_sent, window, &Wnd_MsgHistory::sendGKMsg);
    connect(ws, &WSClient::historyDeleted, window, &Wnd_MsgHistory::historyDeleted);
    connect(ws, &WSClient::messagesRead, window, &Wnd_MsgHistory::markMessagesAsRead);

    // From here on the events change contacts, chats or groups in the store, so they come to this
    // flow, which updates the store and then has the list redrawn.
    connect(ws, &WSClient::move_user_to_group, this, &ContactChatFlow::onMoveUserToGroup);
    connect(ws, &WSClient::getContactResult, this, &ContactChatFlow::onContactUpdated);
    connect(ws, &WSClient::contact_delete, this, &ContactChatFlow::onContactDelete);
    connect(ws, &WSClient::chat_update, this, &ContactChatFlow::onChatUpdate);
    connect(ws, &WSClient::status, this, &ContactChatFlow::onStatus);
    // The context object is the client, which does not die with this flow, while the lambda uses
    // this flow. Each connection made this way must be added to selfContextConnections, or it
    // would call into a destroyed object.
    selfContextConnections << connect(ws, &WSClient::create_group, ws,
                                      [this](QJsonObject *json) { onGroupCreated(json); });
    selfContextConnections << connect(ws, &WSClient::update_group, ws,
                                      [this](QJsonObject *json) { onGroupRenamed(json); });
    selfContextConnections << connect(ws, &WSClient::delete_group, ws,
                                      [this](QJsonObject *json) { onGroupRemoved(json); });
}

void ContactChatFlow::setupList()
{
    qCInfo(lcContactChatFlow) << "void ContactChatFlow::setupList()";
    WSClient *ws = WSClient::instance();
    ContactListWidgetV2 *list = listWidget;
    connect(ws, &WSClient::searchResult, list, &ContactListWidgetV2::setGlobalSearchResponse);
    // The lambda reads the store when the signal fires and not when it is connected, so the list
    // is filled from what the store holds at that moment.
    selfContextConnections << connect(ws, &WSClient::contactListReceived, ws,
                                      [list]() { list->setData(ContactList::instance()); });
    selfContextConnections << connect(ws, &WSClient::contactListRefreshed, ws,
                                      [list]() { list->setData(ContactList::instance()); });
    // The connections above act only on the next list to arrive; this call shows what the store
    // already holds.
    list->setData(ContactList::instance());

    connect(list, &ContactListWidgetV2::sgGetGlobalSearch, ws, &WSClient::search);
    connect(list, &ContactListWidgetV2::deleteContact, ws, &WSClient::contactDelete);
    connect(list, &ContactListWidgetV2::sgDeleteHistoryUser, ws, &WSClient::deleteHistory);
    connect(list, &ContactListWidgetV2::sgMoveUserToGroup, ws, &WSClient::moveUserToGroup);
    connect(list, &ContactListWidgetV2::sgDeleteGroup, ws, &WSClient::deleteGroup);
    connect(list, &ContactListWidgetV2::sgDeleteChat, ws, &WSClient::removeChat);
    connect(list, &ContactListWidgetV2::sgReadAll, ws, &WSClient::sendReaded);
    connect(list, &ContactListWidgetV2::sgReadAllChat, ws, &WSClient::sendReadedChat);
    // This flow is the context object here, so Qt ends the connection together with it and it
    // needs no place in selfContextConnections.
    connect(list, &ContactListWidgetV2::sgClearChat, this,
            [ws](int chatId) { ws->clearChat(chatId); });
    connect(list, &ContactListWidgetV2::sgCreateGroupEditBox, this,
            [this](ZD_Group *group) { openGroupDialog(group); });
    connect(list, &ContactListWidgetV2::sgUserSubscribeRequest, this,
            [ws](int id) { ws->userSubscribeRequest(id); });
    // The answer goes back through the callback, once per group, leaving out the group given. With
    // groups 0, 3 and 5 and a groupId of 3, addGroup is called for 0 and 5.
    selfContextConnections << connect(list, &ContactListWidgetV2::sgGetGroupList, list,
                                      [](int groupId, std::function<void(int, QString)> addGroup) {
                                          for (ZD_Group *group :
                                               ContactList::instance()->groups()) {
                                              if (group->id() != groupId)
                                                  addGroup(group->id(), group->name());
                                          }
                                      });
    selfContextConnections << connect(
        list, &ContactListWidgetV2::sgGetLocalSearch, list,
        [](std::function<void(ContactList *)> getLocal) { getLocal(ContactList::instance()); });
    selfContextConnections << connect(
        list, &ContactListWidgetV2::sgAddContact, list,
        [this](int id, bool openAfter) { addContact(id, openAfter); });
    // Only an id comes with this signal, so the group is looked up at this moment; if it has left
    // the store meanwhile, no dialog opens.
    selfContextConnections << connect(
        list, &ContactListWidgetV2::sgGroupEditBox, list, [this](int groupId) {
            if (ZD_Group *group = ContactList::instance()->findGroup(groupId))
                openGroupDialog(group);
        });
}

void ContactChatFlow::connectWindowSignals()
{
    WSClient *ws = WSClient::instance();
    Wnd_MsgHistory *window = historyWindow;
    connect(window, &Wnd_MsgHistory::sgGetHistory, ws, &WSClient::loadHistory);
    connect(window, &Wnd_MsgHistory::sgGetChatHistory, ws, &WSClient::loadChatHistory);
    connect(window, &Wnd_MsgHistory::sgNewMessage, ws, &WSClient::sendMessage);
    connect(window, &Wnd_MsgHistory::sgNewChatMessage, ws, &WSClient::sendChatMessage);
    connect(window, &Wnd_MsgHistory::sgNewSDMessage, ws, &WSClient::sendSDMessage);
    connect(window, &Wnd_MsgHistory::sgShowSDMessage, ws, &WSClient::showSDMessage);
    connect(window, &Wnd_MsgHistory::sgRemoveDialogMsg, ws, &WSClient::removeDialogMessageById);
    connect(window, &Wnd_MsgHistory::sgRemoveChatMsg, ws, &WSClient::removeChatMsgById);
    connect(window, &Wnd_MsgHistory::sgMarkReaded, ws, &WSClient::sendReaded);
    connect(window, &Wnd_MsgHistory::sgMarkReadedChat, ws, &WSClient::sendReadedChat);
    connect(window, &Wnd_MsgHistory::sgSendDialogFile, ws, &WSClient::sendDialogFile);
    connect(window, &Wnd_MsgHistory::sgSendChatFile, ws, &WSClient::sendChatFile);
    connect(window, &Wnd_MsgHistory::sgDialogFileUploadStart, ws, &WSClient::dialogFileUploadStart);
    connect(window, &Wnd_MsgHistory::sgSubscribeAccept, ws, &WSClient::userSubscribeAccept);
    connect(window, &Wnd_MsgHistory::sgSubscribeCancel, ws, &WSClient::userSubscribeCancel);
    connect(window, &Wnd_MsgHistory::sgDeleteHistory, ws, &WSClient::deleteHistory);
    connect(window, &Wnd_MsgHistory::sgDeleteChat, ws, &WSClient::removeChat);
    connect(window, &Wnd_MsgHistory::sgRequestDialogGK, ws, &WSClient::requestDialogGK);
    connect(window, &Wnd_MsgHistory::sgSendDialogGKToUser, ws, &WSClient::sendDialogGKToUser);
    connect(window, &Wnd_MsgHistory::sgChatFileUploadStart, ws, &WSClient::chatFileUploadStart);
    connect(window, &Wnd_MsgHistory::sgRequestChatGK, ws, &WSClient::requestChatGK);
    // The window's request for chat records is a refresh of the whole contact list. The reply
    // comes back as contactListRefreshed, and a full contactListReceived serves as an answer too,
    // which is why both are connected to chatRecordsArrived().
    connect(window, &Wnd_MsgHistory::sgRequestChatRecords, ws, &WSClient::refreshContactList);
    connect(ws, &WSClient::contactListRefreshed, window, &Wnd_MsgHistory::chatRecordsArrived);
    connect(ws, &WSClient::contactListReceived, window, &Wnd_MsgHistory::chatRecordsArrived);
    // Connected after chatRecordsArrived() on the same signal, so it runs after it. A mere refresh
    // does not trigger it.
    connect(ws, &WSClient::contactListReceived, window, &Wnd_MsgHistory::loadOpenedOffline);
    connect(window, &Wnd_MsgHistory::sgSendChatGKToUser, ws, &WSClient::sendChatGKToUser);
    connect(window, &Wnd_MsgHistory::sgMoveUserToGroup, ws, &WSClient::moveUserToGroup);
    connect(window, &Wnd_MsgHistory::sgContactDelete, ws, &WSClient::contactDelete);
    connect(window, &Wnd_MsgHistory::sgInitChatCall, this, &ContactChatFlow::requestChatCall);
    connect(window, &Wnd_MsgHistory::sgRequestCall, this, &ContactChatFlow::requestCall);
    // Relayed through the same signal that openGroupDialog() emits for its dialog, so a listener
    // needs one connection for both sources.
    connect(window, &Wnd_MsgHistory::newWatchedWidget, this, &ContactChatFlow::widgetCreated);
    connect(window, &Wnd_MsgHistory::sgClearChat, this,
            [ws](int chatId) { ws->clearChat(chatId); });
    connect(window, &Wnd_MsgHistory::sgUserSubscribeRequest, this,
            [ws](int userId) { ws->userSubscribeRequest(userId); });
    ContactListWidgetV2 *list = listWidget;
    // Lets the window have the list redrawn without knowing the list widget. The lambda holds a
    // bare pointer to the list, so the destructor must cut this connection before the window is
    // deleted.
    selfContextConnections << connect(window, &Wnd_MsgHistory::redrawContactList, window,
                                      [list]() { list->updateContact(ContactList::instance()); });
}

void ContactChatFlow::markCurrentChatRead()
{
    historyWindow->markActiveTabRead();
}

// Both halves belong together: with the selection left in place, the list would still mark a
// conversation that is no longer shown.
void ContactChatFlow::pressEscape()
{
    historyWindow->showEmptyPage();
    listWidget->clearSelection();
}

void ContactChatFlow::clearAll()
{
    // An id left here would make addContact() ignore the next request for that contact, as its
    // reply may no longer be on the way.
    pendingContactIds.clear();
    historyWindow->clearAllHistoty();
}

void ContactChatFlow::openGroupDialog(ZD_Group *group)
{
    // Its parent may go while it waits for the user (a log-out in its event loop), and with it
    // the dialog and this flow: afterwards only the guard is touched. The application area makes
    // its flow without a parent widget: the dialog then belongs to the window the panel is shown
    // in, and opens over it rather than in the middle of the screen.
    QWidget *owner = parentWidget ? parentWidget : listWidget->window();
    HeapModal<ZDGroupDialog> dialog(group, owner);
    WSClient *ws = WSClient::instance();
    // One dialog serves both creating and renaming. Nothing is changed in the store here: the
    // groups change when the server's create_group or update_group event reaches onGroupCreated()
    // or onGroupRenamed().
    connect(dialog.get(), &ZDGroupDialog::sgCreateGroup, ws, &WSClient::createGroup);
    connect(dialog.get(), &ZDGroupDialog::sgUpdateGroup, ws, &WSClient::updateGroup);
    // Announced before exec(), which returns only once the dialog is finished; listeners have to
    // know the widget while it is open.
    emit widgetCreated(dialog.get());
    dialog.exec();
}

// A status for someone not in the store is dropped. The new status is set on the contact object
// only; no list update is requested from here.
void ContactChatFlow::onStatus(QJsonObject *json)
{
    ZD_User *contact = ContactList::instance()->findUser(jsonToInt(json->value("id")));
    if (contact)
        contact->setStatus(ZD_User::statusFromString(jsonToString(json->value("status"))));
}

// The event covers both directions, told apart by comparing the two ids with the own one. If the
// own id is 7, from 7 to 12 means this account removed contact 12, who leaves the store; from 12
// to 7 means contact 12 removed this account, and stays in the store with reduced rights. An event
// between two other ids changes no contact.
void ContactChatFlow::onContactDelete(QJsonObject *json)
{
    if (jsonToString(json->value("msg")) != QLatin1String("user"))
        return;
    const int to = jsonToInt(json->value("to"));
    const int from = jsonToInt(json->value("from"));
    const int own = ServerParameters::instance()->myUserId();
    ContactList *store = ContactList::instance();
    if (from == own) {
        if (ZD_User *contact = store->findUser(to)) {
            listWidget->removeSearchItem(contact);
            store->deleteUser(contact);
            historyWindow->contactDelete(contact);
        }
    } else if (to == own) {
        if (ZD_User *contact = store->findUser(from)) {
            const CLDeclarations::AuthType auth = contact->authType();
            // Only these two states are lowered to Temporary; a contact in another state keeps it.
            if (auth == CLDeclarations::Authed || auth == CLDeclarations::Readonly)
                contact->setAuthType(CLDeclarations::Temporary);
            historyWindow->contactDeletedMsg(json);
        }
    }
    // While the search page is shown the list is not rebuilt from the store, which leaves the
    // search on screen.
    if (listWidget->viewMode() != SearchPage)
        listWidget->updateContact(store);
}

void ContactChatFlow::onContactUpdated(QJsonObject *json)
{
    qCInfo(lcContactChatFlow) << "void ContactChatFlow::onContactUpdated(QJsonObject*)";
    // Anything but an object would add a contact without an id.
    const QJsonValue value = json->value("contact");
    if (!value.isObject())
        return;
    const QJsonObject record = value.toObject();
    const int id = jsonToInt(record.value("id"));
    ContactList *store = ContactList::instance();

    if (ZD_User *contact = store->findUser(id)) {
        // The record overwrites the contact's fields, so the time is saved first. If the contact
        // comes out of fromJson() with a time of zero seconds since the epoch, the saved one is
        // put back, and the contact does not lose its last message time to a record that gave
        // none.
        const QDateTime kept = contact->lastMessageTime();
        contact->fromJson(record);
        if (contact->lastMessageTime() == QDateTime::fromSecsSinceEpoch(0))
            contact->setLastMessageTime(kept);
        // Any record of a contact asked for ends the wait, or a later request is never sent.
        const bool wasPending = pendingContactIds.removeAll(id) > 0;
        // For a contact already in the store, only a Temporary one has its chat opened and a
        // subscription requested; for other states the wait just ends.
        if (wasPending && contact->authType() == CLDeclarations::Temporary)
            contactArrived(id);
        listWidget->updateContact(store);
        return;
    }

    auto *contact = new ZD_User(record);
    // Someone awaited as a chat member is handed to that chat's resolution instead of being added
    // as a contact. The wait for the id ends as well, but no chat is opened, no subscription is
    // requested and the list is not redrawn.
    if (store->pendingChatMembers().contains(id)) {
        store->resolvePendingChatMember(contact);
        pendingContactIds.removeAll(id);
        return;
    }
    // Must come before contactArrived(), which finds the contact by its id in the store.
    store->addUser(contact);
    if (pendingContactIds.removeAll(id) > 0)
        contactArrived(id);
    listWidget->updateContact(store);
}

// Finishes a request made by addContact(). The chat is opened only if a section is active and the
// contact is found, while the subscription request goes out in either case.
void ContactChatFlow::contactArrived(int id)
{
    ZD_User *contact = ContactList::instance()->findUser(id);
    if (activeSection && contact)
        activeSection->openChat(contact);
    WSClient::instance()->userSubscribeRequest(id);
}

// A second request for the same id is swallowed while the first is unanswered. The id is released
// by onContactUpdated() when the contact's record arrives, or by clearAll().
void ContactChatFlow::addContact(int id, bool openAfter)
{
    if (pendingContactIds.contains(id))
        return;
    pendingContactIds.append(id);
    WSClient::instance()->addContact(id, openAfter);
}

void ContactChatFlow::onMoveUserToGroup(QJsonObject *json)
{
    ContactList *store = ContactList::instance();
    ZD_User *contact = store->findUser(jsonToInt(json->value("user_id")));
    if (!contact)
        return;
    // Read before fromJson(), which may replace the group id; afterwards the group to take the
    // contact out of could no longer be found.
    const int oldGroupId = contact->groupId();
    contact->fromJson(*json);
    const int newGroupId = contact->groupId();
    ZD_Group *oldGroup = store->findGroup(oldGroupId);
    if (!oldGroup)
        return;
    oldGroup->removeMember(contact);
    ZD_Group *newGroup = store->findGroup(newGroupId);
    // If a contact moves from group 3 to 9 and the store has no 9, it has already left 3, its
    // group id is reset and it is added to group 0.
    if (!newGroup) {
        // Shown without a group until the next full list rather than nowhere.
        contact->resetGroupId();
        newGroup = store->findGroup(0);
    }
    // Still null when group 0 is missing too; the contact is then in no group's member list.
    if (newGroup)
        newGroup->addMember(contact);
    listWidget->updateGroup(store);
}

void ContactChatFlow::onGroupCreated(QJsonObject *json)
{
    ContactList *store = ContactList::instance();
    store->addGroup(new ZD_Group(*json));
    listWidget->updateGroup(store);
}

void ContactChatFlow::onGroupRenamed(QJsonObject *json)
{
    ContactList *store = ContactList::instance();
    if (ZD_Group *group = store->findGroup(jsonToInt(json->value("id")))) {
        // The existing object is updated in place, so pointers to the group held elsewhere stay
        // good. An id that is not in the store is ignored.
        group->fromJson(*json);
        listWidget->updateGroup(store);
    }
}

void ContactChatFlow::onGroupRemoved(QJsonObject *json)
{
    ContactList *store = ContactList::instance();
    if (ZD_Group *group = store->findGroup(jsonToInt(json->value("id")))) {
        store->removeGroup(group);
        listWidget->updateGroup(store);
    }
}

void ContactChatFlow::onChatUpdate(QJsonObject *json)
{
    const int own = ServerParameters::instance()->myUserId();
    const QJsonObject record = json->value("chat").toObject();
    // A missing "chat" value, or one that is not an object, turns into an empty object and ends
    // here; otherwise it could go on to create a chat without an id.
    if (record.isEmpty())
        return;
    ContactList *store = ContactList::instance();
    ZD_Chat *chat = store->findChat(jsonToInt(record.value("id")));
    const bool deleted = jsonToString(json->value("status")) == QLatin1String("delete");

    if (chat && deleted) {
        // The tab is found by the chat pointer, so it is closed while the chat is still in the
        // store and before removeChat() may let it go.
        historyWindow->closeModelTab(chat);
        store->removeChat(chat);
        listWidget->updateChats(store);
        return;
    }
    // Without this test, a deletion notice for an unknown chat would fall through and add that
    // chat.
    if (!chat && deleted)
        return;

    if (chat) {
        chat->fromJson(record);
        // The key may arrive later through the queue's callback or a server request; the list
        // update below does not wait for it.
        takeCarriedKey(chat, *json);
    } else {
        chat = new ZD_Chat(record);
        // Set after the record has been read, so a newly added chat counts as active from now,
        // whatever time the record held.
        chat->setLastMessageTime(QDateTime::currentDateTime());
        store->addChat(chat);
    }
    listWidget->updateChats(store);
    // The owner is checked after the record has been applied, so a chat that this update hands to
    // the own account already counts as its own. Without an active section nobody is told.
    if (chat->ownerId() == own && activeSection)
        activeSection->ownChatChanged(chat);
}
