// Group calls: the director's handling of the "chatCall." commands and notifications, and the
// peer link of one pair of participants, with peers that carry no media.
#include "FixturePairForCalls.h"
#include "LogCapture.h"
#include "SandboxTestMain.h"
#include "calls/CallsSPD.h"
#include "calls/ChatCallConnection.h"
#include "calls/ChatCallKeyStorage.h"
#include "calls/ChatCallsDirector.h"
#include "calls/RsaKeyStorage.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/web/WSClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using Calls::ChatCallConnection;
using Calls::ChatCallsDirector;

namespace {

// The tables and raw frames below spell this id out as 5, as in pair(1, 5) or "from_user_id":5, so
// a new value has to be carried over to them by hand.
constexpr int MyId = 5;
// The raw frames in framesSent_data and linkReports_data hold this as 40. Chat 41, made in
// initTestCase, is the other chat, whose rings and notifications must leave a call in 40 alone.
constexpr int ChatId = 40;
constexpr int Dave = 66; // a contact, but no member of the chat

// A call peer without media: records what the link asks of it.
class FakePeer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Goes up once per callUser, so a test can tell from 0 or 1 whether the link has opened its
    // own offer to the companion.
    int offers = 0;
    // What the link passed on after taking off the call's encryption: the tests compare it with
    // the plain offer text, not with the payload of the frame.
    QStringList messages;

public slots:
    void callUser(QString) { ++offers; }
    void handlePeerMessage(QString, QString data) { messages << data; }

signals:
    void callSDP(QString inviteId, QString data, QString type);
    // Emitted by the tests to play the media connection's progress. In the tables 2 leads to the
    // "connecting" text, 3 to the "connected" one, and 4, 5 and 6 to the ways a connection ends.
    void stateChanged(int state);
};

// One sent frame, cut at its first "=": the command before it, the parsed JSON object after it.
struct Frame {
    QString command;
    QJsonObject json;
};

// QJsonObject keeps its keys sorted, so the text has them in alphabetical order without spaces.
// Expected frames in the tables must be written the same way, "chat_id" before "from_user_id"
// before "kind".
QString compact(const QJsonObject &json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

using Received = QMap<int, QStringList>;

// The link must exist: links().value(id) gives null for an id without a link, and that is
// dereferenced here. The cast succeeds because initTestCase makes the factory return a FakePeer.
FakePeer *peerOf(ChatCallConnection *link)
{
    return qobject_cast<FakePeer *>(link->peerObject());
}

} // namespace

// Drives one director for user 5, either by calling its slots with JSON objects or by injecting
// frames into the connection. Results are read from three places: the director's state and links,
// the frames caught by the tap, and the texts the links show. QtTest runs init and cleanup around
// each data row, so no row sees the director of another.
class TestChatCallsDirector : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void companionPass_data();
    void companionPass();
    void secondPassMakesNoInitiator();
    void passAsksWhoRang_data();
    void passAsksWhoRang();
    void payloadRouting_data();
    void payloadRouting();
    void keyExchangeOpensEveryLink();
    void newcomerWaitsForTheCallKey();
    void askedMemberLeavesBeforeTheKey_data();
    void askedMemberLeavesBeforeTheKey();
    void failedKeyExchangeHangsUp();
    void ringing_data();
    void ringing();
    void lateReplies_data();
    void lateReplies();
    void companionLeaves_data();
    void companionLeaves();
    void companionStateAfterConnecting_data();
    void companionStateAfterConnecting();
    void callFinished_data();
    void callFinished();
    void framesSent_data();
    void framesSent();

    void linkReports_data();
    void linkReports();
    void linkStart_data();
    void linkStart();
    void destroyedLinkSaysSo();

private:
    // Rings from `caller`, answers, and makes links from the pairs of the P2P-state reply.
    void joinCall(int caller, const QJsonArray &pairs);
    // For checks where only the order of commands counts, or where a payload holds key material
    // that differs from run to run.
    QStringList sentCommands() const;
    // Every frame sent, as "command=compact json".
    QStringList sentFrames() const;
    // Keeps the order of sending. The list may be empty, so callers wait for or check its size
    // before they take first().
    QList<Frame> framesOf(const QString &command) const;
    QMap<int, QStringList> received() const;

    // Stands for a one-to-one call of the same user. The predicate given to the director in init
    // reads it at each call, so a test can switch it in the middle of a scenario.
    bool oneToOneCall = false;
    std::unique_ptr<ChatCallsDirector> director;
    // Each entry is a pair of companion id and text, as the window would get them. A link that a
    // test builds by itself is not covered, since the spy listens to the director.
    std::unique_ptr<QSignalSpy> states;
    // Filled by the tap set in init, in the order of sending. Some tests clear it after their
    // preparations to look at the later frames alone.
    QList<Frame> frames;
};

void TestChatCallsDirector::initTestCase()
{
    // Each leg takes a pair, and the jobs queued to replace them would keep the program busy
    // for a good while after the last test.
    QVERIFY(useFixturePairForCalls());

    // The factory is set for the class as a whole, so it serves the links a director makes as well
    // as those built directly in linkReports, linkStart and destroyedLinkSaysSo.
    ChatCallConnection::setPeerFactory(
        [](AudioInput *, QJsonObject *, QObject *parent) { return new FakePeer(parent); });
    ContactList *list = ContactList::instance();
    list->setMyId(MyId);
    // Dave becomes a contact like the others but is left out of both chats below. That lets
    // payloadRouting show that being known is not enough to get a link.
    for (int id : {1, MyId, 7, 9, 12, Dave})
        list->addUser(new ZD_User(QJsonObject{{"id", id},
                                              {"name", QStringLiteral("User %1").arg(id)},
                                              {"login", QStringLiteral("user%1").arg(id)},
                                              {"auth", "authed"}}));
    // Needs the loop above to have run, since it looks the user up in the list.
    list->setMe(list->findUser(MyId));
    list->addChat(new ZD_Chat(QJsonObject{
        {"id", ChatId}, {"name", "Demo"}, {"owner", 1}, {"users", QJsonArray{1, MyId, 7, 9, 12}}}));
    // We belong to this chat too, so its notifications do concern us, only not the call in chat
    // 40.
    list->addChat(new ZD_Chat(
        QJsonObject{{"id", 41}, {"name", "Other"}, {"owner", 7}, {"users", QJsonArray{7, MyId}}}));
}

void TestChatCallsDirector::cleanupTestCase()
{
    // Jobs still in the pool finish first, so that none of them runs while the key storage and its
    // generator are being reset.
    QThreadPool::globalInstance()->waitForDone();
    Calls::RsaKeyStorage::resetForTesting();
    Calls::RsaKeyStorage::setGeneratorForTesting(nullptr);
}

void TestChatCallsDirector::init()
{
    frames.clear();
    // Only the first "=" separates: section with start 1 returns everything after it, later "="
    // signs included, so a base64 payload that ends in "==" stays whole. For
    // chatCall.GetState={"chat_id":40} the command is "chatCall.GetState" and the object has
    // chat_id 40.
    WSClient::instance()->setFrameTap([this](const QString &frame) {
        frames << Frame{
            frame.section(QLatin1Char('='), 0, 0),
            QJsonDocument::fromJson(frame.section(QLatin1Char('='), 1).toUtf8()).object()};
    });
    // The predicate the main window gives, with a one-to-one call the test may start.
    oneToOneCall = false;
    // The check of the pointer matters while make_unique runs: cleanup has reset the old director
    // and the new one is not assigned yet, so a call from the constructor would find null.
    director = std::make_unique<ChatCallsDirector>(
        WSClient::instance(),
        [this] { return oneToOneCall || (director && director->callInProgress()); }, nullptr);
    // The main window's wiring.
    WSClient *client = WSClient::instance();
    // The connections below have the director as receiver and end with it. Without that, the one
    // client of the process would gather another set of them with each row.
    ChatCallsDirector *d = director.get();
    // These five come through the client's signals. "UserHangUp" and "Finished" need no line here:
    // the director takes them from the connection itself, as companionLeaves and callFinished show
    // by injecting them.
    connect(client, &WSClient::chatCallRinging, d, &ChatCallsDirector::handleIncomingCall);
    connect(client, &WSClient::chatCallUserAnswered, d, &ChatCallsDirector::handleNewCompanion);
    connect(client, &WSClient::chatCallPayload, d, &ChatCallsDirector::handlePayload);
    connect(client, &WSClient::chatCallState, d, &ChatCallsDirector::call);
    connect(client, &WSClient::chatCallP2pStates, d, &ChatCallsDirector::handleCompanionList);
    states =
        std::make_unique<QSignalSpy>(director.get(), &ChatCallsDirector::connectionStateChanged);
}

// Also runs after a row that failed halfway, so it can count on nothing but init having been
// started; hence the check of the pointer.
void TestChatCallsDirector::cleanup()
{
    if (director) {
        // A copy, so that the loop stays valid even if the director's own map changes while its
        // links are deleted.
        const auto links = director->links();
        for (ChatCallConnection *link : links)
            delete link;
    }
    states.reset();
    director.reset();
    // The tap captures this object and the client outlives it, so the tap must not stay behind.
    WSClient::instance()->setFrameTap(nullptr);
    // Carries out deletions that were put off to the event loop now, before the next row sets up
    // its own tap and director.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Leaves the director in the call with one link to the caller and one to each other companion in
// `pairs`. With caller 1 and the pairs [1, 5], [5, 9] the links are 1 and 9; with no pairs there
// is the caller's alone. The links' own start steps still wait for the event loop, so a test can
// look at the links before they send anything.
void TestChatCallsDirector::joinCall(int caller, const QJsonArray &pairs)
{
    QJsonObject ring{{"chat_id", ChatId}, {"user_id", caller}};
    director->handleIncomingCall(&ring);
    // Has to come before the companion list: a list that arrives while the call only rings makes
    // no links, as lateReplies checks.
    director->accept();
    QJsonObject reply{{"pairs", pairs}};
    director->handleCompanionList(&reply);
}

QStringList TestChatCallsDirector::sentCommands() const
{
    QStringList commands;
    for (const Frame &frame : frames)
        commands << frame.command;
    return commands;
}

// Written anew from the parsed object, so the comparison does not depend on spacing or key order
// in the frame as it was sent.
QStringList TestChatCallsDirector::sentFrames() const
{
    QStringList written;
    for (const Frame &frame : frames)
        written << frame.command + QLatin1Char('=') + compact(frame.json);
    return written;
}

QList<Frame> TestChatCallsDirector::framesOf(const QString &command) const
{
    QList<Frame> found;
    for (const Frame &frame : frames)
        if (frame.command == command)
            found << frame;
    return found;
}

// The kinds each companion's link was handed, from the texts the links show.
QMap<int, QStringList> TestChatCallsDirector::received() const
{
    QMap<int, QStringList> kinds;
    for (const QList<QVariant> &args : *states) {
        // Takes the first word of texts that report an arrival: "offer получен" from companion 9
        // adds "offer" under 9, while "offer отправлен" is passed over.
        const QString text = args.at(1).toString();
        if (text.endsWith(QStringLiteral(" получен")))
            kinds[args.at(0).toInt()] << text.section(QLatin1Char(' '), 0, 0);
    }
    return kinds;
}

// Returns an array of one pair, ready to be the whole "pairs" value. To list several, take
// .first() of each and put them in a new array. The "state" in it is not needed for making links:
// the first row of companionPass does without.
static QJsonArray pair(int a, int b)
{
    return QJsonArray{QJsonObject{{"user_pair", QJsonArray{a, b}}, {"state", "READY"}}};
}

void TestChatCallsDirector::companionPass_data()
{
    QTest::addColumn<QJsonArray>("beforeAnswer"); // UserAnswered notifications while ringing
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QList<int>>("links");

    const QJsonArray none;
    // Our id may be on either side of a pair. From [1, 5] the companion is 1, from [5, 9] it is 9.
    QTest::newRow("pairs [1, 5], [5, 9] for user 5")
        << none
        << QJsonObject{{"pairs", QJsonArray{QJsonObject{{"user_pair", QJsonArray{1, 5}}},
                                            QJsonObject{{"user_pair", QJsonArray{5, 9}}}}}}
        << QList<int>{1, 9};
    // The reply has no "pairs" key at all, which counts as an empty list. Whoever rang still gets
    // a link.
    QTest::newRow("no pairs: the caller alone") << none << QJsonObject() << QList<int>{1};
    // 7 answered in our chat while it rang here and is remembered, though the reply names only 1
    // and us. 12 answered in chat 41 and gets no link.
    QTest::newRow("answered while ringing, other chat ignored")
        << QJsonArray{QJsonObject{{"chat_id", ChatId}, {"user_id", 7}},
                      QJsonObject{{"chat_id", 41}, {"user_id", 12}}}
        << QJsonObject{{"pairs", pair(1, 5)}} << QList<int>{1, 7};
}

// Whatever the list of companions, one pass makes one initiator: the single link that asks for the
// call key. The others wait for that key.
void TestChatCallsDirector::companionPass()
{
    QFETCH(QJsonArray, beforeAnswer);
    QFETCH(QJsonObject, reply);
    QFETCH(QList<int>, links);

    QJsonObject ring{{"chat_id", ChatId}, {"user_id", 1}};
    director->handleIncomingCall(&ring);
    for (const QJsonValue &value : beforeAnswer) {
        QJsonObject answered = value.toObject();
        director->handleNewCompanion(&answered);
    }
    // Answers heard while ringing are only noted; a link would start a key exchange for a call the
    // user has not taken.
    QVERIFY(director->links().isEmpty());
    director->accept();
    director->handleCompanionList(&reply);

    QCOMPARE(director->links().keys(), links);
    int initiators = 0;
    // isInitiator() is a bool, so the sum is the number of links that returned true.
    for (ChatCallConnection *link : director->links())
        initiators += link->isInitiator();
    QCOMPARE(initiators, 1);
}

// A repeated companion list must leave a running call as it is.
void TestChatCallsDirector::secondPassMakesNoInitiator()
{
    joinCall(1, QJsonArray{pair(1, 5).first(), pair(5, 9).first()});
    const auto before = director->links();
    QJsonObject again{{"pairs", QJsonArray{pair(1, 9).first()}}};
    director->handleCompanionList(&again);
    // The maps hold pointers, so equality means the very same link objects under the same ids.
    // Links made anew for 1 and 9 would fail here.
    QCOMPARE(director->links(), before);
    int initiators = 0;
    for (ChatCallConnection *link : director->links())
        initiators += link->isInitiator();
    QCOMPARE(initiators, 1);
}

// The pass opens the key exchange with whoever rang (or started the call we join) while that
// one is still in the call: that participant holds the call key or makes it. Two members who
// answered together and each picked the other would wait for each other's key for ever.
void TestChatCallsDirector::passAsksWhoRang_data()
{
    QTest::addColumn<bool>("joined"); // through the state reply rather than a ring
    QTest::addColumn<int>("holder");
    QTest::addColumn<QList<int>>("inCall");
    QTest::addColumn<int>("initiator"); // 0: any but the holder

    const QList<int> everybody{1, MyId, 7, 9, 12};
    // Holders below and above our own id 5: a choice by lowest or highest id would pass for some
    // of these rows and fail for others.
    for (int holder : {1, 7, 9, 12})
        QTest::addRow("rung by %d", holder) << false << holder << everybody << holder;
    QTest::newRow("joined the call 12 started") << true << 12 << everybody << 12;
    // The pairs are built from `inCall`, where 12 is missing, and this is how the director can
    // tell that the one who rang is gone.
    QTest::newRow("rung by 12, who has left") << false << 12 << QList<int>{1, MyId, 7, 9} << 0;
}

void TestChatCallsDirector::passAsksWhoRang()
{
    QFETCH(bool, joined);
    QFETCH(int, holder);
    QFETCH(QList<int>, inCall);
    QFETCH(int, initiator);

    // Joins without a ring: the state reply tells of a call under way and names who started it,
    // which takes the place of the ringing user.
    if (joined) {
        director->requestCall(ChatId);
        QJsonObject state{{"error_code", 0}, {"state", 1}, {"call_initiator_user_id", holder}};
        director->call(&state);
    } else {
        QJsonObject ring{{"chat_id", ChatId}, {"user_id", holder}};
        director->handleIncomingCall(&ring);
        director->accept();
    }
    QJsonArray pairs;
    // Writes the full mesh, as the server would. Five participants give 10 pairs, of which 4
    // contain us; the other 6 are between other members.
    for (int i = 0; i < inCall.size(); ++i)
        for (int j = i + 1; j < inCall.size(); ++j)
            pairs << QJsonObject{{"user_pair", QJsonArray{inCall[i], inCall[j]}}};
    QJsonObject reply{{"pairs", pairs}};
    director->handleCompanionList(&reply);

    QList<int> initiators;
    const auto links = director->links();
    for (auto it = links.cbegin(); it != links.cend(); ++it)
        if (it.value()->isInitiator())
            initiators << it.key();
    QCOMPARE(initiators.size(), 1);
    // With 0 in the table the choice is left open, as long as it falls on somebody who is still in
    // the call and did not ring.
    if (initiator)
        QCOMPARE(initiators.first(), initiator);
    else
        QVERIFY(initiators.first() != holder && inCall.contains(initiators.first()));
    // Waiting links send no payload by themselves, so the one frame must be the initiator's public
    // key. It leaves only when the thread pool has delivered the link's pair, hence the long
    // timeout.
    QTRY_COMPARE_WITH_TIMEOUT(framesOf("chatCall.SendPayloadToUser").size(), 1, 60000);
    QCOMPARE(framesOf("chatCall.SendPayloadToUser").first().json.value("to_user_id").toInt(),
             initiators.first());
}

void TestChatCallsDirector::payloadRouting_data()
{
    QTest::addColumn<bool>("inCall");
    QTest::addColumn<int>("from");
    QTest::addColumn<Received>("received");
    QTest::addColumn<QList<int>>("links");

    QTest::newRow("offer from a linked member")
        << true << 9 << Received{{9, {"offer"}}} << QList<int>{1, 9};
    // 7 is not among the pairs, but as a member of the chat its payload is proof enough that it is
    // in the call. Dropping the offer would lose it, because the notification of its answer may
    // come later.
    QTest::newRow("offer before the member's answer: link made first")
        << true << 7 << Received{{7, {"offer"}}} << QList<int>{1, 7, 9};
    QTest::newRow("from dave, no member of the chat")
        << true << Dave << Received() << QList<int>{1, 9};
    QTest::newRow("from nobody") << true << 0 << Received() << QList<int>{1, 9};
    // Until the user answers there is neither a link nor a text, even for a member of the ringing
    // chat.
    QTest::newRow("while only ringing") << false << 9 << Received() << QList<int>();
}

void TestChatCallsDirector::payloadRouting()
{
    QFETCH(bool, inCall);
    QFETCH(int, from);
    QFETCH(Received, received);
    QFETCH(QList<int>, links);

    if (inCall) {
        joinCall(1, QJsonArray{pair(1, 5).first(), pair(5, 9).first()});
    } else {
        QJsonObject ring{{"chat_id", ChatId}, {"user_id", 1}};
        director->handleIncomingCall(&ring);
    }
    // From here on only texts caused by the payload count.
    states->clear();
    // "AAAA" is no real offer. That does not matter here, since the link shows the arrival of an
    // item by its kind.
    QJsonObject payload{{"from_user_id", from}, {"kind", "offer"}, {"payload", "AAAA"}};
    director->handlePayload(&payload);

    // The fetched column hides the method of the same name, hence this->.
    QCOMPARE(this->received(), received);
    QCOMPARE(director->links().keys(), links);
}

// A member keyed by `storage` answers a public key: the call key wrapped under it.
static QString callKeyAnswer(const QSharedPointer<Calls::ChatCallKeyStorage> &storage,
                             const QJsonValue &publicKey)
{
    // Plays the far end with the same cipher class the links use. If `storage` has no key yet,
    // answering makes one there; if it has one, that key is wrapped. A test that keeps the storage
    // can therefore compare keys afterwards or send further items under the same key.
    Calls::CallsSPD member(nullptr, storage);
    member.setInviteId(ChatCallConnection::groupInviteId());
    // Stays empty if no "call_key" was sent, which callers should check. The answer comes during
    // handleIncomingCallSDP itself, so no event loop is needed before returning.
    QString wrapped;
    QObject::connect(&member, &Calls::CallsSPD::sendCallSDP,
                     [&wrapped](QString, QString, QString type, QString key) {
                         if (type == QLatin1String("call_key"))
                             wrapped = key;
                     });
    QJsonObject item{{"type", "pub_key"}, {"pub_key", publicKey}};
    member.handleIncomingCallSDP(&item);
    return wrapped;
}

void TestChatCallsDirector::keyExchangeOpensEveryLink()
{
    // Must exist before the links do, as the count of "ownPairArrived" lines below starts with the
    // first link.
    LogCapture log;
    // Ringing from 9 with 1 in the call: the pass makes one initiator link and one waiting
    // link, in an order the set decides. When the waiting one has the lower id, the ascending
    // order would give it the key first. Then 12 answers after us.
    joinCall(9, pair(1, 5));
    QJsonObject answered{{"chat_id", ChatId}, {"user_id", 12}};
    director->handleNewCompanion(&answered);
    QCOMPARE(director->links().keys(), (QList<int>{1, 9, 12}));

    QTRY_COMPARE_WITH_TIMEOUT(framesOf("chatCall.SendPayloadToUser").size(), 1, 60000);
    const Frame pubKey = framesOf("chatCall.SendPayloadToUser").first();
    QCOMPARE(pubKey.json.value("kind").toString(), QStringLiteral("pub_key"));
    // Read from the frame rather than fixed: 9 rang, but the one pair in the reply names 1 and us.
    // The test holds for either of them.
    const int keyHolder = pubKey.json.value("to_user_id").toInt();
    QVERIFY(director->links().value(keyHolder)->isInitiator());
    QCOMPARE(pubKey.json.value("from_user_id").toInt(), MyId);
    // Every link holds its own pair before the key comes back.
    QTRY_VERIFY_WITH_TIMEOUT(log.lines().filter("ownPairArrived").size() >= 3, 60000);

    // The member answers the public key with the call key, wrapped under it.
    const QString wrapped = callKeyAnswer(QSharedPointer<Calls::ChatCallKeyStorage>::create(),
                                          pubKey.json.value("payload"));
    QVERIFY(!wrapped.isEmpty());

    // Only the asked member sends the key. The links of one director share it, so this one payload
    // has to open the other waiting link as well.
    QJsonObject payload{{"from_user_id", keyHolder}, {"kind", "call_key"}, {"payload", wrapped}};
    director->handlePayload(&payload);

    QCOMPARE(director->state(), int(ChatCallsDirector::InCall));
    QVERIFY(!sentCommands().contains("chatCall.HangUp"));
    // One of these two companions sent nothing, yet its link also shows "call_key" because the
    // director handed the key on. 12 is absent, as its link was not made by our pass.
    QCOMPARE(received(), (QMap<int, QStringList>{{1, {"call_key"}}, {9, {"call_key"}}}));
    // The links of our passes offer; 12 answered after us and offers to us itself, so that no
    // pair sees two offers.
    QCOMPARE(peerOf(director->links().value(1))->offers, 1);
    QCOMPARE(peerOf(director->links().value(9))->offers, 1);
    QCOMPARE(peerOf(director->links().value(12))->offers, 0);
}

// Covers the time between asking for the key and getting it. Requests and offers that come then
// must be kept, and no second key may be made, or the call would split into members with different
// keys.
void TestChatCallsDirector::newcomerWaitsForTheCallKey()
{
    // Our pass asks 9 for the call key. Before it comes, 12 (who answered after us) sends its
    // public key and 7 (keyed by somebody else) already offers.
    joinCall(9, QJsonArray());
    QTRY_COMPARE_WITH_TIMEOUT(framesOf("chatCall.SendPayloadToUser").size(), 1, 60000);
    const QJsonValue ourPublicKey =
        framesOf("chatCall.SendPayloadToUser").first().json.value("payload");

    // Holds the key of the running call. 9 wraps it for us and 7 encrypts its offer with it, so
    // both sides of the test use this one storage.
    const auto callStorage = QSharedPointer<Calls::ChatCallKeyStorage>::create();
    // Prepared here but handed to the director only further down, after the items from 12 and 7.
    const QString wrapped = callKeyAnswer(callStorage, ourPublicKey);
    QVERIFY(callStorage->hasKey());

    // Empty until our side forwards the call key, so that its content at the end shows which key
    // 12 was given.
    const auto newerStorage = QSharedPointer<Calls::ChatCallKeyStorage>::create();
    Calls::CallsSPD newer(nullptr, newerStorage);
    newer.setInviteId(ChatCallConnection::groupInviteId());
    QString newerPublicKey;
    connect(&newer, &Calls::CallsSPD::sendCallSDP,
            [&](QString, QString, QString type, QString key) {
                if (type == QLatin1String("pub_key"))
                    newerPublicKey = key;
            });
    // The public key is sent once the pair has come from the pool, so the next line waits with the
    // event loop running.
    newer.sendOwnPublicKey();
    QTRY_VERIFY_WITH_TIMEOUT(!newerPublicKey.isEmpty(), 60000);
    QJsonObject fromNewer{{"from_user_id", 12}, {"kind", "pub_key"}, {"payload", newerPublicKey}};
    director->handlePayload(&fromNewer);

    // Shares the storage of the call, as a member who already has the key would.
    Calls::CallsSPD seven(nullptr, callStorage);
    QString offer;
    connect(&seven, &Calls::CallsSPD::sendCallSDP,
            [&offer](QString, QString data, QString, QString) { offer = data; });
    const QString offerText = QStringLiteral(R"({"type":"offer","sdp":"v=0"})");
    // Encrypting needs no event loop here: with the key in the storage, the offer is there when
    // the call returns.
    seven.handleOutcomingCallSDP(ChatCallConnection::groupInviteId(), offerText, "offer");
    QVERIFY(!offer.isEmpty());
    QJsonObject fromSeven{{"from_user_id", 7}, {"kind", "offer"}, {"payload", offer}};
    director->handlePayload(&fromSeven);

    // Counts by both kind and recipient, since the payload frames also include our own public key
    // to 9.
    const auto callKeysTo = [this](int user) {
        int count = 0;
        for (const Frame &frame : framesOf("chatCall.SendPayloadToUser"))
            count += frame.json.value("kind") == QLatin1String("call_key") &&
                     frame.json.value("to_user_id").toInt() == user;
        return count;
    };
    // No key of our own for 12, and 7's offer is not lost.
    QCOMPARE(callKeysTo(12), 0);
    // The link to 7 exists already, made by its payload. It holds the offer back, because it
    // cannot be read without the call key.
    QVERIFY(peerOf(director->links().value(7))->messages.isEmpty());

    QJsonObject callKey{{"from_user_id", 9}, {"kind", "call_key"}, {"payload", wrapped}};
    director->handlePayload(&callKey);

    // The peer gets the original text, so the held offer was decrypted with the key that has just
    // come.
    QCOMPARE(peerOf(director->links().value(7))->messages, QStringList{offerText});
    QCOMPARE(callKeysTo(12), 1);
    // The frame carries the wrapped key as "payload", while CallsSPD expects it in a field named
    // after the type; this rebuilds the item the way 12's own link would.
    QJsonObject toNewer{{"type", "call_key"}};
    for (const Frame &frame : framesOf("chatCall.SendPayloadToUser"))
        if (frame.json.value("to_user_id").toInt() == 12)
            toNewer.insert("call_key", frame.json.value("payload"));
    newer.handleIncomingCallSDP(&toNewer);
    QTRY_VERIFY_WITH_TIMEOUT(newerStorage->hasKey(), 60000);
    // 12 has the key of the running call and not one made on our side.
    QCOMPARE(newerStorage->key(), callStorage->key());
    QVERIFY(!sentCommands().contains("chatCall.HangUp"));
}

// The member our pass asked for the call key hangs up before answering. Another member who was
// in the call before us is asked instead; with nobody like that left, the key is made here.
// Either way 12, who answered after us and asked us for the key meanwhile, gets it, and its
// offer reaches us.
void TestChatCallsDirector::askedMemberLeavesBeforeTheKey_data()
{
    QTest::addColumn<QJsonArray>("pairs");
    QTest::addColumn<int>("askedNext"); // 0: nobody

    // 1 was in the call before us and so has the key or can make it. 12 must not be asked, since
    // it waits for the key from us.
    QTest::newRow("another member is asked")
        << QJsonArray{pair(1, 5).first(), pair(5, 9).first()} << 1;
    // 9 was our only earlier companion. Once it has gone, 12 is still in the call and depends on a
    // key made here.
    QTest::newRow("nobody left to ask") << QJsonArray() << 0;
}

void TestChatCallsDirector::askedMemberLeavesBeforeTheKey()
{
    QFETCH(QJsonArray, pairs);
    QFETCH(int, askedNext);

    LogCapture log;
    joinCall(9, pairs);
    // Gives the payloads themselves rather than a count, so that the public key sent to the next
    // member can be answered and the call key sent to 12 unwrapped.
    const auto payloads = [this](const QString &kind, int to) {
        QList<QJsonValue> found;
        for (const Frame &frame : framesOf("chatCall.SendPayloadToUser"))
            if (frame.json.value("kind") == kind && frame.json.value("to_user_id").toInt() == to)
                found << frame.json.value("payload");
        return found;
    };
    QTRY_COMPARE_WITH_TIMEOUT(payloads("pub_key", 9).size(), 1, 60000);

    const auto newerStorage = QSharedPointer<Calls::ChatCallKeyStorage>::create();
    Calls::CallsSPD newer(nullptr, newerStorage);
    newer.setInviteId(ChatCallConnection::groupInviteId());
    QString newerPublicKey;
    QString newerOffer;
    // One handler for both items: an item with a key keeps the key, one without keeps the data. So
    // "pub_key" with its key fills newerPublicKey, and the later offer, which has only data, fills
    // newerOffer.
    connect(&newer, &Calls::CallsSPD::sendCallSDP,
            [&](QString, QString data, QString type, QString key) {
                (type == QLatin1String("pub_key") ? newerPublicKey : newerOffer) =
                    key.isEmpty() ? data : key;
            });
    newer.sendOwnPublicKey();
    QTRY_VERIFY_WITH_TIMEOUT(!newerPublicKey.isEmpty(), 60000);
    QJsonObject fromNewer{{"from_user_id", 12}, {"kind", "pub_key"}, {"payload", newerPublicKey}};
    director->handlePayload(&fromNewer);
    // The request of 12 is kept, not answered, while 9's reply is still awaited.
    QVERIFY(payloads("call_key", 12).isEmpty());
    // Every link and 12 hold their own pairs.
    QTRY_VERIFY_WITH_TIMEOUT(
        log.lines().filter("ownPairArrived").size() >= director->links().size() + 1, 60000);

    // In the first row the log has to reach 4 lines before this: links 1, 9 and 12 plus the cipher
    // that plays 12. In the second it is 3, for 9, 12 and that cipher.
    WSClient::instance()->injectFrame(compact(QJsonObject{
        {"command", "chatCall.Notification.UserHangUp"}, {"chat_id", ChatId}, {"user_id", 9}}));

    const auto callStorage = QSharedPointer<Calls::ChatCallKeyStorage>::create();
    if (askedNext) {
        QTRY_COMPARE_WITH_TIMEOUT(payloads("pub_key", askedNext).size(), 1, 60000);
        // This link was a waiting one after the pass. It takes over the role of initiator when 9
        // leaves.
        QVERIFY(director->links().value(askedNext)->isInitiator());
        // The member answers with the key of the running call.
        const QString wrapped = callKeyAnswer(callStorage, payloads("pub_key", askedNext).first());
        QJsonObject callKey{
            {"from_user_id", askedNext}, {"kind", "call_key"}, {"payload", wrapped}};
        director->handlePayload(&callKey);
        QCOMPARE(peerOf(director->links().value(askedNext))->offers, 1);
    }
    // Reached by both rows: with the key forwarded from the next member, or with one made here.
    // Either way 12 gets it once and need not ask again.
    QTRY_COMPARE_WITH_TIMEOUT(payloads("call_key", 12).size(), 1, 60000);
    QCOMPARE(payloads("pub_key", 9).size(), 1);
    QJsonObject toNewer{{"type", "call_key"}, {"call_key", payloads("call_key", 12).first()}};
    newer.handleIncomingCallSDP(&toNewer);
    QTRY_VERIFY_WITH_TIMEOUT(newerStorage->hasKey(), 60000);
    // When nobody was asked, no member's storage exists to compare with. The offer below then
    // proves that both ends hold the same key.
    if (askedNext)
        QCOMPARE(newerStorage->key(), callStorage->key());

    const QString offerText = QStringLiteral(R"({"type":"offer","sdp":"v=0"})");
    newer.handleOutcomingCallSDP(ChatCallConnection::groupInviteId(), offerText, "offer");
    QJsonObject offer{{"from_user_id", 12}, {"kind", "offer"}, {"payload", newerOffer}};
    director->handlePayload(&offer);
    // Readable text at our peer means that 12 encrypted with the key we hold.
    QCOMPARE(peerOf(director->links().value(12))->messages, QStringList{offerText});
    QCOMPARE(director->state(), int(ChatCallsDirector::InCall));
    QVERIFY(!sentCommands().contains("chatCall.HangUp"));
}

// Without the call key no link can carry anything, so a key that cannot be unwrapped ends our part
// in the call at once instead of leaving it silent.
void TestChatCallsDirector::failedKeyExchangeHangsUp()
{
    joinCall(9, QJsonArray());
    // The public key has to be out first, so that the payload below counts as the answer to it.
    QTRY_COMPARE_WITH_TIMEOUT(framesOf("chatCall.SendPayloadToUser").size(), 1, 60000);
    QSignalSpy ended(director.get(), &ChatCallsDirector::callEnd);

    // A call key that was not wrapped under our public key.
    QJsonObject payload{{"from_user_id", 9}, {"kind", "call_key"}, {"payload", "AAAA"}};
    director->handlePayload(&payload);

    QCOMPARE(ended.count(), 1);
    QCOMPARE(director->state(), int(ChatCallsDirector::Ended));
    // The server is told as well; otherwise the others would go on seeing us as a participant.
    QCOMPARE(framesOf("chatCall.HangUp").size(), 1);
    QVERIFY(director->links().isEmpty());
}

void TestChatCallsDirector::ringing_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("chat");
    QTest::addColumn<int>("state");

    QTest::newRow("no call yet") << "" << true << 41 << int(ChatCallsDirector::Ringing);
    // The later ring takes the place of the earlier one: the chat goes from 40 to 41, while the
    // state stays Ringing.
    QTest::newRow("another ring still offered")
        << "ringing" << true << 41 << int(ChatCallsDirector::Ringing);
    // Chat 0 and NoCall mean that the ring left no trace in the director at all.
    QTest::newRow("during a one-to-one call: ignored")
        << "one-to-one" << false << 0 << int(ChatCallsDirector::NoCall);
    QTest::newRow("during a call: ignored")
        << "call" << false << ChatId << int(ChatCallsDirector::InCall);
    QTest::newRow("after the call ended")
        << "ended" << true << 41 << int(ChatCallsDirector::Ringing);
}

void TestChatCallsDirector::ringing()
{
    QFETCH(QString, before);
    QFETCH(bool, shown);
    QFETCH(int, chat);
    QFETCH(int, state);

    // "ended" needs a call first; it is hung up a few lines below.
    if (before == QLatin1String("call") || before == QLatin1String("ended"))
        joinCall(1, QJsonArray{pair(1, 5).first(), pair(5, 9).first()});
    if (before == QLatin1String("ringing")) {
        QJsonObject first{{"chat_id", ChatId}, {"user_id", 1}};
        director->handleIncomingCall(&first);
    }
    oneToOneCall = before == QLatin1String("one-to-one");
    if (before == QLatin1String("ended"))
        director->hangUp();
    // Made after the preparations, so that the first ring of the "ringing" and "call" rows is not
    // counted.
    QSignalSpy incoming(director.get(), &ChatCallsDirector::incomingCall);
    const auto links = director->links();

    QJsonObject ring{{"chat_id", 41}, {"user_id", 7}};
    director->handleIncomingCall(&ring);

    QCOMPARE(incoming.count(), shown ? 1 : 0);
    QCOMPARE(director->chatId(), chat);
    QCOMPARE(director->state(), state);
    // Compares the link pointers: a ring from another chat must not touch the links of a running
    // call.
    QCOMPARE(director->links(), links);
    // A ring still offered counts as a call in progress. With a one-to-one call the director
    // itself still says no, since it answers for the group call only.
    QCOMPARE(director->callInProgress(), state != int(ChatCallsDirector::NoCall));
}

// Replies that come late start nothing: the user may have taken a one-to-one call by the time
// the group call's state arrives, or have left the group call before its companions are listed.
void TestChatCallsDirector::lateReplies_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("sent");

    // The user was free when asking for the state and is not when the answer comes. Ringing the
    // chat now would put them in two calls.
    QTest::newRow("state during a one-to-one call")
        << "one-to-one" << int(ChatCallsDirector::NoCall) << QStringList{"chatCall.GetState"};
    // The first reply rings the chat and puts us in the call; the second finds us there and must
    // not ring again.
    QTest::newRow("state twice") << "twice" << int(ChatCallsDirector::InCall)
                                 << QStringList{"chatCall.GetState", "chatCall.Ring"};
    // Accepting sends the answer and asks for the companions. Their list comes after the hang-up
    // and must not bring links back to life.
    QTest::newRow("companions after the hang-up")
        << "hung up" << int(ChatCallsDirector::Ended)
        << QStringList{"chatCall.Answer", "chatCall.GetP2PStates", "chatCall.HangUp"};
    QTest::newRow("companions of a call that rings")
        << "ringing" << int(ChatCallsDirector::Ringing) << QStringList();
}

void TestChatCallsDirector::lateReplies()
{
    QFETCH(QString, scenario);
    QFETCH(int, state);
    QFETCH(QStringList, sent);

    // State 0 says that no call runs in the chat, so a reply that is acted on would show up as
    // "chatCall.Ring".
    QJsonObject callState{{"error_code", 0}, {"state", 0}, {"call_initiator_user_id", 0}};
    QJsonObject ring{{"chat_id", ChatId}, {"user_id", 1}};
    QJsonObject companions{{"pairs", QJsonArray{pair(1, MyId).first(), pair(7, MyId).first()}}};
    if (scenario == QLatin1String("one-to-one") || scenario == QLatin1String("twice")) {
        director->requestCall(ChatId);
        // An invitation was taken while the state was on its way.
        oneToOneCall = scenario == QLatin1String("one-to-one");
        director->call(&callState);
        if (scenario == QLatin1String("twice"))
            director->call(&callState);
    } else {
        director->handleIncomingCall(&ring);
        if (scenario == QLatin1String("hung up")) {
            director->accept();
            director->hangUp();
        }
        director->handleCompanionList(&companions);
    }
    // The links' key exchange starts from the event loop.
    QCoreApplication::sendPostedEvents();

    QCOMPARE(director->state(), state);
    // Holds for "twice" too: we rang the chat and nobody has answered yet.
    QVERIFY(director->links().isEmpty());
    QCOMPARE(sentCommands(), sent);
}

void TestChatCallsDirector::companionLeaves_data()
{
    QTest::addColumn<int>("chat");
    QTest::addColumn<QList<int>>("links");
    QTest::addColumn<bool>("endShown");

    QTest::newRow("the current chat") << ChatId << QList<int>{1} << true;
    // User 9 left a call in chat 41, which says nothing about the one in 40, so its link stays.
    QTest::newRow("another chat") << 41 << QList<int>{1, 9} << false;
}

void TestChatCallsDirector::companionLeaves()
{
    QFETCH(int, chat);
    QFETCH(QList<int>, links);
    QFETCH(bool, endShown);

    joinCall(1, QJsonArray{pair(1, 5).first(), pair(5, 9).first()});
    states->clear();
    WSClient::instance()->injectFrame(compact(QJsonObject{
        {"command", "chatCall.Notification.UserHangUp"}, {"chat_id", chat}, {"user_id", 9}}));
    // A link says its last text while it is destroyed, and deletion may be left to the event loop.
    // Without this line the text could still be missing when the spy is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(director->links().keys(), links);
    QCOMPARE(director->state(), int(ChatCallsDirector::InCall));
    const QList<QVariant> end{9, QStringLiteral("соединение завершено")};
    // Id and text are compared as one entry, so a goodbye of another companion would not pass for
    // that of 9.
    QCOMPARE(states->contains(end), endShown);
}

void TestChatCallsDirector::companionStateAfterConnecting_data()
{
    // Each step is a verb and an argument: "state 3" has the peer report that number, "receive
    // candidate" brings a payload of that kind from 9, "send offer" lets the link send one, and
    // "hang up" injects the notification that 9 has left.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("shown"); // the texts the window gets for the companion

    const QString connecting = QStringLiteral("соединение устанавливается");
    const QString connected = QStringLiteral("соединение установлено");
    const QString candidate = QStringLiteral("candidate получен");
    // clang-format off
    QTest::newRow("late candidates keep it connected")
        << QStringList{"state 2", "state 3", "receive candidate", "receive candidate"}
        << QStringList{connecting, connected};
    // Three items after connecting, in both directions, and still a single text.
    QTest::newRow("late signalling either way keeps it connected")
        << QStringList{"state 3", "receive answer", "send offer", "receive candidate"}
        << QStringList{connected};
    // Before state 3 an item may replace the "connecting" text, so the candidate appears twice.
    QTest::newRow("candidates before connecting show")
        << QStringList{"receive candidate", "state 2", "receive candidate", "state 3"}
        << QStringList{candidate, connecting, candidate, connected};
    QTest::newRow("connected, then disconnected")
        << QStringList{"state 3", "receive candidate", "state 4"}
        << QStringList{connected, "соединение разорвано"};
    // State 4 lifts the hold: the next candidate shows again, and the second state 3 sets the hold
    // anew, so the last candidate stays out of the list.
    QTest::newRow("disconnected: items show until connected again")
        << QStringList{"state 3", "state 4", "receive candidate", "state 3", "receive candidate"}
        << QStringList{connected, "соединение разорвано", candidate, connected};
    QTest::newRow("connected, then failed")
        << QStringList{"state 3", "receive candidate", "state 5"}
        << QStringList{connected, "соединение не удалось"};
    QTest::newRow("connected, then closed")
        << QStringList{"state 3", "state 6"} << QStringList{connected, "соединение закрыто"};
    // The goodbye comes from the link's destruction, not from a state of the peer, and must get
    // through the hold as well.
    QTest::newRow("connected, then the companion hangs up")
        << QStringList{"state 3", "receive candidate", "hang up"}
        << QStringList{connected, "соединение завершено"};
    // clang-format on
}

// What a companion's row shows once the pair talks: late signalling items never replace it, the
// pair's own next state or the companion's leaving does.
void TestChatCallsDirector::companionStateAfterConnecting()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);

    joinCall(1, QJsonArray{pair(1, 5).first(), pair(5, 9).first()});
    QCoreApplication::processEvents(); // the links' start steps
    // Guarded because the "hang up" step destroys the link. The steps that use the link check it
    // first.
    QPointer<ChatCallConnection> link = director->links().value(9);
    QVERIFY(link);
    // 1 rang, so the link to 1 is the initiator. The one to 9 only waits, and no text of its own
    // key exchange can mix with those the steps cause.
    QVERIFY(!link->isInitiator()); // nothing of its own comes later
    // Drops the texts of the start steps, such as the one about waiting for the public key.
    states->clear();

    for (const QString &step : steps) {
        // "receive candidate" splits into "receive" and "candidate". "hang up" matches none of the
        // three verbs and ends in the last branch.
        const QString what = step.section(QLatin1Char(' '), 0, 0);
        const QString arg = step.section(QLatin1Char(' '), 1);
        if (what == QLatin1String("state")) {
            QVERIFY(link);
            emit peerOf(link)->stateChanged(arg.toInt());
        } else if (what == QLatin1String("receive")) {
            QJsonObject payload{{"from_user_id", 9}, {"kind", arg}, {"payload", "AAAA"}};
            director->handlePayload(&payload);
        } else if (what == QLatin1String("send")) {
            QVERIFY(link);
            link->sendData(ChatCallConnection::groupInviteId(), "DATA", arg, QString());
        } else {
            WSClient::instance()->injectFrame(
                compact(QJsonObject{{"command", "chatCall.Notification.UserHangUp"},
                                    {"chat_id", ChatId},
                                    {"user_id", 9}}));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QStringList texts;
    // Link 1 may show texts of its own, so only those of companion 9 are kept.
    for (const QList<QVariant> &args : *states)
        if (args.at(0).toInt() == 9)
            texts << args.at(1).toString();
    QCOMPARE(texts, shown);
}

void TestChatCallsDirector::callFinished_data()
{
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("chat");
    QTest::addColumn<bool>("hungUp");

    QTest::newRow("in the call") << true << ChatId << true;
    // A finished call that still rings here is not hung up: no callEnd, no frame, and the ring
    // stays in progress.
    QTest::newRow("still ringing") << false << ChatId << false;
    QTest::newRow("another chat") << true << 41 << false;
}

void TestChatCallsDirector::callFinished()
{
    QFETCH(bool, answered);
    QFETCH(int, chat);
    QFETCH(bool, hungUp);

    if (answered) {
        joinCall(1, QJsonArray{pair(1, 5).first(), pair(5, 9).first()});
    } else {
        QJsonObject ring{{"chat_id", ChatId}, {"user_id", 1}};
        director->handleIncomingCall(&ring);
    }
    // The frames of answering are dropped, so that what is counted below was sent because of the
    // notification.
    frames.clear();
    QSignalSpy ended(director.get(), &ChatCallsDirector::callEnd);
    WSClient::instance()->injectFrame(
        compact(QJsonObject{{"command", "chatCall.Notification.Finished"}, {"chat_id", chat}}));

    QCOMPARE(ended.count(), hungUp ? 1 : 0);
    QCOMPARE(framesOf("chatCall.HangUp").size(), hungUp ? 1 : 0);
    // Empty for two different reasons: the hang-up removed the links, or the call was never
    // answered and had none. Only the row with the other chat keeps its links.
    QCOMPARE(director->links().isEmpty(), hungUp || !answered);
    QCOMPARE(director->callInProgress(), !hungUp);
}

void TestChatCallsDirector::framesSent_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QStringList>("sent"); // command=json, as the connection writes them
    QTest::addColumn<QStringList>("signalsEmitted");

    QTest::newRow("request: no call in progress")
        << "request" << QStringList{R"(chatCall.GetState={"chat_id":40})"} << QStringList();
    // A ring on offer blocks a call of our own: nothing is sent, and chat 40 stays the current one
    // although 41 was asked for.
    QTest::newRow("request: a call rings")
        << "request while ringing" << QStringList() << QStringList();
    // State 0: nobody is in a call there, so we start one. There is no "accepted" signal, as there
    // was nothing to accept.
    QTest::newRow("state reply: no call, ring the chat")
        << "reply 0"
        << QStringList{R"(chatCall.GetState={"chat_id":40})",
                       R"(chatCall.Ring={"chat_id":40,"media_streamer_id":""})"}
        << QStringList{"outcomingCall"};
    // A state other than 0 means a call is under way. We join as if a ring had been accepted, with
    // the same two frames and "accepted" after "outcomingCall".
    QTest::newRow("state reply: a call under way, join it")
        << "reply 2"
        << QStringList{R"(chatCall.GetState={"chat_id":40})", R"(chatCall.Answer={"chat_id":40})",
                       R"(chatCall.GetP2PStates={"chat_id":40})"}
        << QStringList{"outcomingCall", "accepted"};
    QTest::newRow("decline a ring") << "decline" << QStringList{R"(chatCall.HangUp={"chat_id":40})"}
                                    << QStringList{"incomingCall", "callEnd"};
}

void TestChatCallsDirector::framesSent()
{
    QFETCH(QString, scenario);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, signalsEmitted);

    QStringList emitted;
    connect(director.get(), &ChatCallsDirector::incomingCall, [&] { emitted << "incomingCall"; });
    connect(director.get(), &ChatCallsDirector::outcomingCall, [&] { emitted << "outcomingCall"; });
    connect(director.get(), &ChatCallsDirector::accepted, [&] { emitted << "accepted"; });
    connect(director.get(), &ChatCallsDirector::callEnd, [&] { emitted << "callEnd"; });
    QJsonObject ring{{"chat_id", ChatId}, {"user_id", 1}};

    if (scenario == QLatin1String("request")) {
        director->requestCall(ChatId);
    } else if (scenario == QLatin1String("request while ringing")) {
        director->handleIncomingCall(&ring);
        // Forgets the "incomingCall" of the preparing ring, so that the list shows what the
        // request itself emits: nothing.
        emitted.clear();
        director->requestCall(41);
        QCOMPARE(director->chatId(), ChatId);
    } else if (scenario.startsWith(QLatin1String("reply"))) {
        director->requestCall(ChatId);
        // Goes in as a frame, so the client's dispatch and the connection made in init are tested
        // too. For "reply 2" the part after the space gives state 2.
        WSClient::instance()->injectFrame(
            compact(QJsonObject{{"command", "chatCall.GetState"},
                                {"state", scenario.section(' ', 1).toInt()},
                                {"call_initiator_user_id", 1}}));
        // True for both replies: whoever rings the chat is in the call at once, without waiting
        // for an answer.
        QCOMPARE(director->state(), int(ChatCallsDirector::InCall));
    } else if (scenario == QLatin1String("decline")) {
        director->handleIncomingCall(&ring);
        director->hangUp();
        QCOMPARE(director->state(), int(ChatCallsDirector::Ended));
        QVERIFY(!director->callInProgress());
    }

    const QStringList written = sentFrames();
    QCOMPARE(written, sent);
    QCOMPARE(emitted, signalsEmitted);
}

void TestChatCallsDirector::linkReports_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("sent");

    // %1 is the kind and %2 the payload. The keys stand in alphabetical order because compact()
    // writes them so, and 40, 5 and 9 are the chat, ourselves and the companion.
    const QString payloadFrame = QStringLiteral(
        R"(chatCall.SendPayloadToUser={"chat_id":40,"from_user_id":5,"kind":"%1","payload":"%2","to_user_id":9})");
    const QString ready = QStringLiteral(
        R"(chatCall.SetP2PConnectionState={"chat_id":40,"from_user_id":5,"state":"READY","to_user_id":9})");

    QTest::newRow("send an offer: the data goes") << "send offer" << QStringList{"offer отправлен"}
                                                  << QStringList{payloadFrame.arg("offer", "DATA")};
    // With a key given, the key is the payload and "DATA" is not sent.
    QTest::newRow("send with a key: the key goes")
        << "send pub_key with key" << QStringList{"pub_key отправлен"}
        << QStringList{payloadFrame.arg("pub_key", "KEY")};
    // Candidates come in numbers, and sending one changes nothing in the row's text, whereas
    // receiving one does show before the pair has connected.
    QTest::newRow("send a candidate: no text")
        << "send candidate" << QStringList() << QStringList{payloadFrame.arg("candidate", "DATA")};
    QTest::newRow("receive a candidate")
        << "receive candidate" << QStringList{"candidate получен"} << QStringList();
    // Each state sends one report, so the number of frames equals the number of states in the
    // action.
    QTest::newRow("peer states 2 and 3")
        << "states 2 3" << QStringList{"соединение устанавливается", "соединение установлено"}
        << QStringList{ready, ready};
    QTest::newRow("peer states 1, 4, 5, 6")
        << "states 1 4 5 6"
        << QStringList{"", "соединение разорвано", "соединение не удалось", "соединение закрыто"}
        << QStringList{ready, ready, ready, ready};
}

void TestChatCallsDirector::linkReports()
{
    QFETCH(QString, action);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, sent);

    QStringList shown; // outlives the link, which says goodbye
    // Built without a director and not as initiator, so that apart from its start step it does
    // nothing unless told to.
    ChatCallConnection link(WSClient::instance(), nullptr,
                            QSharedPointer<Calls::ChatCallKeyStorage>::create(), ChatId, 9, nullptr,
                            false);
    QCoreApplication::processEvents(); // the start step
    // What the start step may have sent is no part of the expected frames.
    frames.clear();
    connect(&link, &ChatCallConnection::stateChanged, [&shown](QString text) { shown << text; });

    const QStringList words = action.split(QLatin1Char(' '));
    if (words.first() == QLatin1String("send")) {
        // Only an action that ends in "with key" passes a key. The second word is the kind in each
        // "send" row, so "send pub_key with key" sends "pub_key".
        link.sendData(ChatCallConnection::groupInviteId(), "DATA", words.at(1),
                      action.endsWith(QLatin1String("with key")) ? "KEY" : "");
    } else if (words.first() == QLatin1String("receive")) {
        link.handlePayload(words.at(1), "AAAA");
    } else {
        // Skips the verb: "states 1 4 5 6" emits 1, 4, 5 and 6 in turn.
        for (const QString &state : words.mid(1))
            emit peerOf(&link)->stateChanged(state.toInt());
    }

    // Read while the link is alive. Its destructor adds one more text at the end of the function,
    // which must not be in the comparison.
    const QStringList written = sentFrames();
    QCOMPARE(shown, texts);
    QCOMPARE(written, sent);
}

void TestChatCallsDirector::linkStart_data()
{
    QTest::addColumn<bool>("initiator");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("sent");

    // The first text belongs to the frame with the key, the second to the start step. The report
    // goes out before the key, so the order of the commands is fixed even though that of the texts
    // is not.
    QTest::newRow("initiator") << true
                               << QStringList{"pub_key отправлен", "публичный ключ отправлен"}
                               << QStringList{"chatCall.SetP2PConnectionState",
                                              "chatCall.SendPayloadToUser"};
    QTest::newRow("waiting link sends nothing")
        << false << QStringList{"ожидается публичный ключ"} << QStringList();
}

void TestChatCallsDirector::linkStart()
{
    QFETCH(bool, initiator);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, sent);

    QStringList shown; // outlives the link, which says goodbye
    ChatCallConnection link(WSClient::instance(), nullptr,
                            QSharedPointer<Calls::ChatCallKeyStorage>::create(), ChatId, 9, nullptr,
                            initiator);
    connect(&link, &ChatCallConnection::stateChanged, [&shown](QString text) { shown << text; });
    QVERIFY(shown.isEmpty()); // nothing before the event loop runs
    // The public key leaves once the pool has the link's pair, before or after the text.
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), texts.size(), 60000);
    // Both lists are sorted because the pair may be ready before or after the start step shows its
    // text.
    shown.sort();
    texts.sort();
    QCOMPARE(shown, texts);
    QCOMPARE(sentCommands(), sent);
    // The companion is told that the exchange has begun before the key is there, which may take a
    // while.
    if (initiator)
        QCOMPARE(frames.first().json.value("state").toString(), QStringLiteral("sending_data"));
}

void TestChatCallsDirector::destroyedLinkSaysSo()
{
    auto *link = new ChatCallConnection(WSClient::instance(), nullptr,
                                        QSharedPointer<Calls::ChatCallKeyStorage>::create(), ChatId,
                                        9, nullptr, false);
    // Guarded, so that it turns null by itself when the peer is destroyed.
    QPointer<QObject> peer = link->peerObject();
    QStringList shown;
    bool peerAliveAtEnd = false;
    // Runs inside the link's destructor and notes whether the peer still exists when the last text
    // is shown.
    connect(link, &ChatCallConnection::stateChanged, [&](QString text) {
        shown << text;
        peerAliveAtEnd = !peer.isNull();
    });
    delete link;
    // The event loop has not run since the link was made, so the start step never showed its text
    // and the goodbye is the only one.
    QCOMPARE(shown, QStringList{"соединение завершено"});
    QVERIFY(peerAliveAtEnd);
    // The link takes its peer with it, but only after the goodbye: whoever listens can still reach
    // the peer at that moment.
    QVERIFY(peer.isNull());
}

// Two classes in this source use Q_OBJECT, FakePeer and the test, so the moc output has to be
// included at the end, after both are defined.
KORVAIN_SANDBOXED_TEST_MAIN(TestChatCallsDirector)
#include "tst_chatcallsdirector.moc"
