// The call signalling. The input is a script (FuzzScript.h) of the server's frames and of what
// the user and the call peers do; it goes through the one-to-one and the group call directors,
// wired to the connection as the main window wires them, made anew for every input. The peers
// carry no media and the own RSA pair is the demo fixture's alice's, so that a call key the seeds
// wrap under her public key is unwrapped: nothing reaches the network or an audio device.
//
// Actions: "!call <user>", "!accept", "!hangup" (the call window), "!chatcall <chat>",
// "!chataccept", "!chathangup" (the group call window), "!lost" (the connection fails), "!ice"
// (a new ICE server list), "!peer sdp <type> <data>", "!peer up" (the one-to-one peer),
// "!link <user> sdp <type> <data>", "!link <user> state <n>" (the peer of a group link); a
// first line "!noice" starts before the server's ICE servers came.
#include "FuzzSandbox.h"
#include "FuzzScript.h"
#include "app/ServerParameters.h"
#include "calls/CallsDirector.h"
#include "calls/ChatCallConnection.h"
#include "calls/ChatCallsDirector.h"
#include "calls/RsaKeyStorage.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/web/WSClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QThreadPool>

#include <cstdlib>

using Calls::CallsDirector;
using Calls::ChatCallsDirector;

namespace {

// Alice of tests/server/fixtures/demo.json, as the server lists her contacts and chats.
const int OwnId = 1001;

const QJsonObject &contactList()
{
    static const QJsonObject list = QJsonDocument::fromJson(R"({
        "command": "contact_list",
        "groups": [{"id": 1, "name": "Friends"}],
        "users": [
            {"id": 1001, "name": "Alice Demo", "login": "alice", "auth": "authed"},
            {"id": 1002, "name": "Bob Demo", "login": "bob", "auth": "authed", "group_id": 1,
             "status": "online"},
            {"id": 1003, "name": "Carol Demo", "login": "carol", "auth": "authed"}
        ],
        "chats": [
            {"id": 5001, "name": "Demo chat", "owner": 1001, "users": [1001, 1002, 1003]},
            {"id": 5002, "name": " ", "owner": 1002, "users": [1001, 1002]}
        ]})")
                                        .object();
    return list;
}

// Stands in for a call peer: no media, no network. What the protection hands it was decrypted.
class FakePeer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void callUser(QString) {}
    void handlePeerMessage(QString, QString data)
    {
        if (data.isEmpty())
            abort();
    }

signals:
    void callSDP(QString inviteId, QString data, QString type);
    void connectionEstablished();
    void stateChanged(int state);
};

QObject *makePeer(AudioInput *, QJsonObject *, QObject *parent)
{
    return new FakePeer(parent);
}

CallsDirector *director = nullptr;
ChatCallsDirector *chatDirector = nullptr;

// The commands the call windows and directors take, and what may arrive among them.
bool concernsCalls(const QString &frame)
{
    const QJsonObject json = QJsonDocument::fromJson(frame.toUtf8()).object();
    const QString command = json.value(QLatin1String("command")).toString();
    if (json.isEmpty() || command.isEmpty())
        return true; // a broken frame: the connection is dropped, the calls with it
    return command.startsWith(QLatin1String("call_")) ||
           command.startsWith(QLatin1String("chatCall.")) ||
           command == QLatin1String("chat_call_invite") ||
           command == QLatin1String("missing_call") || command == QLatin1String("server_info") ||
           command == QLatin1String("logout");
}

// Whatever the input, a frame the client sends is complete: no reply to a call without its id,
// no signalling item without its content.
void checkFrame(const QString &frame)
{
    const QString command = frame.section(QLatin1Char('='), 0, 0);
    const QJsonObject json =
        QJsonDocument::fromJson(frame.section(QLatin1Char('='), 1).toUtf8()).object();
    const auto text = [&json](const char *key) {
        return json.value(QLatin1String(key)).toString();
    };
    if ((command == QLatin1String("callAccept") || command == QLatin1String("callReject")) &&
        text("request").isEmpty())
        abort();
    if (command == QLatin1String("callSdp") && text("invite_id").isEmpty())
        abort();
    if (command == QLatin1String("callSdp") && text("data").isEmpty() &&
        text("pub_key").isEmpty() && text("call_key").isEmpty())
        abort();
    if (command == QLatin1String("chatCall.SendPayloadToUser") && text("payload").isEmpty())
        abort();
}

// The pool thread that hands a leg its RSA pair, and what it and the links post, run to the end.
void settle()
{
    for (int round = 0; round < 3; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The main window's wiring, without the call windows: they play sounds.
void makeDirectors()
{
    WSClient *client = WSClient::instance();
    const CallsDirector::CallInProgressFun callInProgress = [] {
        if (chatDirector && chatDirector->callInProgress())
            return true;
        return director && director->callInProgress();
    };
    director = new CallsDirector(nullptr, callInProgress);
    director->setPeerFactory(makePeer);
    QObject::connect(client, &WSClient::logout, director,
                     [](QJsonObject *) { director->processUpdateRSAKey(); });
    QObject::connect(client, &WSClient::setIceServers, director, &CallsDirector::setIceServers);
    QObject::connect(client, &WSClient::call_invite, director, &CallsDirector::answerRequestCall);
    QObject::connect(client, &WSClient::call_sdp, director, &CallsDirector::handleCallSDP);
    QObject::connect(director, &CallsDirector::sendCallSDP, client, &WSClient::callSdpV2);
    QObject::connect(director, &CallsDirector::callAccept, client, &WSClient::callAccept);
    QObject::connect(director, &CallsDirector::callReject, client, &WSClient::callReject);
    QObject::connect(director, &CallsDirector::requestCallInvite, client, &WSClient::requestCall);
    QObject::connect(client, &WSClient::call_invite_id, director,
                     &CallsDirector::requestPerformCall);
    QObject::connect(client, &WSClient::call_accept, director, &CallsDirector::performCall);
    QObject::connect(client, &WSClient::call_reject, director, &CallsDirector::hendleCallReject);
    QObject::connect(client, &WSClient::call_busy, director,
                     [](QJsonObject *) { emit director->callBusy(); });
    QObject::connect(client, &WSClient::connectionError, director, &CallsDirector::connectionLost);
    QObject::connect(client, &WSClient::criticalError, director, &CallsDirector::connectionLost);
    QObject::connect(client, &WSClient::criticalError, director,
                     &CallsDirector::processUpdateRSAKey);

    chatDirector = new ChatCallsDirector(client, callInProgress, nullptr);
    QObject::connect(client, &WSClient::chatCallRinging, chatDirector,
                     &ChatCallsDirector::handleIncomingCall);
    QObject::connect(client, &WSClient::chatCallUserAnswered, chatDirector,
                     &ChatCallsDirector::handleNewCompanion);
    QObject::connect(client, &WSClient::chatCallPayload, chatDirector,
                     &ChatCallsDirector::handlePayload);
    QObject::connect(client, &WSClient::chatCallState, chatDirector, &ChatCallsDirector::call);
    QObject::connect(client, &WSClient::chatCallP2pStates, chatDirector,
                     &ChatCallsDirector::handleCompanionList);
}

void dropDirectors()
{
    // The group call's links go with its hang-up, as when the user leaves it.
    if (!chatDirector->links().isEmpty() || chatDirector->callInProgress())
        chatDirector->hangUp();
    settle();
    delete chatDirector;
    chatDirector = nullptr;
    delete director;
    director = nullptr;
    settle();
}

FakePeer *peerOf(QObject *object)
{
    return qobject_cast<FakePeer *>(object);
}

void act(const QStringList &words)
{
    const QString what = words.value(0);
    WSClient *client = WSClient::instance();
    if (what == QLatin1String("call")) {
        director->createRequestCallInvite(FuzzScript::number(words, 1));
    } else if (what == QLatin1String("accept")) {
        director->createRequestCallAccept();
    } else if (what == QLatin1String("hangup")) {
        director->createRequestCallReject();
    } else if (what == QLatin1String("chatcall")) {
        chatDirector->requestCall(FuzzScript::number(words, 1));
    } else if (what == QLatin1String("chataccept")) {
        // The group call window offers the answer while it rings, the hang-up while it shows.
        if (chatDirector->state() == ChatCallsDirector::Ringing)
            chatDirector->accept();
    } else if (what == QLatin1String("chathangup")) {
        if (chatDirector->callInProgress())
            chatDirector->hangUp();
    } else if (what == QLatin1String("lost")) {
        emit client->connectionError(QStringLiteral("lost"));
        // Without the connection no "call_reject" can come: the call ends here.
        if (director->callInProgress())
            abort();
    } else if (what == QLatin1String("ice")) {
        emit client->setIceServers(
            QJsonObject{{"iceServers", QJsonArray{QJsonObject{{"url", words.value(1)}}}}});
    } else if (what == QLatin1String("peer")) {
        FakePeer *peer = peerOf(director->peer());
        if (!peer)
            return;
        if (words.value(1) == QLatin1String("sdp"))
            emit peer->callSDP(director->currentInviteId(), words.mid(3).join(QLatin1Char(' ')),
                               words.value(2));
        else if (words.value(1) == QLatin1String("up"))
            emit peer->connectionEstablished();
    } else if (what == QLatin1String("link")) {
        const auto link = chatDirector->links().value(FuzzScript::number(words, 1));
        FakePeer *peer = link ? peerOf(link->peerObject()) : nullptr;
        if (!peer)
            return;
        if (words.value(2) == QLatin1String("sdp"))
            emit peer->callSDP(Calls::ChatCallConnection::groupInviteId(),
                               words.mid(4).join(QLatin1Char(' ')), words.value(3));
        else if (words.value(2) == QLatin1String("state"))
            emit peer->stateChanged(FuzzScript::number(words, 3));
    }
}

// What holds after every step, whatever came in.
void check()
{
    // A director out of a call keeps nothing of the last one.
    if (!director->callInProgress() &&
        (!director->currentInviteId().isEmpty() || director->interlocutor() != 0))
        abort();
    // One call at a time.
    if (director->callInProgress() && chatDirector->callInProgress())
        abort();
    // Links to companions exist only while the user is in a group call.
    if (chatDirector->state() != ChatCallsDirector::InCall && !chatDirector->links().isEmpty())
        abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSandbox::start(argc, argv, "fuzz-calls");
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*=false"));

    // Alice's pair from the demo fixture instead of a fresh RSA-4096 pair per call leg.
    QFile publicKey(QStringLiteral(KORVAIN_FIXTURES "/keys/alice.pub.pem"));
    QFile privateKey(QStringLiteral(KORVAIN_FIXTURES "/keys/alice.pem"));
    if (!publicKey.open(QIODevice::ReadOnly) || !privateKey.open(QIODevice::ReadOnly))
        abort();
    const Calls::RsaKeyStorage::RsaKeyPair pair{publicKey.readAll(), privateKey.readAll()};
    Calls::RsaKeyStorage::setGeneratorForTesting([pair] { return pair; });
    Calls::ChatCallConnection::setPeerFactory(makePeer);
    WSClient::instance()->setFrameTap(checkFrame);
    // The frames go to the tap alone; calls are placed as for an account logged in.
    WSClient::instance()->overrideOnline(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Logged in as alice; a "logout" in the last input may have ended that.
    ServerParameters *params = ServerParameters::instance();
    params->setLoggedIn(true);
    if (params->myUserId() != OwnId || !ContactList::instance()->findChat(5001)) {
        params->setMyUserId(OwnId);
        ContactList::instance()->loadContactList(contactList());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    makeDirectors();
    const QList<FuzzScript::Step> steps = FuzzScript::read(data, size);
    // As after the log-in: the server's parameters bring the ICE servers, unless the script
    // starts before them.
    if (steps.isEmpty() || steps.first().words.value(0) != QLatin1String("noice"))
        emit WSClient::instance()->setIceServers(QJsonObject{{"iceServers", QJsonArray()}});
    settle();

    for (const FuzzScript::Step &step : steps) {
        if (step.action)
            act(step.words);
        else if (concernsCalls(step.frame))
            WSClient::instance()->injectFrame(step.frame);
        settle();
        check();
    }
    dropDirectors();
    return 0;
}

#include "fuzz_calls.moc"
