#include "calls/ChatCallsDirector.h"

#include "calls/AudioInput.h"
#include "calls/ChatCallConnection.h"
#include "calls/ChatCallKeyStorage.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/web/WSClient.h"

#include <QJsonArray>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChatCallsDirector, "korvain.chatcalls.director", QtInfoMsg)

namespace Calls {

namespace {

int intOf(const QJsonObject *json, const char *key)
{
    return jsonNumberToInt(json->value(QLatin1String(key)));
}

QString textOf(const QJsonObject *json, const char *key)
{
    return json->value(QLatin1String(key)).toString();
}

// A user who pressed the call button and saw nothing for this long has given up or pressed it
// again.
constexpr int StateTimeout = 15000; // ms

} // namespace

ChatCallsDirector::ChatCallsDirector(WSClient *client,
                                     CallsDirector::CallInProgressFun callInProgressFun,
                                     AudioInput *audio)
    : QObject(nullptr)
    , client(client)
    , audio(audio)
    , keyStorage(QSharedPointer<ChatCallKeyStorage>::create())
    , inProgress(std::move(callInProgressFun))
{
    connect(client, &WSClient::setIceServers, this, &ChatCallsDirector::onIceServers);
    connect(client, &WSClient::chatCallUserHangedUp, this, &ChatCallsDirector::onCompanionHangedUp);
    connect(client, &WSClient::chat_call_finished, this, &ChatCallsDirector::onCallFinished);
    connect(client, &WSClient::connected, this, &ChatCallsDirector::onConnected);
    stateTimer.setSingleShot(true);
    stateTimer.setInterval(StateTimeout);
    connect(&stateTimer, &QTimer::timeout, this, [this] {
        qCWarning(lcChatCallsDirector) << "no call state came for chat" << currentChatId;
        statesAsked.clear();
    });
}

// The links are disposed of by hangUp; whatever is left goes with the process.
ChatCallsDirector::~ChatCallsDirector() = default;

AudioInput *ChatCallsDirector::audioInput() const
{
    return audio.data();
}

bool ChatCallsDirector::callInProgress() const
{
    qCInfo(lcChatCallsDirector) << "bool Calls::ChatCallsDirector::callInProgress() const"
                                << callState;
    return callState == Ringing || callState == InCall;
}

QMap<int, ChatCallConnection *> ChatCallsDirector::links() const
{
    QMap<int, ChatCallConnection *> live;
    for (auto it = connections.cbegin(); it != connections.cend(); ++it)
        if (it.value())
            live.insert(it.key(), it.value().data());
    return live;
}

void ChatCallsDirector::addCompanion(int userId, ChatCallConnection *connection)
{
    qCInfo(lcChatCallsDirector)
        << "void Calls::ChatCallsDirector::addCompanion(int, Calls::ChatCallConnection*)" << userId;
    if (QPointer<ChatCallConnection> old = connections.value(userId); old && old != connection)
        old->deleteLater();
    connections.insert(userId, connection);
    connect(connection, &ChatCallConnection::stateChanged, this,
            [this, userId](const QString &state) { emit connectionStateChanged(userId, state); });
    // Without a call key nobody in the call can be heard: leave rather than hang on silently.
    connect(connection, &ChatCallConnection::keyExchangeFailed, this, [this] {
        qCWarning(lcChatCallsDirector) << "no call key agreed, leaving the group call";
        if (callState == InCall)
            hangUp();
    });
}

ChatCallConnection *ChatCallsDirector::makeLink(int userId, bool initiator)
{
    auto *link =
        new ChatCallConnection(client, audio, keyStorage, currentChatId, userId, &ice, initiator);
    addCompanion(userId, link);
    return link;
}

bool ChatCallsDirector::isMemberOfCurrentChat(int userId) const
{
    // The server's record of the chat, members the contact list has not received yet included.
    const ZD_Chat *chat = ContactList::instance()->findChat(currentChatId);
    return chat && chat->hasMember(userId);
}

void ChatCallsDirector::requestCall(int chatId)
{
    qCInfo(lcChatCallsDirector) << "void Calls::ChatCallsDirector::requestCall(int)" << chatId;
    if (inProgress && inProgress())
        return;
    currentChatId = chatId;
    statesAsked.append(chatId);
    stateTimer.start();
    client->sendServerMessage(QStringLiteral("chatCall.GetState"),
                              QJsonObject{{QStringLiteral("chat_id"), chatId}});
}

void ChatCallsDirector::call(QJsonObject *json)
{
    const int errorCode = intOf(json, "error_code");
    const int state = intOf(json, "state");
    const int initiator = intOf(json, "call_initiator_user_id");
    qCInfo(lcChatCallsDirector) << "void Calls::ChatCallsDirector::call(QJsonObject*)" << errorCode
                                << state << initiator;
    // Only the answer to the user's own request starts a call: a state nobody asked for would
    // ring a chat and show the call window. A reply that names its chat answers that chat's
    // request, else the oldest one.
    const bool named = json->contains(QLatin1String("chat_id"));
    const int answered = named ? intOf(json, "chat_id") : statesAsked.value(0);
    if (statesAsked.isEmpty() || !statesAsked.removeOne(answered)) {
        qCWarning(lcChatCallsDirector) << "call state nobody asked for dropped";
        return;
    }
    // The answer for a chat the user has since asked to call instead of this one.
    if (answered != currentChatId)
        return;
    statesAsked.clear();
    stateTimer.stop();
    // The user may have taken a one-to-one call while the state was on its way: one call at a
    // time.
    if (inProgress && inProgress())
        return;
    emit outcomingCall(currentChatId, false);
    keyStorage = QSharedPointer<ChatCallKeyStorage>::create();
    if (state != 1 && state != 2) {
        companions.clear();
        callState = InCall;
        client->initChatCallInvite(currentChatId);
        return;
    }
    companions.insert(initiator);
    callHolder = initiator;
    accept();
}

void ChatCallsDirector::handleIncomingCall(QJsonObject *json)
{
    const int chatId = intOf(json, "chat_id");
    const int caller = intOf(json, "user_id");
    qCInfo(lcChatCallsDirector) << "void Calls::ChatCallsDirector::handleIncomingCall(QJsonObject*)"
                                << chatId << caller;
    // A ring must not take over the call the user is in, group or one-to-one; another ring
    // while this one is still offered replaces it.
    if (callState == InCall || (callState != Ringing && inProgress && inProgress()))
        return;
    callState = Ringing;
    currentChatId = chatId;
    companions.clear();
    companions.insert(caller);
    callHolder = caller;
    emit incomingCall(currentChatId, false);
}

void ChatCallsDirector::accept()
{
    qCInfo(lcChatCallsDirector) << "void Calls::ChatCallsDirector::accept()";
    callState = InCall;
    keyStorage = QSharedPointer<ChatCallKeyStorage>::create();
    const QJsonObject chat{{QStringLiteral("chat_id"), currentChatId}};
    client->sendServerMessage(QStringLiteral("chatCall.Answer"), chat);
    emit accepted();
    pairsAsked = true;
    client->sendServerMessage(QStringLiteral("chatCall.GetP2PStates"), chat);
}

void ChatCallsDirector::handleCompanionList(QJsonObject *json)
{
    qCInfo(lcChatCallsDirector)
        << "void Calls::ChatCallsDirector::handleCompanionList(QJsonObject*)";
    // Only the answer to our own request for the call in progress opens links: a list that
    // comes after the user left the call, while a new one rings, or that nobody asked for would
    // offer keys for a call the user is not in, or to whoever it names.
    if (callState != InCall || !pairsAsked) {
        qCWarning(lcChatCallsDirector) << "participants nobody asked for dropped";
        return;
    }
    pairsAsked = false;
    const QJsonArray pairs = json->value(QLatin1String("pairs")).toArray();
    QSet<int> listed;
    for (const QJsonValue &pair : pairs) {
        const QJsonArray users = pair.toObject().value(QLatin1String("user_pair")).toArray();
        for (const QJsonValue &user : users)
            listed.insert(jsonNumberToInt(user));
    }
    companions.unite(listed);
    qCInfo(lcChatCallsDirector) << "companions:" << companions;
    if (const ZD_User *me = ContactList::currentUser())
        companions.remove(me->id());
    // Whoever the server names, a link goes to members of the chat only.
    for (auto it = companions.begin(); it != companions.end();) {
        if (isMemberOfCurrentChat(*it))
            ++it;
        else
            it = companions.erase(it);
    }
    // The key exchange is opened with whoever rang, while still in the call, else with someone
    // the server lists in it: two members who answer together would otherwise each ask the
    // other for a key neither has yet.
    QList<int> unlinked;
    for (int userId : qAsConst(companions))
        if (!connections.value(userId))
            unlinked.insert(listed.contains(userId) ? 0 : unlinked.size(), userId);
    if (listed.contains(callHolder) && unlinked.removeOne(callHolder))
        unlinked.prepend(callHolder);
    for (int i = 0; i < unlinked.size(); ++i) {
        makeLink(unlinked.at(i), i == 0);
        passLinks.insert(unlinked.at(i));
    }
    companions.clear();
}

void ChatCallsDirector::handleNewCompanion(QJsonObject *json)
{
    const int userId = intOf(json, "user_id");
    const int chatId = intOf(json, "chat_id");
    qCInfo(lcChatCallsDirector) << "void Calls::ChatCallsDirector::handleNewCompanion(QJsonObject*)"
                                << userId << chatId;
    if (chatId != currentChatId || !isMemberOfCurrentChat(userId))
        return;
    if (callState == InCall) {
        if (!connections.value(userId))
            makeLink(userId, false);
        return;
    }
    companions.insert(userId);
}

void ChatCallsDirector::handlePayload(QJsonObject *json)
{
    const int from = intOf(json, "from_user_id");
    const QString kind = textOf(json, "kind");
    const QString payload = textOf(json, "payload");
    qCInfo(lcChatCallsDirector) << "void Calls::ChatCallsDirector::handlePayload(QJsonObject*)"
                                << from << kind << payload.size();
    if (callState != InCall)
        return;
    // The notification names no chat: only a member of the call's chat may get a link.
    if (!isMemberOfCurrentChat(from)) {
        qCWarning(lcChatCallsDirector) << "payload from a user outside the chat dropped" << from;
        return;
    }
    if (!connections.value(from))
        makeLink(from, false);
    if (kind == QLatin1String("call_key")) {
        // Only the link that sent our public key can unwrap the call key; it goes first, so that
        // the others find the key stored instead of failing to decrypt it. Links to members who
        // answered after us are left out: they offer to us, and two offers on one pair meet.
        const QMap<int, ChatCallConnection *> live = links();
        for (bool initiators : {true, false})
            for (auto it = live.cbegin(); it != live.cend(); ++it)
                // A failed exchange may have ended the call on the way.
                if (it.value()->isInitiator() == initiators && passLinks.contains(it.key()) &&
                    callState == InCall)
                    it.value()->handlePayload(kind, payload);
        return;
    }
    connections.value(from)->handlePayload(kind, payload);
}

void ChatCallsDirector::hangUp()
{
    qCInfo(lcChatCallsDirector) << "void Calls::ChatCallsDirector::hangUp()";
    if (audio)
        audio->stop();
    emit callEnd();
    client->sendServerMessage(QStringLiteral("chatCall.HangUp"),
                              QJsonObject{{QStringLiteral("chat_id"), currentChatId}});
    for (const QPointer<ChatCallConnection> &link : qAsConst(connections))
        if (link)
            link->deleteLater();
    connections.clear();
    passLinks.clear();
    pairsAsked = false;
    callState = Ended;
}

void ChatCallsDirector::onIceServers(const QJsonObject &iceServers)
{
    qCInfo(lcChatCallsDirector) << "got ice servers";
    ice = iceServers;
}

void ChatCallsDirector::onConnected()
{
    // Replies to what the last connection asked will not come on this one.
    statesAsked.clear();
    stateTimer.stop();
    pairsAsked = false;
}

void ChatCallsDirector::onCompanionHangedUp(QJsonObject *json)
{
    if (intOf(json, "chat_id") != currentChatId)
        return;
    const int userId = intOf(json, "user_id");
    qCInfo(lcChatCallsDirector) << "removing connection" << userId;
    const QPointer<ChatCallConnection> link = connections.value(userId);
    // The member we asked for the key of the running call leaves before it came.
    const bool keyLost = link && link->isInitiator() && keyStorage->keyExpected();
    if (link)
        link->deleteLater();
    connections.remove(userId);
    passLinks.remove(userId);
    if (keyLost)
        askAnotherForTheKey();
}

void ChatCallsDirector::askAnotherForTheKey()
{
    // Those our pass linked were in the call before us: they hold its key or will get it. One
    // who asked us for the key has none to give.
    for (auto it = connections.cbegin(); it != connections.cend(); ++it) {
        ChatCallConnection *link = it.value();
        if (link && passLinks.contains(it.key()) && !link->owesCallKey()) {
            qCInfo(lcChatCallsDirector) << "asking for the call key" << it.key();
            link->askForCallKey();
            return;
        }
    }
    // Nobody left who could have the key: whoever asks us gets one made here.
    qCInfo(lcChatCallsDirector) << "nobody left to ask for the call key";
    keyStorage->stopExpectingKey();
}

void ChatCallsDirector::onCallFinished(QJsonObject *json)
{
    const int chatId = intOf(json, "chat_id");
    qCInfo(lcChatCallsDirector) << "chat call finished" << chatId;
    if (chatId == currentChatId && callState == InCall)
        hangUp();
}

} // namespace Calls
