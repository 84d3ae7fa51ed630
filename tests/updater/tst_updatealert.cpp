/*
 * Drives an UpdateAlertWidget without a main window and checks its fixed texts, when it keeps or
 * replaces its Updater, and what its button does. A local UpdateTestServer records requests, so a
 * started check can be seen from outside. The program directory and quit function are static in
 * Updater and outlive a test function, so init() sets them for the fixture and cleanup() clears
 * them again.
 */
#include "LogCapture.h"
#include "SandboxTestMain.h"
#include "UpdateTestServer.h"
#include "app/ServerParameters.h"
#include "ui/main/UpdateAlertWidget.h"
#include "ui/main/Updater.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The update notice on its own: its texts, the updater it creates and re-creates, and its button.
class TestUpdateAlert : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fixedTexts();
    void defaultSourceIsTheServerParameters();
    void everyStartChecksAtOnce();
    void recreatedWhenTheSourceChanges_data();
    void recreatedWhenTheSourceChanges();
    void forwardsReadyAndInstalls();
    void buttonWithoutUpdater();

private:
    std::unique_ptr<QTemporaryDir> directory;
    // Raised by the quit function from init(), so a test sees that quitting was asked for while
    // the process goes on.
    int quits = 0;
};

void TestUpdateAlert::init()
{
    directory = std::make_unique<QTemporaryDir>();
    QVERIFY(directory->isValid());
    Updater::setProgramDirectory(directory->path());
    quits = 0;
    Updater::setQuitFunction([this] { ++quits; });
}

void TestUpdateAlert::cleanup()
{
    // The quit function holds `this` and Updater holds the folder's path, so both are cleared
    // before the folder is deleted.
    Updater::setQuitFunction({});
    Updater::setProgramDirectory(QString());
    directory.reset();
}

void TestUpdateAlert::fixedTexts()
{
    UpdateAlertWidget alert;
    auto *text = alert.findChild<QLabel *>("textLabel");
    auto *help = alert.findChild<QLabel *>("helpTextLabel");
    QVERIFY(text && help);
    QCOMPARE(text->text(), QString("Доступно обновление"));
    QCOMPARE(help->text(), QString("При перезапуске Korvain обновится автоматически"));
    alert.activate("some text");
    QCOMPARE(text->text(), QString("Доступно обновление"));
    QCOMPARE(help->text(), QString("При перезапуске Korvain обновится автоматически"));
    QCOMPARE(alert.findChild<QPushButton *>()->text(), QString("ОБНОВИТЬ"));
    // activate() alone makes no updater; that is left to startUpdater().
    QVERIFY(!alert.updater());
}

void TestUpdateAlert::defaultSourceIsTheServerParameters()
{
    // The parameters are a process-wide singleton and keep this address afterwards; the later
    // tests that start an updater set a source of their own.
    ServerParameters::instance()->fromJson({{"FILES_URL", "http://127.0.0.1:1/files"}});
    UpdateAlertWidget alert;
    alert.startUpdater();
    QVERIFY(alert.updater());
    QCOMPARE(alert.updater()->url(), QString("http://127.0.0.1:1/files"));
    QCOMPARE(alert.updater()->target(), QString("mirwex_linux"));
    QCOMPARE(alert.updater()->parent(), &alert);
}

void TestUpdateAlert::everyStartChecksAtOnce()
{
    UpdateTestServer server(true);
    QVERIFY(server.listen());
    UpdateAlertWidget alert;
    // The lambda refers to `server`, which is declared before `alert` and so outlives it.
    alert.setSource([&server] { return UpdateAlertWidget::Source{server.filesUrl(), "t1"}; });
    alert.startUpdater();
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 30000);
    QPointer<Updater> first = alert.updater();
    // 7200000 ms is two hours: the second request below cannot come from the timer, just from the
    // second startUpdater().
    QCOMPARE(first->interval(), 7200000);

    alert.startUpdater();
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, 30000);
    QCOMPARE(alert.updater(), first.data());
    QCOMPARE(server.requests()[1].query("target"), QString("t1"));
}

void TestUpdateAlert::recreatedWhenTheSourceChanges_data()
{
    QTest::addColumn<bool>("otherServer");
    QTest::addColumn<QString>("target");
    // One row changes the address and the other the target, so either half of the source alone
    // must lead to a new updater.
    QTest::newRow("files url") << true << "t1";
    QTest::newRow("target") << false << "t2";
}

void TestUpdateAlert::recreatedWhenTheSourceChanges()
{
    QFETCH(bool, otherServer);
    QFETCH(QString, target);
    UpdateTestServer first(false), second(false);
    QVERIFY(first.listen() && second.listen());
    UpdateAlertWidget::Source source{first.filesUrl(), "t1"};
    UpdateAlertWidget alert;
    // Returns the variable as it stands at the call, so assigning `source` below is enough to
    // change what the next startUpdater() sees.
    alert.setSource([&source] { return source; });
    alert.startUpdater();
    QTRY_COMPARE_WITH_TIMEOUT(first.requests().size(), 1, 30000);
    QPointer<Updater> old = alert.updater();

    source = {otherServer ? second.filesUrl() : first.filesUrl(), target};
    alert.startUpdater();
    QVERIFY(old.isNull()); // the replaced updater is gone, with its worker
    UpdateTestServer &now = otherServer ? second : first;
    // The second server sees its first request, hence 1; the first server has already answered the
    // old updater, hence 2.
    QTRY_COMPARE_WITH_TIMEOUT(now.requests().size(), otherServer ? 1 : 2, 30000);
    QCOMPARE(now.requests().last().query("target"), target);
    QCOMPARE(alert.updater()->url(), source.url);
    QCOMPARE(alert.updater()->target(), target);
}

void TestUpdateAlert::forwardsReadyAndInstalls()
{
    UpdateTestServer server(false);
    QVERIFY(server.listen());
    // The program directory is empty, so a.dll has no installed copy and must be downloaded before
    // the widget can report ready.
    server.addFile("t1", "a.dll", "new");
    UpdateAlertWidget alert;
    alert.setSource([&server] { return UpdateAlertWidget::Source{server.filesUrl(), "t1"}; });
    QSignalSpy ready(&alert, &UpdateAlertWidget::readyToUpdate);
    QSignalSpy accepted(&alert, &UpdateAlertWidget::updateAccepted);
    alert.startUpdater();
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, 30000);

    alert.findChild<QPushButton *>()->click();
    QCOMPARE(quits, 1);
    QCOMPARE(accepted.count(), 1);
    QVERIFY(alert.updater()->installRequested);
}

void TestUpdateAlert::buttonWithoutUpdater()
{
    UpdateAlertWidget alert;
    QSignalSpy accepted(&alert, &UpdateAlertWidget::updateAccepted);
    LogCapture log;
    alert.findChild<QPushButton *>()->click();
    // Without an updater a press logs one critical line and still emits updateAccepted, but must
    // not quit.
    QCOMPARE(log.criticalLines().size(), 1);
    QVERIFY(log.criticalLines().first().contains("void UpdateAlertWidget::installUpdate() false"));
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(quits, 0);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestUpdateAlert)
#include "tst_updatealert.moc"
