// Group-call replies through the test server: alice's client runs here, its group call director
// wired to the connection and to a call window as the main window wires them. A call state or a
// participant list the client did not ask for, one for another chat, or one that comes after its
// answer starts, rings, shows and links nothing; the participants the client asked for are
// linked only when the server's chat records make them members. Every wait for an answer ends:
// with the answer, a refusal, no answer at all, or a new connection.
#include "EventLoopWait.h"
#include "FixturePairForCalls.h"
#include "LogCapture.h"
#include "SandboxTestMain.h"
#include "ServerFixture.h"
#include "calls/ChatCallConnection.h"
#include "calls/ChatCallWidget.h"
#include "calls/ChatCallsDirector.h"
#include "calls/RsaKeyStorage.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QThreadPool>

#include <memory>

using Calls::ChatCallConnection;
using Calls::ChatCallsDirector;
using Calls::ChatCallWidget;

namespace {

const int Alice = 1001;
const int Bob = 1002;
const int Carol = 1003;
const int Dave = 1004; // no member of the demo chat
const int Nobody = 1099;
const int DemoChat = 5001;   // alice, bob and carol
const int SecondChat = 5002; // alice and bob

// A call peer without media.
class FakePeer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void callUser(QString) {}
    void handlePeerMessage(QString, QString) {}

signals:
    void callSDP(QString inviteId, QString data, QString type);
    void stateChanged(int state);
};

QJsonObject stateReply(int state, int initiator)
{
    return QJsonObject{{"command", "chatCall.GetState"},
                       {"error_code", 0},
                       {"state", state},
                       {"call_initiator_user_id", initiator}};
}

// Alice paired with each of `ids`, as the server lists the pairs of a call.
QJsonObject pairsWith(const QList<int> &ids)
{
    QJsonArray pairs;
    for (int id : ids)
        pairs << QJsonObject{{"user_pair", QJsonArray{Alice, id}}, {"state", ""}};
    return QJsonObject{{"command", "chatCall.GetP2PStates"}, {"pairs", pairs}};
}

QList<int> sixtyFourIds()
{
    QList<int> ids{Bob, Carol, Dave, Nobody};
    for (int id = 2001; ids.size() < 64; ++id)
        ids << id;
    return ids;
}

QJsonObject with(QJsonObject json, const QString &key, const QJsonValue &value)
{
    json.insert(key, value);
    return json;
}

// The server's refusal of a command.
QJsonObject refusal(const QString &command)
{
    return QJsonObject{{"command", command}, {"error_code", 403}, {"status", "error"}};
}

} // namespace

class TestGroupCallReplies : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void repliesNobodyAskedForChangeNothing_data();
    void repliesNobodyAskedForChangeNothing();
    void answerToAReplacedRequestChangesNothing();
    void participantsAreMembersOnly_data();
    void participantsAreMembersOnly();
    void stateWaitEnds_data();
    void stateWaitEnds();
    void participantsWaitEnds_data();
    void participantsWaitEnds();

private:
    bool logIn();
    // The connection drops and alice's client comes back on a new one.
    bool reconnect();
    // The client has taken every frame the server sent, and the server has read every frame the
    // client wrote meanwhile.
    bool settle();
    int sent(const QString &command) const { return server->frames(command).size(); }
    // The user rings the demo chat, which the server answers has no call.
    bool ring();
    // The user asks for a call in the demo chat, which the server says bob started; the server
    // answers the request for the participants with `pairs` (a canned reply, none when empty).
    bool join(const QJsonObject &pairs);
    // Whom the links' signalling went to.
    QList<int> payloadRecipients() const;
    bool keySentTo(int id) const { return payloadRecipients().contains(id); }

    WSClient *client = nullptr;
    KorvainTestServer *server = nullptr;
    std::unique_ptr<ChatCallsDirector> director;
    std::unique_ptr<ChatCallWidget> window;
};

void TestGroupCallReplies::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    client = WSClient::instance();
    QVERIFY(useFixturePairForCalls());
    ChatCallConnection::setPeerFactory(
        [](AudioInput *, QJsonObject *, QObject *parent) { return new FakePeer(parent); });
}

void TestGroupCallReplies::cleanupTestCase()
{
    QThreadPool::globalInstance()->waitForDone();
    Calls::RsaKeyStorage::resetForTesting();
    Calls::RsaKeyStorage::setGeneratorForTesting(nullptr);
}

void TestGroupCallReplies::init()
{
    server = ServerFixture::startServer(this);
    QVERIFY(server);
    QVERIFY(logIn());

    director = std::make_unique<ChatCallsDirector>(
        client, [this] { return director && director->callInProgress(); }, nullptr);
    ChatCallsDirector *d = director.get();
    connect(client, &WSClient::chatCallRinging, d, &ChatCallsDirector::handleIncomingCall);
    connect(client, &WSClient::chatCallUserAnswered, d, &ChatCallsDirector::handleNewCompanion);
    connect(client, &WSClient::chatCallPayload, d, &ChatCallsDirector::handlePayload);
    connect(client, &WSClient::chatCallState, d, &ChatCallsDirector::call);
    connect(client, &WSClient::chatCallP2pStates, d, &ChatCallsDirector::handleCompanionList);

    window = std::make_unique<ChatCallWidget>();
    ChatCallWidget *w = window.get();
    connect(d, &ChatCallsDirector::accepted, w, &ChatCallWidget::connectionEstablished);
    connect(d, &ChatCallsDirector::outcomingCall, w, &ChatCallWidget::showOutcomingCall);
    connect(d, &ChatCallsDirector::incomingCall, w, &ChatCallWidget::showIncomingCall);
    connect(d, &ChatCallsDirector::connectionStateChanged, w,
            &ChatCallWidget::updateConnectionState);
    connect(d, &ChatCallsDirector::callEnd, w, &ChatCallWidget::callEnd);
    connect(w, &ChatCallWidget::requestAccept, d, &ChatCallsDirector::accept);
    connect(w, &ChatCallWidget::requestReject, d, &ChatCallsDirector::hangUp);
}

void TestGroupCallReplies::cleanup()
{
    if (director) {
        const auto links = director->links();
        for (ChatCallConnection *link : links)
            delete link;
    }
    window.reset();
    director.reset();
    ServerFixture::reset(client);
    delete server;
    server = nullptr;
}

bool TestGroupCallReplies::logIn()
{
    if (!ServerFixture::connectAndGreet(client, server))
        return false;
    QSignalSpy listed(client, &WSClient::contactListReceived);
    client->sendLogin(QStringLiteral("alice"), QStringLiteral("alice-demo-1"));
    return listed.wait(20000) && ContactList::instance()->findChat(DemoChat);
}

bool TestGroupCallReplies::reconnect()
{
    QSignalSpy lost(client, &WSClient::connectionError);
    server->dropConnection();
    return lost.wait(10000) && logIn();
}

bool TestGroupCallReplies::settle()
{
    QSignalSpy taken(client, &WSClient::response);
    server->sendJson(QJsonObject{{"command", "test.marker"}});
    if (!runEventLoopUntil([&] { return !taken.isEmpty(); }, 10000))
        return false;
    const int before = sent(QStringLiteral("test.marker"));
    client->send(QStringLiteral("test.marker"));
    return runEventLoopUntil([&] { return sent(QStringLiteral("test.marker")) > before; }, 10000);
}

bool TestGroupCallReplies::ring()
{
    director->requestCall(DemoChat);
    return runEventLoopUntil([this] { return sent(QStringLiteral("chatCall.Ring")) == 1; },
                             10000) &&
           settle() && director->state() == ChatCallsDirector::InCall && window->isVisible();
}

bool TestGroupCallReplies::join(const QJsonObject &pairs)
{
    server->setReply(QStringLiteral("chatCall.GetState"), stateReply(2, Bob));
    if (!pairs.isEmpty())
        server->setReply(QStringLiteral("chatCall.GetP2PStates"), pairs);
    else
        server->setHandler(QStringLiteral("chatCall.GetP2PStates"), [](const auto &) {});
    director->requestCall(DemoChat);
    return runEventLoopUntil([this] { return sent(QStringLiteral("chatCall.GetP2PStates")) == 1; },
                             10000) &&
           settle() && director->state() == ChatCallsDirector::InCall;
}

QList<int> TestGroupCallReplies::payloadRecipients() const
{
    QList<int> to;
    for (const KorvainTestServer::Frame &frame :
         server->frames(QStringLiteral("chatCall.SendPayloadToUser")))
        to << frame.object.value("to_user_id").toInt();
    return to;
}

void TestGroupCallReplies::repliesNobodyAskedForChangeNothing_data()
{
    QTest::addColumn<QString>("before"); // what the user did first
    QTest::addColumn<QList<QJsonObject>>("frames");

    QTest::newRow("a state, nothing asked") << "" << QList<QJsonObject>{stateReply(0, 0)};
    QTest::newRow("a call under way, nothing asked")
        << "" << QList<QJsonObject>{stateReply(1, Bob)};
    QTest::newRow("a state, then 64 ids, nothing asked")
        << "" << QList<QJsonObject>{stateReply(0, 0), pairsWith(sixtyFourIds())};
    QTest::newRow("the state of another chat than the one asked")
        << "asked, no answer yet"
        << QList<QJsonObject>{with(stateReply(0, 0), "chat_id", SecondChat)};
    QTest::newRow("a second state, after the call it started")
        << "rang and hung up" << QList<QJsonObject>{stateReply(0, 0)};
    QTest::newRow("participants of the call the user rang")
        << "rang" << QList<QJsonObject>{pairsWith({Bob, Carol})};
    QTest::newRow("participants again, after their answer")
        << "joined" << QList<QJsonObject>{pairsWith({Bob, Carol})};
}

void TestGroupCallReplies::repliesNobodyAskedForChangeNothing()
{
    QFETCH(QString, before);
    QFETCH(QList<QJsonObject>, frames);

    if (before == QLatin1String("asked, no answer yet")) {
        server->setHandler(QStringLiteral("chatCall.GetState"), [](const auto &) {});
        director->requestCall(DemoChat);
        QVERIFY(settle());
    } else if (before.startsWith(QLatin1String("rang"))) {
        QVERIFY(ring());
        if (before.endsWith(QLatin1String("hung up"))) {
            window->handleHangupButtonClick();
            QVERIFY(settle());
        }
    } else if (before == QLatin1String("joined")) {
        QVERIFY(join(pairsWith({Bob})));
        QVERIFY(runEventLoopUntil([this] { return keySentTo(Bob); }, 60000));
    }
    const bool shown = window->isVisible();
    const int state = director->state();
    const QList<int> links = director->links().keys();
    const QStringList commands{"chatCall.Ring", "chatCall.Answer", "chatCall.GetP2PStates",
                               "chatCall.SendPayloadToUser"};
    QList<int> counts;
    for (const QString &command : commands)
        counts << sent(command);

    for (const QJsonObject &frame : frames)
        server->sendJson(frame);
    QVERIFY(settle());
    // The links' key exchange starts from the event loop.
    QCoreApplication::processEvents();
    QVERIFY(settle());

    QCOMPARE(window->isVisible(), shown);
    QCOMPARE(director->state(), state);
    QCOMPARE(director->links().keys(), links);
    for (int i = 0; i < commands.size(); ++i)
        QVERIFY2(sent(commands.at(i)) == counts.at(i), qPrintable(commands.at(i)));
}

// The user presses the call button of the second chat, then that of the demo chat before any
// answer came. The server answers in turn: a call is under way in the second chat, none in the
// demo chat. Only the demo chat is rung.
void TestGroupCallReplies::answerToAReplacedRequestChangesNothing()
{
    server->setHandler(QStringLiteral("chatCall.GetState"), [this](const auto &frame) {
        const bool second = frame.object.value("chat_id").toInt() == SecondChat;
        server->sendJson(stateReply(second ? 2 : 0, second ? Bob : 0), frame.connection);
    });
    director->requestCall(SecondChat);
    director->requestCall(DemoChat);
    const QString ring = QStringLiteral("chatCall.Ring");
    const QString answer = QStringLiteral("chatCall.Answer");
    QVERIFY(runEventLoopUntil([&] { return sent(ring) + sent(answer) > 0; }, 10000));
    QVERIFY(settle());

    QCOMPARE(sent(answer), 0);
    QCOMPARE(sent(ring), 1);
    QCOMPARE(server->frames(ring).first().object.value("chat_id"), QJsonValue(DemoChat));
    QCOMPARE(director->chatId(), DemoChat);
    QVERIFY(window->isVisible());
}

void TestGroupCallReplies::participantsAreMembersOnly_data()
{
    QTest::addColumn<QList<int>>("listed");
    QTest::addColumn<int>("answeredLater"); // a UserAnswered notification in the call; 0: none
    QTest::addColumn<QList<int>>("links");

    QTest::newRow("members, a contact, an unknown id")
        << QList<int>{Bob, Carol, Dave, Nobody} << 0 << QList<int>{Bob, Carol};
    QTest::newRow("64 ids, two of them members") << sixtyFourIds() << 0 << QList<int>{Bob, Carol};
    QTest::newRow("no member answers in the call") << QList<int>{Bob} << Dave << QList<int>{Bob};
    QTest::newRow("a member answers in the call")
        << QList<int>{Bob} << Carol << QList<int>{Bob, Carol};
}

void TestGroupCallReplies::participantsAreMembersOnly()
{
    QFETCH(QList<int>, listed);
    QFETCH(int, answeredLater);
    QFETCH(QList<int>, links);

    QVERIFY(join(pairsWith(listed)));
    if (answeredLater) {
        server->sendJson(QJsonObject{{"command", "chatCall.Notification.UserAnswered"},
                                     {"chat_id", DemoChat},
                                     {"user_id", answeredLater}});
        QVERIFY(settle());
    }

    QCOMPARE(director->links().keys(), links);
    // The call's initiator is asked for the key; nobody else but members hears from the links.
    QVERIFY(runEventLoopUntil([this] { return keySentTo(Bob); }, 60000));
    QVERIFY(settle());
    for (int to : payloadRecipients())
        QVERIFY2(links.contains(to), qPrintable(QString::number(to)));
}

// The user asked for a call in the demo chat. However the wait for its state ends, no later state
// rings; and the user can always ask again.
void TestGroupCallReplies::stateWaitEnds_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("rings"); // "chatCall.Ring" sent by the end of the wait

    QTest::newRow("the answer") << "answer" << 1;
    // Taken as the answer: a reply with an error and no state starts a new call.
    QTest::newRow("a refusal") << "refusal" << 1;
    QTest::newRow("no answer") << "none" << 0;
    QTest::newRow("a new connection") << "reconnect" << 0;
}

void TestGroupCallReplies::stateWaitEnds()
{
    QFETCH(QString, end);
    QFETCH(int, rings);

    LogCapture log;
    const QString getState = QStringLiteral("chatCall.GetState");
    if (end == QLatin1String("refusal"))
        server->setReply(getState, refusal(getState));
    else if (end != QLatin1String("answer"))
        server->setHandler(getState, [](const auto &) {});
    // A wait that is to lapse lapses at once; the others never do within the test.
    director->setStateTimeout(end == QLatin1String("none") ? 200 : 600000);
    director->requestCall(DemoChat);
    QVERIFY(settle());
    if (end == QLatin1String("none")) {
        // The wait lapses; whether it did shows below.
        runEventLoopUntil(
            [&] { return !log.lines().filter(QStringLiteral("no call state came")).isEmpty(); },
            5000);
    } else if (end == QLatin1String("reconnect")) {
        QVERIFY(reconnect());
    }
    QCOMPARE(sent(QStringLiteral("chatCall.Ring")), rings);
    QCOMPARE(window->isVisible(), rings == 1);

    // A state that comes now answers nothing.
    server->sendJson(stateReply(0, 0));
    QVERIFY(settle());
    QCOMPARE(sent(QStringLiteral("chatCall.Ring")), rings);
    QCOMPARE(window->isVisible(), rings == 1);

    // Whoever is not in a call can ask again, and is answered.
    if (rings == 0) {
        server->setHandler(getState, {});
        director->setStateTimeout(600000);
        QVERIFY(ring());
    }
}

// The user joined the call under way in the demo chat and asked who is in it. However the wait
// for the list ends, no later list opens a link.
void TestGroupCallReplies::participantsWaitEnds_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QList<int>>("links"); // at the end of the wait

    QTest::newRow("the answer") << "answer" << QList<int>{Bob};
    // Taken as the answer: who rang the call is linked, as with an empty list.
    QTest::newRow("a refusal") << "refusal" << QList<int>{Bob};
    // The user hangs up the call that nobody can be heard in.
    QTest::newRow("no answer") << "none" << QList<int>();
    QTest::newRow("a new connection") << "reconnect" << QList<int>();
}

void TestGroupCallReplies::participantsWaitEnds()
{
    QFETCH(QString, end);
    QFETCH(QList<int>, links);

    const QString getPairs = QStringLiteral("chatCall.GetP2PStates");
    QJsonObject pairs;
    if (end == QLatin1String("answer"))
        pairs = pairsWith({Bob});
    else if (end == QLatin1String("refusal"))
        pairs = refusal(getPairs);
    QVERIFY(join(pairs));
    QVERIFY(window->isVisible());
    if (end == QLatin1String("none")) {
        window->handleHangupButtonClick();
        QVERIFY(settle());
        QVERIFY(!window->isVisible());
        QCOMPARE(sent(QStringLiteral("chatCall.HangUp")), 1);
    } else if (end == QLatin1String("reconnect")) {
        QVERIFY(reconnect());
    }
    QCOMPARE(director->links().keys(), links);

    // A list that comes now opens nothing.
    server->sendJson(pairsWith({Bob, Carol}));
    QVERIFY(settle());
    QCoreApplication::processEvents();
    QCOMPARE(director->links().keys(), links);
    if (!links.isEmpty())
        QVERIFY(runEventLoopUntil([this] { return keySentTo(Bob); }, 60000));
    QVERIFY(settle());
    for (int to : payloadRecipients())
        QVERIFY2(links.contains(to), qPrintable(QString::number(to)));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestGroupCallReplies)
#include "tst_groupcallreplies.moc"
