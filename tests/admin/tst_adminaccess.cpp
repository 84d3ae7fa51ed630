// Who reaches the administration section, in a real main window against the test server: an
// administrator sees it and opening it loads the organisation; anyone else never sees it, and
// no administration request leaves for them, whichever section they open.
#include "MainWindowTestMain.h"

#include "ServerSession.h"
#include "core/web/CommandManager.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/AppSectionInfo.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/MainWindow.h"

#include <QQmlListProperty>
#include <QtTest>

class TestAdminAccess : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void onlyAdministrators_data();
    void onlyAdministrators();

private:
    KorvainTestServer *server = nullptr;
};

void TestAdminAccess::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
}

void TestAdminAccess::init()
{
    server = ServerSession::start(this);
    QVERIFY(server);
}

void TestAdminAccess::cleanup()
{
    ServerSession::finish(server);
}

void TestAdminAccess::onlyAdministrators_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("admin");
    QTest::newRow("alice") << "alice"
                           << "alice-demo-1" << true;
    QTest::newRow("bob") << "bob"
                         << "bob-demo-1" << false;
}

void TestAdminAccess::onlyAdministrators()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, admin);
    MainWindow window;
    QVERIFY(ServerSession::logIn(window, login, password));
    DoubleWidget *area = window.applicationPage();
    AppSectionController *controller = area->sectionController();

    QVariantList ids;
    AppSectionInfo *adminInfo = nullptr;
    QQmlListProperty<AppSectionInfo> list = controller->list();
    for (int i = 0; i < list.count(&list); ++i) {
        AppSectionInfo *info = list.at(&list, i);
        if (info->id() == area->adminId())
            adminInfo = info;
        if (info->visible())
            ids << info->id();
    }
    QVERIFY(adminInfo);
    // The interface language of the window: the translated "Админ".
    QCOMPARE(adminInfo->title(), QObject::tr("Админ"));
    QCOMPARE(adminInfo->visible(), admin);
    QCOMPARE(ids.contains(area->adminId()), admin);

    // Every section the user can open, twice over. An opening while the list asked for before is
    // still on its way asks nothing more, so the second round waits for it.
    const QString getAllList = QStringLiteral("admin.getAllList");
    for (int round = 0; round < 2; ++round) {
        if (admin && round == 1)
            QTRY_COMPARE_WITH_TIMEOUT(server->frames(getAllList).size(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!commandManager->findPending(getAllList), 20000);
        for (const QVariant &id : qAsConst(ids)) {
            controller->setCurrent(id);
            QTest::qWait(50);
        }
    }
    QTest::qWait(500);
    int adminFrames = 0;
    for (const auto &frame : server->frames())
        adminFrames += frame.command.startsWith(QLatin1String("admin."));
    if (!admin) {
        QCOMPARE(adminFrames, 0);
        return;
    }
    // Each opening of the section asks for the whole organisation.
    QTRY_COMPARE_WITH_TIMEOUT(server->frames(getAllList).size(), 2, 20000);
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestAdminAccess)
#include "tst_adminaccess.moc"
