// The one-to-one call director as the main window wires it: a call that rings through the
// connection ends when the connection is lost, since no "call_reject" can come any more; the
// window shows the user at the other end, never a chat that has the same id.
#include "../mainwindow/MainWindowTestMain.h"
#include "FakeCallPeer.h"

#include "calls/CallWidget.h"
#include "calls/CallsDirector.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "core/web/WSClient.h"
#include "ui/main/MainWindow.h"

#include <QJsonArray>
#include <QLabel>
#include <QSignalSpy>

namespace {

// Users and chats are numbered apart: each of these ids is also a chat's.
constexpr int Contact = 1002;
constexpr int ChatMember = 1003; // in one of our chats, no contact
constexpr int Nobody = 1004;     // only a chat has this id

void useFakePeers(Calls::CallsDirector *director)
{
    int serial = 0;
    director->setPeerFactory([serial](AudioInput *, QJsonObject *ice, QObject *parent) mutable {
        return new FakeCallPeer(ice, ++serial, parent);
    });
    emit WSClient::instance()->setIceServers(QJsonObject{{"iceServers", QJsonArray()}});
}

} // namespace

class TestCallWiring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lostConnectionEndsTheCall_data();
    void lostConnectionEndsTheCall();
    void theOtherEndIsAUser_data();
    void theOtherEndIsAUser();
    void connectedCallShowsItsState_data();
    void connectedCallShowsItsState();
};

void TestCallWiring::initTestCase()
{
    // What is sent here goes to the tap alone: the client counts as logged in on a connection.
    WSClient::instance()->overrideOnline(true);
    ContactList *list = ContactList::instance();
    list->addUser(new ZD_User(QJsonObject{
        {"id", Contact}, {"name", "Anna Petrova"}, {"login", "anna.p"}, {"auth", "authed"}}));
    list->resolvePendingChatMember(
        new ZD_User(QJsonObject{{"id", ChatMember}, {"name", "Boris Kim"}, {"login", "boris.k"}}));
    for (int id : {Contact, ChatMember, Nobody})
        list->addChat(new ZD_Chat(QJsonObject{
            {"id", id}, {"name", QStringLiteral("Chat %1").arg(id)}, {"owner", Contact}}));
}

void TestCallWiring::lostConnectionEndsTheCall_data()
{
    QTest::addColumn<bool>("critical");
    QTest::newRow("connection error") << false;
    QTest::newRow("critical error") << true;
}

void TestCallWiring::lostConnectionEndsTheCall()
{
    QFETCH(bool, critical);
    MainWindow window;
    Calls::CallsDirector *director = window.callsDirector();
    useFakePeers(director);
    WSClient *client = WSClient::instance();
    client->injectFrame(
        QStringLiteral(R"({"command":"call_invite","invite_id":"inv-1","from":1002,"to":1001})"));
    QVERIFY(director->callInProgress());

    QSignalSpy ended(director, &Calls::CallsDirector::callEnd);
    if (critical)
        emit client->criticalError(QStringLiteral("broken"));
    else
        emit client->connectionError(QStringLiteral("gone"));
    QCOMPARE(ended.count(), 1);
    QVERIFY(!director->callInProgress());
}

void TestCallWiring::theOtherEndIsAUser_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<QString>("shown");

    for (bool incoming : {true, false}) {
        const char *way = incoming ? "call from" : "call to";
        QTest::addRow("%s a contact", way) << Contact << incoming << "anna.p";
        QTest::addRow("%s a chat member", way) << ChatMember << incoming << "boris.k";
        QTest::addRow("%s a chat's id", way) << Nobody << incoming << "Unknown";
    }
}

void TestCallWiring::theOtherEndIsAUser()
{
    QFETCH(int, id);
    QFETCH(bool, incoming);
    QFETCH(QString, shown);

    MainWindow window;
    Calls::CallsDirector *director = window.callsDirector();
    useFakePeers(director);
    if (incoming)
        WSClient::instance()->injectFrame(
            QStringLiteral(R"({"command":"call_invite","invite_id":"inv-2","from":%1,"to":1001})")
                .arg(id));
    else
        director->createRequestCallInvite(id);
    QVERIFY(director->callInProgress());
    QCOMPARE(director->interlocutor(), id);
    const auto *login = window.callWindow()->findChild<QLabel *>(QStringLiteral("login"));
    QVERIFY(login);
    QCOMPARE(login->text(), shown);
}

void TestCallWiring::connectedCallShowsItsState_data()
{
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<QString>("title");
    QTest::newRow("incoming") << true << "Incoming call";
    QTest::newRow("outgoing") << false << "Outgoing call";
}

// Once the peers connect, the window says so under the party's name and counts the talk time;
// its title keeps saying which way the call went.
void TestCallWiring::connectedCallShowsItsState()
{
    QFETCH(bool, incoming);
    QFETCH(QString, title);

    MainWindow window;
    Calls::CallsDirector *director = window.callsDirector();
    useFakePeers(director);
    WSClient *client = WSClient::instance();
    if (incoming) {
        client->injectFrame(QStringLiteral(
            R"({"command":"call_invite","invite_id":"inv-3","from":1002,"to":1001})"));
        director->createRequestCallAccept();
    } else {
        director->createRequestCallInvite(Contact);
        client->injectFrame(QStringLiteral(
            R"({"command":"call_invite_id","invite_id":"inv-3","from":1001,"to":1002})"));
    }
    QVERIFY(director->callInProgress());
    const auto label = [&window](const char *name) {
        const auto *found = window.callWindow()->findChild<QLabel *>(QLatin1String(name));
        return found ? found->text() : QStringLiteral("(no %1)").arg(QLatin1String(name));
    };
    QVERIFY(director->peer());
    QVERIFY(QMetaObject::invokeMethod(director->peer(), "connectionEstablished"));

    QCOMPARE(label("callStatus"), QStringLiteral("Connected"));
    QCOMPARE(label("timer"), QStringLiteral("00:00:00"));
    QCOMPARE(label("typeCall"), title);
    QVERIFY(window.callWindow()->isVisible());
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestCallWiring)
#include "tst_callwiring.moc"
