#include "MainWindowTestMain.h"
#include "UpdateTestServer.h"
#include "app/Settings.h"
#include "core/web/WSClient.h"
#include "ui/main/AlertsWidget.h"
#include "ui/main/MainWindow.h"
#include "ui/main/UpdateAlertWidget.h"
#include "ui/main/Updater.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

// The update notice as the main window wires it: to the connection's "server_info" and to the
// alert bar.
class TestUpdateAlertWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void readyShowsTheAlertAndAcceptingHidesIt();
    void serverInfoStartsACheck_data();
    void serverInfoStartsACheck();

private:
    std::unique_ptr<QTemporaryDir> directory;
};

void TestUpdateAlertWindow::init()
{
    directory = std::make_unique<QTemporaryDir>();
    QVERIFY(directory->isValid());
    Updater::setProgramDirectory(directory->path());
    Updater::setQuitFunction([] {});
}

void TestUpdateAlertWindow::cleanup()
{
    Updater::setQuitFunction({});
    Updater::setProgramDirectory(QString());
    directory.reset();
}

void TestUpdateAlertWindow::readyShowsTheAlertAndAcceptingHidesIt()
{
    MainWindow window;
    window.show();
    AlertsWidget *bar = window.alertBar();
    auto *alert = bar->findChild<UpdateAlertWidget *>();
    QVERIFY(alert);
    QCOMPARE(alert->parent(), bar); // not on the stack before it is first shown
    QVERIFY(!bar->isVisible());
    // Off the stack it must not paint over whichever alert the bar shows.
    QVERIFY(!alert->isVisibleTo(bar));

    emit alert->readyToUpdate();
    QVERIFY(bar->isVisible());
    QVERIFY(alert->isVisible());
    QCOMPARE(bar->findChild<QStackedWidget *>()->currentWidget(), alert);

    alert->findChild<QPushButton *>()->click();
    QVERIFY(!bar->isVisible());
    QVERIFY(!alert->isVisible());

    // Still registered: the next staged update shows it again.
    emit alert->readyToUpdate();
    QVERIFY(bar->isVisible());
    QVERIFY(alert->isVisible());
}

void TestUpdateAlertWindow::serverInfoStartsACheck_data()
{
    QTest::addColumn<bool>("isUpdate");
    QTest::newRow("updates on") << true;
    QTest::newRow("updates off") << false;
}

void TestUpdateAlertWindow::serverInfoStartsACheck()
{
    QFETCH(bool, isUpdate);
    UpdateTestServer server(true);
    QVERIFY(server.listen());
    KorvainSettings::Settings::instance()->setIsUpdate(isUpdate);
    MainWindow window;
    auto *alert = window.alertBar()->findChild<UpdateAlertWidget *>();

    const QJsonObject serverInfo{{"command", "server_info"},
                                 {"config", QJsonObject{{"FILES_URL", server.filesUrl()}}}};
    const QString frame = QString::fromUtf8(QJsonDocument(serverInfo).toJson());
    WSClient::instance()->injectFrame(frame);
    if (!isUpdate) {
        QTest::qWait(300);
        QCOMPARE(server.requests().size(), 0);
        QVERIFY(!alert->updater());
        return;
    }
    // Long: the first TLS set-up reads the platform's CA store, slow under the sanitizers.
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 30000);
    QCOMPARE(server.requests()[0].query("target"), QString("mirwex_linux"));
    QCOMPARE(alert->updater()->interval(), 7200000);
    QVERIFY(alert->updater()->remainingTime() > 7100000);

    // Every "server_info" checks again at once.
    WSClient::instance()->injectFrame(frame);
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 30000);
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestUpdateAlertWindow)
#include "tst_updatealertwindow.moc"
