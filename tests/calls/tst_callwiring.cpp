// The one-to-one call director as the main window wires it: a call that rings through the
// connection ends when the connection is lost, since no "call_reject" can come any more.
#include "../mainwindow/MainWindowTestMain.h"
#include "FakeCallPeer.h"

#include "calls/CallsDirector.h"
#include "core/web/WSClient.h"
#include "ui/main/MainWindow.h"

#include <QJsonArray>
#include <QSignalSpy>

class TestCallWiring : public QObject {
    Q_OBJECT
private slots:
    void lostConnectionEndsTheCall_data();
    void lostConnectionEndsTheCall();
};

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
    int serial = 0;
    director->setPeerFactory([&serial](AudioInput *, QJsonObject *ice, QObject *parent) {
        return new FakeCallPeer(ice, ++serial, parent);
    });
    WSClient *client = WSClient::instance();
    emit client->setIceServers(QJsonObject{{"iceServers", QJsonArray()}});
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

KORVAIN_MAINWINDOW_TEST_MAIN(TestCallWiring)
#include "tst_callwiring.moc"
