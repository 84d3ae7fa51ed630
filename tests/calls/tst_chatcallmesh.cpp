// Group calls with real call peers in one process. One pair: the two links' items travel
// through a relay that plays the server, and both peers connect, each link then reporting
// "READY". Three participants: each has its own director, links and key storage, and a small
// server in the test relays the "chatCall." commands between them as the real one does; every
// pair of the mesh connects. Candidates stay on 127.0.0.1.
#include "FixturePairForCalls.h"
#include "SandboxTestMain.h"
#include "calls/ChatCallConnection.h"
#include "calls/ChatCallKeyStorage.h"
#include "calls/ChatCallsDirector.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/web/WSClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QtTest>

#include <functional>
#include <memory>

using Calls::ChatCallConnection;
using Calls::ChatCallsDirector;

namespace {

constexpr int Alice = 1001;
constexpr int Bob = 1002;
constexpr int Carol = 1003;
constexpr int Dave = 1004; // a contact, no member of the chat
constexpr int DemoChat = 5001;

const QString Connected = QStringLiteral("соединение установлено");

QJsonObject frameJson(const QString &frame)
{
    return QJsonDocument::fromJson(frame.section(QLatin1Char('='), 1).toUtf8()).object();
}

// The server of one group chat for the directors of this process, relaying as the real one
// does. Every delivery is queued, as a notification from the socket would be, and runs as the
// receiving user: the process has one current user, which each director reads for itself.
class GroupCallServer : public QObject {
public:
    // Links still alive when a test stops early go before their directors.
    ~GroupCallServer() override
    {
        WSClient::instance()->setFrameTap(nullptr);
        for (ChatCallsDirector *director : qAsConst(directors))
            for (ChatCallConnection *link : director->links())
                delete link;
    }

    QMap<int, ChatCallsDirector *> directors;
    QVector<int> participants;
    int initiator = 0;
    // (from, to) of every "READY" report.
    QSet<QPair<int, int>> ready;
    // Texts of each user's links by companion, as the window would get them.
    QMap<int, QMap<int, QStringList>> texts;
    // The user whose director is sending; link items name their sender themselves.
    int actor = 0;

    void add(int user, ChatCallsDirector *director)
    {
        directors.insert(user, director);
        connect(
            director, &ChatCallsDirector::connectionStateChanged, this,
            [this, user](int companion, const QString &state) { texts[user][companion] << state; });
        // hangUp announces itself before it sends, also when a notification starts it.
        connect(director, &ChatCallsDirector::callEnd, this, [this, user] { actor = user; });
    }

    void as(int user, const std::function<void(ChatCallsDirector *)> &run)
    {
        ContactList::instance()->setMe(ContactList::instance()->findUser(user));
        actor = user;
        if (ChatCallsDirector *director = directors.value(user))
            run(director);
    }

    void deliver(int user, const std::function<void(ChatCallsDirector *)> &run)
    {
        QMetaObject::invokeMethod(
            this, [this, user, run] { as(user, run); }, Qt::QueuedConnection);
    }

    void deliver(int user, const char *slot, const QJsonObject &json)
    {
        const QByteArray name(slot);
        deliver(user, [name, json](ChatCallsDirector *director) {
            QJsonObject copy = json;
            QMetaObject::invokeMethod(director, name.constData(), Qt::DirectConnection,
                                      Q_ARG(QJsonObject *, &copy));
        });
    }

    // Notifications the directors take from the connection itself reach every director.
    void broadcast(const QJsonObject &notification)
    {
        const QString text =
            QString::fromUtf8(QJsonDocument(notification).toJson(QJsonDocument::Compact));
        QMetaObject::invokeMethod(
            this, [text] { WSClient::instance()->injectFrame(text); }, Qt::QueuedConnection);
    }

    void take(const QString &frame)
    {
        const QString command = frame.section(QLatin1Char('='), 0, 0);
        const QJsonObject json = frameJson(frame);
        const int from = json.contains(QLatin1String("from_user_id"))
                             ? json.value(QLatin1String("from_user_id")).toInt()
                             : actor;
        const QJsonObject chat{{"chat_id", DemoChat}};
        if (command == QLatin1String("chatCall.GetState")) {
            deliver(
                from, "call",
                QJsonObject{{"error_code", 0},
                            {"state", participants.isEmpty() ? 0 : 1},
                            {"call_initiator_user_id", participants.isEmpty() ? 0 : initiator}});
        } else if (command == QLatin1String("chatCall.Ring")) {
            participants = {from};
            initiator = from;
            for (int member : {Alice, Bob, Carol})
                if (member != from)
                    deliver(member, "handleIncomingCall",
                            QJsonObject{{"chat_id", DemoChat}, {"user_id", from}});
        } else if (command == QLatin1String("chatCall.Answer")) {
            if (!participants.contains(from)) {
                for (int member : qAsConst(participants))
                    deliver(member, "handleNewCompanion",
                            QJsonObject{{"chat_id", DemoChat}, {"user_id", from}});
                participants << from;
            }
        } else if (command == QLatin1String("chatCall.GetP2PStates")) {
            QJsonArray pairs;
            for (int i = 0; i < participants.size(); ++i)
                for (int j = i + 1; j < participants.size(); ++j)
                    pairs << QJsonObject{
                        {"user_pair", QJsonArray{participants[i], participants[j]}}};
            deliver(from, "handleCompanionList", QJsonObject{{"pairs", pairs}});
        } else if (command == QLatin1String("chatCall.SendPayloadToUser")) {
            const int to = json.value(QLatin1String("to_user_id")).toInt();
            if (participants.contains(to))
                deliver(to, "handlePayload",
                        QJsonObject{{"from_user_id", from},
                                    {"kind", json.value(QLatin1String("kind"))},
                                    {"payload", json.value(QLatin1String("payload"))}});
        } else if (command == QLatin1String("chatCall.SetP2PConnectionState")) {
            if (json.value(QLatin1String("state")).toString() == QLatin1String("READY"))
                ready.insert({from, json.value(QLatin1String("to_user_id")).toInt()});
        } else if (command == QLatin1String("chatCall.HangUp")) {
            participants.removeAll(from);
            broadcast(QJsonObject{{"command", "chatCall.Notification.UserHangUp"},
                                  {"chat_id", DemoChat},
                                  {"user_id", from}});
            if (participants.size() < 2) {
                broadcast(QJsonObject{{"command", "chatCall.Notification.Finished"},
                                      {"chat_id", DemoChat}});
                participants.clear();
            }
        }
    }

    // Every participant's links to the others have connected, and each reported it.
    bool fullMesh(const QList<int> &users) const
    {
        for (int user : users) {
            const QList<int> others = directors.value(user)->links().keys();
            QList<int> expected = users;
            expected.removeAll(user);
            if (others != expected)
                return false;
            for (int other : others)
                if (!texts.value(user).value(other).contains(Connected) ||
                    !ready.contains({user, other}))
                    return false;
        }
        return true;
    }
};

} // namespace

class TestChatCallMesh : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pairConnects();
    void threeParticipants_data();
    void threeParticipants();
};

void TestChatCallMesh::initTestCase()
{
    // Every leg takes an RSA pair, and the pool makes a new one for each taken.
    QVERIFY(useFixturePairForCalls());
}

void TestChatCallMesh::pairConnects()
{
    ChatCallConnection::setPeerFactory({}); // the real peer
    // Both links run in this process as the same account; the relay routes by the companion.
    ContactList::instance()->setMe(
        new ZD_User(QJsonObject{{"id", 5}, {"login", "me"}}, ContactList::instance()));
    QJsonObject ice{{"iceServers", QJsonArray()}};
    const int chat = 40;
    QStringList textsA, textsB, reports;
    // The newcomer's link to member 9, and member 9's link back to the newcomer 5.
    ChatCallConnection newcomer(WSClient::instance(), nullptr,
                                QSharedPointer<Calls::ChatCallKeyStorage>::create(), chat, 9, &ice,
                                true);
    ChatCallConnection member(WSClient::instance(), nullptr,
                              QSharedPointer<Calls::ChatCallKeyStorage>::create(), chat, 5, &ice,
                              false);
    connect(&newcomer, &ChatCallConnection::stateChanged, [&](QString t) { textsA << t; });
    connect(&member, &ChatCallConnection::stateChanged, [&](QString t) { textsB << t; });
    QPointer<ChatCallConnection> toMember(&member), toNewcomer(&newcomer);

    WSClient::instance()->setFrameTap([&](const QString &frame) {
        const QString command = frame.section(QLatin1Char('='), 0, 0);
        const QJsonObject json =
            QJsonDocument::fromJson(frame.section(QLatin1Char('='), 1).toUtf8()).object();
        if (command == QLatin1String("chatCall.SetP2PConnectionState")) {
            reports << QStringLiteral("%1 %2")
                           .arg(json.value("to_user_id").toInt())
                           .arg(json.value("state").toString());
            return;
        }
        QPointer<ChatCallConnection> target =
            json.value("to_user_id").toInt() == 9 ? toMember : toNewcomer;
        const QString kind = json.value("kind").toString();
        const QString payload = json.value("payload").toString();
        // Delivered later, as the server's notification would be.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, kind, payload] {
                if (target)
                    target->handlePayload(kind, payload);
            },
            Qt::QueuedConnection);
    });

    const QString connected = QStringLiteral("соединение установлено");
    QTRY_VERIFY_WITH_TIMEOUT(textsA.contains(connected) && textsB.contains(connected), 60000);
    QVERIFY(reports.contains(QStringLiteral("9 READY")));
    QVERIFY(reports.contains(QStringLiteral("5 READY")));
    QCOMPARE(reports.first(), QStringLiteral("9 sending_data"));
    QVERIFY(textsB.contains(QStringLiteral("pub_key получен")));
    QVERIFY(textsA.contains(QStringLiteral("call_key получен")));
    QVERIFY(textsB.contains(QStringLiteral("offer получен")));
    QVERIFY(textsA.contains(QStringLiteral("answer получен")));
    WSClient::instance()->setFrameTap(nullptr);
}

void TestChatCallMesh::threeParticipants_data()
{
    QTest::addColumn<bool>("carolWaits"); // carol answers once alice and bob have connected

    QTest::newRow("carol joins a running pair") << true;
    QTest::newRow("bob and carol answer together") << false;
}

void TestChatCallMesh::threeParticipants()
{
    QFETCH(bool, carolWaits);

    ChatCallConnection::setPeerFactory({}); // the real peer
    ContactList *list = ContactList::instance();
    for (int id : {Alice, Bob, Carol, Dave})
        if (!list->findUser(id))
            list->addUser(new ZD_User(QJsonObject{{"id", id},
                                                  {"login", QStringLiteral("user%1").arg(id)},
                                                  {"name", QStringLiteral("User %1").arg(id)},
                                                  {"auth", "authed"}}));
    if (!list->findChat(DemoChat))
        list->addChat(new ZD_Chat(QJsonObject{{"id", DemoChat},
                                              {"name", "Demo chat"},
                                              {"owner", Alice},
                                              {"users", QJsonArray{Alice, Bob, Carol}}}));

    std::vector<std::unique_ptr<ChatCallsDirector>> owned;
    GroupCallServer server;
    for (int user : {Alice, Bob, Carol}) {
        // Each process's own predicate: its one group call (no one-to-one call here).
        auto self = std::make_shared<ChatCallsDirector *>(nullptr);
        owned.push_back(std::make_unique<ChatCallsDirector>(
            WSClient::instance(), [self] { return *self && (*self)->callInProgress(); }, nullptr));
        *self = owned.back().get();
        server.add(user, *self);
    }
    emit WSClient::instance()->setIceServers(QJsonObject{{"iceServers", QJsonArray()}});
    WSClient::instance()->setFrameTap([&server](const QString &frame) { server.take(frame); });
    const auto stateOf = [&server](int user) { return server.directors.value(user)->state(); };

    // Alice rings the chat; bob and carol hear it.
    server.as(Alice, [](ChatCallsDirector *d) { d->requestCall(DemoChat); });
    QTRY_VERIFY(stateOf(Bob) == ChatCallsDirector::Ringing &&
                stateOf(Carol) == ChatCallsDirector::Ringing);
    QCOMPARE(stateOf(Alice), int(ChatCallsDirector::InCall));

    server.as(Bob, [](ChatCallsDirector *d) { d->accept(); });
    if (carolWaits)
        QTRY_VERIFY_WITH_TIMEOUT(server.fullMesh({Alice, Bob}), 120000);
    server.as(Carol, [](ChatCallsDirector *d) { d->accept(); });
    QTRY_VERIFY_WITH_TIMEOUT(server.fullMesh({Alice, Bob, Carol}), 90000);

    // A payload from somebody outside the chat makes no link.
    server.as(Carol, [](ChatCallsDirector *d) {
        QJsonObject fromDave{{"from_user_id", Dave}, {"kind", "offer"}, {"payload", "AAAA"}};
        d->handlePayload(&fromDave);
    });
    QCOMPARE(server.directors.value(Carol)->links().keys(), (QList<int>{Alice, Bob}));

    // Carol leaves: the others drop their link to her and keep theirs to each other.
    server.as(Carol, [](ChatCallsDirector *d) { d->hangUp(); });
    QTRY_VERIFY(!server.directors.value(Alice)->links().contains(Carol) &&
                !server.directors.value(Bob)->links().contains(Carol));
    QCOMPARE(server.directors.value(Alice)->links().keys(), QList<int>{Bob});
    QTRY_VERIFY(server.texts[Alice][Carol].contains(QStringLiteral("соединение завершено")));
    QCOMPARE(stateOf(Alice), int(ChatCallsDirector::InCall));

    // Bob leaves too: the call is finished and alice's own part ends.
    server.as(Bob, [](ChatCallsDirector *d) { d->hangUp(); });
    QTRY_COMPARE(stateOf(Alice), int(ChatCallsDirector::Ended));
    QVERIFY(server.directors.value(Alice)->links().isEmpty());
    QVERIFY(server.participants.isEmpty());

    WSClient::instance()->setFrameTap(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatCallMesh)
#include "tst_chatcallmesh.moc"
