// One pair of a group call with real call peers in one process: the two links' items travel
// through a relay that plays the server, and both peers connect, each link then reporting
// "READY". Candidates stay on 127.0.0.1.
#include "SandboxTestMain.h"
#include "calls/ChatCallConnection.h"
#include "calls/ChatCallKeyStorage.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "core/web/WSClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QtTest>

using Calls::ChatCallConnection;

class TestChatCallMesh : public QObject {
    Q_OBJECT
private slots:
    void pairConnects();
};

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

KORVAIN_SANDBOXED_TEST_MAIN(TestChatCallMesh)
#include "tst_chatcallmesh.moc"
