// What an administrator hands out works on other people's machines. Alice, in the
// administration section of this process, makes an account and an invitation code on the
// development server; real client processes on an X server of their own, driven with xdotool,
// log in with that account and the password she typed, and register a new account with her
// code on the registration pages, which she then finds in the invitation's unit.
#include "AdminSession.h"
#include "ClientHarness.h"
#include "SandboxTestMain.h"

#include "admin/AdministrationWidget.h"
#include "admin/UserWidget.h"
#include "app/Application.h"
#include "ou/OrganizationalUnit.h"
#include "ou/Storage.h"
#include "ou/User.h"

#include <QQuickItem>
#include <QtTest>

namespace {

const QString ErinName = QStringLiteral("Эрин Демо");
const QString FrankName = QStringLiteral("Frank Newman");

// The log-in page's "registration" button in a window of 800 × 880 at the screen's left edge.
const QPoint RegistrationButton(400, 655);

} // namespace

class TestAdminClients : public QObject, AdminSession {
    Q_OBJECT
    ClientHarness harness;
    ClientHarness::Client erin{QStringLiteral("erin"), QStringLiteral("Erin-pass-8")};
    ClientHarness::Client frank{QStringLiteral("frank"), QStringLiteral("Frank-pass-8")};
    QString code;
    int invitedUnit = 0;

    QQuickWidget *page() const { return host->findChild<UserWidget *>(); }
    QQuickWidget *list() const { return host->findChild<AdministrationWidget *>(); }
    void type(const QString &field, const QString &text) { typeInto(page(), field, text); }
    bool startAtLogInPage(ClientHarness::Client &client, int x);
    const logic::ou::User *userOf(const QString &login) const;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup() { harness.screenshotIfFailed(); }
    void aliceHandsOutAnAccountAndACode();
    void accountLogsInWithTheGivenPassword();
    void codeRegistersAnAccount();
    void registeredAccountLogsIn();
    void registeredAccountIsInTheInvitationsUnit();
};

// A client process with its window at x, on its log-in page once the server answered it. Its
// own log says so: other clients reconnect at times and ask the server too.
bool TestAdminClients::startAtLogInPage(ClientHarness::Client &client, int x)
{
    if (!harness.startClient(client) ||
        !harness.waitUntil([&] { return client.log().contains(QLatin1String("setIceServers")); },
                           240000))
        return false;
    QTest::qWait(3000);
    harness.xdotool({"windowmove", client.window, QString::number(x), "0", "windowsize",
                     client.window, "800", "880"});
    harness.xdotool({"windowfocus", "--sync", client.window});
    return true;
}

const logic::ou::User *TestAdminClients::userOf(const QString &login) const
{
    for (const logic::ou::User *user : section->director()->storage()->users()) {
        if (user->login().value() == login)
            return user;
    }
    return nullptr;
}

void TestAdminClients::initTestCase()
{
    if (!ClientHarness::available())
        QSKIP("needs Xvfb and xdotool (scripts/deps.sh installs them)");
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the development server's certificate is not trusted");
    Application::registerQmlTypes();
    QVERIFY(harness.start());
    QVERIFY(connectTo(harness.address));
    QVERIFY(logIn(QStringLiteral("alice"), QStringLiteral("alice-demo-1")));
}

void TestAdminClients::cleanupTestCase()
{
    endSession();
    harness.stop();
}

void TestAdminClients::aliceHandsOutAnAccountAndACode()
{
    invitedUnit = section->director()->firstUnit()->id();
    click(list(), item(list(), "addUserButton"));
    type("nameField", ErinName);
    type("loginField", erin.name);
    type("passwordField", erin.password);
    click(page(), item(page(), "saveButton"));
    // The dialog closes once the server has confirmed the account.
    QObject *closeTimer = page()->rootObject()->property("closeTimer").value<QObject *>();
    QTRY_VERIFY_WITH_TIMEOUT(closeTimer->property("running").toBool(), 20000);

    click(list(), item(list(), "inviteButton"));
    QObject *dialog = page()->rootObject()->findChild<QObject *>(QStringLiteral("inviteDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("visible").toBool());
    QQuickItem *shown = dialog->findChild<QQuickItem *>(QStringLiteral("inviteCode"));
    QVERIFY(shown);
    QTRY_VERIFY_WITH_TIMEOUT(!shown->property("text").toString().isEmpty(), 20000);
    code = shown->property("text").toString();
    QCOMPARE(sent(QStringLiteral("create_invite")).value(0).json.value("ou_id").toInt(),
             invitedUnit);
}

void TestAdminClients::accountLogsInWithTheGivenPassword()
{
    QVERIFY(!code.isEmpty());
    QVERIFY(startAtLogInPage(erin, 0));
    // Typed as a person would; true once the client shows its main page.
    QVERIFY(harness.logIn(erin, 0));
}

void TestAdminClients::codeRegistersAnAccount()
{
    QVERIFY(!code.isEmpty());
    QVERIFY(startAtLogInPage(frank, 800));
    const QPoint button = RegistrationButton + QPoint(800, 0);
    harness.click(button.x(), button.y());
    // The code page takes the keyboard when it shows: the code and Return check it.
    QTest::qWait(2000);
    harness.type(code);
    harness.key({"Return"});
    QVERIFY(harness.waitUntil(
        [&] { return harness.serverLog().contains(QLatin1String(": checkRegistrationCode")); }));
    // The form takes the keyboard at its name; the fields follow in tab order, the button last.
    QTest::qWait(2000);
    harness.type(FrankName);
    harness.key({"Tab"});
    harness.type(frank.name);
    harness.key({"Tab"});
    harness.type(frank.password);
    harness.key({"Tab"});
    harness.type(frank.password);
    harness.key({"Tab", "space"});
    QVERIFY(harness.waitUntil(
        [&] { return harness.serverLog().contains(QLatin1String(": registerUser")); }));
}

void TestAdminClients::registeredAccountLogsIn()
{
    QVERIFY(harness.serverLog().contains(QLatin1String(": registerUser")));
    // Registered, the client is back on its log-in page with the new login filled in: the
    // password is all the new account types there.
    QTest::qWait(2000);
    QVERIFY(harness.logIn(frank, 800, true));
}

void TestAdminClients::registeredAccountIsInTheInvitationsUnit()
{
    QSignalSpy loaded(section->director(), &logic::ou::Director::endResetData);
    section->setActive(false);
    section->setActive(true);
    QVERIFY(loaded.wait(20000));
    const logic::ou::User *registered = userOf(frank.name);
    QVERIFY(registered);
    QCOMPARE(registered->ownerUnit() ? registered->ownerUnit()->id() : -1, invitedUnit);
    QVERIFY(userOf(erin.name));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestAdminClients)
#include "tst_adminclients.moc"
