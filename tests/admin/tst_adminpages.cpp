// The administration pages driven through their QML with mouse and keys against the test
// server: the frames each step sends, the dialog's close after the server's answer, field
// errors, the own record, and the invitation dialog; and what an administrator hands out works
// in sessions of its own: the account she made logs in, her invitation code registers one.
#include "AdminSession.h"
#include "InterfaceLanguage.h"
#include "SandboxTestMain.h"
#include "ServerFixture.h"

#include "admin/AdminSection.h"
#include "admin/AdministrationWidget.h"
#include "admin/UserWidget.h"
#include "app/Application.h"
#include "core/web/NetworkGate.h"
#include "ou/Director.h"
#include "ou/Invite.h"
#include "ou/OrganizationalUnit.h"
#include "ou/Storage.h"
#include "ou/User.h"
#include "PageWiring.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QQuickItem>
#include <QStackedWidget>
#include <QTranslator>
#include <QtTest>

// Logs in as the administrator before each scenario, clicks and types into two QML widgets that
// sit side by side under host, and checks the result from three sides: the recorded frames, the
// QML properties and the server's own state. A click in the list decides what the page widget
// shows, and later steps read that page. The waits follow the flow of an answer: first the frame
// is sent, then a property or signal shows that the reply was handled. The session helpers share
// client, server, host, section and frames, so a test has to log in before it touches a widget,
// and log in again after closing a session.
class TestAdminPages : public QObject, AdminSession {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createsAUser_data();
    void createsAUser();
    void serverErrorKeepsTheDialogOpen();
    void fieldErrorsInTheFieldsOrder();
    void editsAUser_data();
    void editsAUser();
    void ownRecordCannotBeLocked();
    void invitationDialog();
    void handedOutAccountsLogIn();
    void searchFiltersTheList_data();
    void searchFiltersTheList();
    void pictures_data();
    void pictures();

private:
    // Looked up under host on every call and not kept in a member, because a test may close its
    // section and log in again. The result is null when host holds no such widget, and the callers
    // use it unchecked.
    QQuickWidget *page() const { return host->findChild<UserWidget *>(); }
    QQuickWidget *list() const { return host->findChild<AdministrationWidget *>(); }
    void type(const QString &field, const QString &text) { typeInto(page(), field, text); }
    QQuickItem *userRow(const QString &login) const;
    QObject *popup(const char *name) const;
    QImage picture(const QString &language, const QString &name);
    void closeSession();
    int logInOnPage(const QString &login, const QString &password);
};

void TestAdminPages::initTestCase()
{
    // A skip in initTestCase() skips the whole class, so no test goes on to fail at its log-in for
    // want of a trusted certificate.
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    // Done once for the process, ahead of the first QML the tests load, since the imports are
    // resolved at load time.
    Application::registerQmlTypes();
}

// QtTest runs this before each data row, not just each function. Both rows of createsAUser() make
// the login "erin", so they need a server that does not know her yet.
void TestAdminPages::init()
{
    QVERIFY(startServer(this));
}

// Runs after a test that left early on a failed check too, so the tests need no clean-up of their
// own on those paths.
void TestAdminPages::cleanup()
{
    endSession();
}

QQuickItem *TestAdminPages::userRow(const QString &login) const
{
    // List rows hang in the item tree only, not in the QObject tree.
    QList<QQuickItem *> items{list()->rootObject()};
    // Breadth first: items are taken from the front and their children put at the back, so the
    // match nearest the root wins.
    while (!items.isEmpty()) {
        QQuickItem *row = items.takeFirst();
        // An item without the property reads as an empty string, so pass a real login. The
        // visibility test matters to searchFiltersTheList(), which takes a row that is still in
        // the tree but hidden as gone.
        if (row->property("secondText").toString() == login && row->isVisible())
            return row;
        items << row->childItems();
    }
    return nullptr;
}

// Qt Quick Controls popups are QObjects and not QQuickItems, so they are searched for by object
// name in the QObject tree and returned as plain QObjects. Null when the current page has no such
// popup, for instance on HelpPage.qml.
QObject *TestAdminPages::popup(const char *name) const
{
    return page()->rootObject()->findChild<QObject *>(QLatin1String(name));
}

void TestAdminPages::createsAUser_data()
{
    QTest::addColumn<bool>("asAdmin");
    QTest::newRow("user") << false;
    QTest::newRow("administrator") << true;
}

void TestAdminPages::createsAUser()
{
    QFETCH(bool, asAdmin);
    QVERIFY(logIn("alice", "alice-demo-1"));
    // Read before saving; both the create frame and the administrator link have to name this unit.
    const int firstUnit = section->director()->firstUnit()->id();

    click(list(), item(list(), "addUserButton"));
    QCOMPARE(page()->source().toString(), QStringLiteral("qrc:/qml/UserDialog/Main.qml"));
    // Stops with the QML error text if the dialog did not load, before item() is asked for its
    // fields. value(0) yields a default error on an empty list, so building the message is fine in
    // the good case.
    QVERIFY2(page()->errors().isEmpty(), qPrintable(page()->errors().value(0).toString()));
    // Disabled only says that nothing has been entered. Enabled does not mean valid:
    // fieldErrorsInTheFieldsOrder() presses the button with the name and login empty.
    QVERIFY(!item(page(), "saveButton")->isEnabled());

    type("nameField", "Эрин Демо");
    type("loginField", "erin");
    type("emailField", "erin@example.org");
    type("passwordField", "Erin-pass-8");
    if (asAdmin)
        click(page(), item(page(), "adminBox"));
    QVERIFY(item(page(), "saveButton")->isEnabled());
    // Drops the frames of the log-in, so the counts below are those of this one press.
    frames.clear();
    click(page(), item(page(), "saveButton"));

    QTRY_COMPARE_WITH_TIMEOUT(sent("admin.CreateUser").size(), 1, 10000);
    const QJsonObject create = sent("admin.CreateUser").first().json;
    QCOMPARE(create.value("login").toString(), QStringLiteral("erin"));
    QCOMPARE(create.value("name").toString(), QStringLiteral("Эрин Демо"));
    QCOMPARE(create.value("email").toString(), QStringLiteral("erin@example.org"));
    // Checks that a password goes out, without tying the test to the form it is sent in.
    QCOMPARE(create.value("password").toString().isEmpty(), false);
    QCOMPARE(create.value("ou_id").toInt(), firstUnit);

    // The close waits for the server's answer, and then for its timer.
    QObject *closeTimer = page()->rootObject()->property("closeTimer").value<QObject *>();
    QTRY_VERIFY_WITH_TIMEOUT(closeTimer->property("running").toBool(), 10000);
    if (asAdmin) {
        // Administrator rights travel in a second frame after the create, so it gets a wait of its
        // own. The length of link_uids is checked, not the id in it.
        QTRY_COMPARE_WITH_TIMEOUT(sent("admin.BulkChangeUserToOrgUnitAsAdminLink").size(), 1,
                                  10000);
        const QJsonObject admin = sent("admin.BulkChangeUserToOrgUnitAsAdminLink").first().json;
        QCOMPARE(admin.value("ou_id").toInt(), firstUnit);
        QCOMPARE(admin.value("link_uids").toArray().size(), 1);
    } else {
        // Absence cannot be waited for, so a stray frame gets 200 ms to turn up before the check.
        QTest::qWait(200);
        QVERIFY(sent("admin.BulkChangeUserToOrgUnitAsAdminLink").isEmpty());
    }
    // A second press while closing sends nothing.
    const int before = frames.size();
    // Calls the QML function directly instead of clicking, so the refusal has to come from save()
    // itself and not from a disabled button.
    QMetaObject::invokeMethod(page()->rootObject(), "save");
    QCOMPARE(frames.size(), before);

    // Emits the timer's signal by hand, which runs the close at once instead of waiting out the
    // interval.
    QVERIFY(QMetaObject::invokeMethod(closeTimer, "triggered"));
    // HelpPage.qml is what the page shows with no record open, so its return is the sign that the
    // dialog closed.
    QTRY_COMPARE(page()->source().toString(), QStringLiteral("qrc:/qml/UserDialog/HelpPage.qml"));
    QTRY_VERIFY(userRow("erin"));
}

void TestAdminPages::serverErrorKeepsTheDialogOpen()
{
    QVERIFY(logIn("alice", "alice-demo-1"));
    click(list(), item(list(), "addUserButton"));
    type("nameField", "Кэрол Вторая");
    // Taken: the server refuses it.
    type("loginField", "carol");
    type("passwordField", "Bob-pass-88");
    click(page(), item(page(), "saveButton"));
    QObject *error = popup("errorPopup");
    QVERIFY(error);
    QTRY_VERIFY_WITH_TIMEOUT(error->property("visible").toBool(), 10000);
    // The server's code and its own text, which it words in English whatever the client's
    // language.
    QCOMPARE(error->property("message").toString(), QStringLiteral("100010: Login used"));
    // The frames were not cleared here, so this counts creates since the log-in: one attempt, and
    // no retry after the refusal.
    QCOMPARE(sent("admin.CreateUser").size(), 1);
    QObject *closeTimer = page()->rootObject()->property("closeTimer").value<QObject *>();
    // The visible popup shows that the answer has been handled, so the timer can be checked
    // without a further wait. createsAUser() expects the opposite after a success.
    QVERIFY(!closeTimer->property("running").toBool());
    QCOMPARE(page()->source().toString(), QStringLiteral("qrc:/qml/UserDialog/Main.qml"));
}

void TestAdminPages::fieldErrorsInTheFieldsOrder()
{
    QVERIFY(logIn("alice", "alice-demo-1"));
    click(list(), item(list(), "addUserButton"));
    type("emailField", "not-an-address");
    // Seven characters, one fewer than the eight the message below asks for.
    type("passwordField", "Abc1234");
    frames.clear();
    click(page(), item(page(), "saveButton"));

    QStringList shown;
    // Gathers one entry per field in a fixed order, with an empty string for a valid one, so a
    // single comparison covers which fields fail, with which text and in which place.
    for (const char *name : {"nameField", "loginField", "emailField", "passwordField"}) {
        QQuickItem *field = item(page(), name);
        shown << (field->property("isValid").toBool()
                      ? QString()
                      : field->findChild<QQuickItem *>("helpLine")->property("text").toString());
    }
    QCOMPARE(shown, (QStringList{"Имя не может быть пустым", "Логин не может быть пустым",
                                 "Несоотвествует email", "Ошибка пароля, должно быть 8 символов"}));
    QObject *error = popup("errorPopup");
    QTRY_VERIFY(error->property("visible").toBool());
    QCOMPARE(error->property("message").toString(),
             QStringLiteral("Некоторые поля заполнены некорректно"));
    // Only the "admin." commands are ruled out; other traffic on the connection may go on
    // meanwhile.
    for (const Frame &frame : frames)
        QVERIFY2(!frame.command.startsWith("admin."), qPrintable(frame.command));
}

void TestAdminPages::editsAUser_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("new password") << "Carol-new-9";
    // Left empty, the password stays as it is.
    QTest::newRow("password kept") << "";
}

void TestAdminPages::editsAUser()
{
    QFETCH(QString, password);
    QVERIFY(logIn("alice", "alice-demo-1"));
    click(list(), userRow("carol"));
    QCOMPARE(page()->source().toString(), QStringLiteral("qrc:/qml/UserDialog/Main.qml"));
    // The login is fixed once the account exists; only a new record lets it be typed.
    QVERIFY(!item(page(), "loginField")->isEnabled());
    QVERIFY(item(page(), "enableBox")->isEnabled());
    // The field already holds carol's name. The check below looks at the end of the sent name
    // only, so the test does not depend on the stored one.
    type("nameField", " Вторая");
    if (!password.isEmpty())
        type("passwordField", password);
    // One click toggles the box. The false expected below therefore relies on carol starting out
    // enabled.
    click(page(), item(page(), "enableBox"));
    frames.clear();
    click(page(), item(page(), "saveButton"));
    QTRY_COMPARE_WITH_TIMEOUT(sent("admin.ChangeUser").size(), 1, 10000);
    const QJsonObject change = sent("admin.ChangeUser").first().json;
    QCOMPARE(change.value("id").toInt(), 1003);
    QVERIFY(change.value("name").toString().endsWith(QStringLiteral(" Вторая")));
    QCOMPARE(change.value("is_enabled").toBool(), false);
    // The key itself must be missing when the field was left empty; a present but empty value
    // would not do. For the row "password kept", isEmpty() is true, so contains() must be false.
    QCOMPARE(change.contains("password"), !password.isEmpty());
    QObject *closeTimer = page()->rootObject()->property("closeTimer").value<QObject *>();
    QTRY_VERIFY_WITH_TIMEOUT(closeTimer->property("running").toBool(), 10000);
    QVERIFY(sent("admin.BulkChangeUserToOrgUnitAsAdminLink").isEmpty());
}

void TestAdminPages::ownRecordCannotBeLocked()
{
    QVERIFY(logIn("alice", "alice-demo-1"));
    click(list(), userRow("alice"));
    QCOMPARE(page()->source().toString(), QStringLiteral("qrc:/qml/UserDialog/Main.qml"));
    // alice is the one logged in, so her own record must not let her disable herself or drop her
    // own rights.
    QVERIFY(!item(page(), "enableBox")->isEnabled());
    QVERIFY(!item(page(), "adminBox")->isEnabled());
    // Someone else's are open to change.
    click(list(), userRow("bob"));
    QVERIFY(item(page(), "enableBox")->isEnabled());
    QVERIFY(item(page(), "adminBox")->isEnabled());
}

void TestAdminPages::invitationDialog()
{
    QVERIFY(logIn("alice", "alice-demo-1"));
    frames.clear();
    click(list(), item(list(), "inviteButton"));
    QTRY_COMPARE_WITH_TIMEOUT(sent("create_invite").size(), 1, 10000);
    QCOMPARE(sent("create_invite").first().json.value("ou_id").toInt(),
             section->director()->firstUnit()->id());
    QObject *dialog = popup("inviteDialog");
    QTRY_VERIFY(dialog->property("visible").toBool());
    // The dialog opens on the click, but the code comes with the server's answer, so the two are
    // waited for separately.
    QTRY_VERIFY_WITH_TIMEOUT(!section->director()->invite()->code().isEmpty(), 10000);
    const QString code = section->director()->invite()->code();
    QQuickItem *shown = dialog->findChild<QQuickItem *>("inviteCode");
    QVERIFY(shown);
    QCOMPARE(shown->property("text").toString(), code);

    // A known text goes in first, so a code left on the clipboard by an earlier run cannot pass
    // for a working copy button.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTRY_VERIFY(dialog->findChild<QQuickItem *>("copyButton")->isEnabled());
    // The opening transition ends before the buttons take clicks.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->property("opened").toBool(), 20000);
    click(page(), dialog->findChild<QQuickItem *>("copyButton"));
    QCOMPARE(QGuiApplication::clipboard()->text(), code);

    // A new code replaces the shown one, and the copy follows it.
    click(page(), dialog->findChild<QQuickItem *>("regenerateButton"));
    QTRY_COMPARE_WITH_TIMEOUT(sent("create_invite").size(), 2, 10000);
    // Both halves are needed: an empty code also differs from the first one, so the inequality
    // alone could end the wait before the new code is there.
    QTRY_VERIFY_WITH_TIMEOUT(!section->director()->invite()->code().isEmpty() &&
                                 section->director()->invite()->code() != code,
                             10000);
    const QString second = section->director()->invite()->code();
    QCOMPARE(shown->property("text").toString(), second);
    click(page(), dialog->findChild<QQuickItem *>("copyButton"));
    QCOMPARE(QGuiApplication::clipboard()->text(), second);

    QQuickItem *email = dialog->findChild<QQuickItem *>("inviteEmail");
    QQuickItem *send = dialog->findChild<QQuickItem *>("sendButton");
    QVERIFY(!send->isEnabled());
    // typeText() is given no field, so this click puts the focus where the keys should go.
    click(page(), email->findChild<QQuickItem *>("input"));
    typeText(page(), "New.Member@Example.ORG");
    QVERIFY(send->isEnabled());
    frames.clear();
    click(page(), send);
    QTRY_COMPARE_WITH_TIMEOUT(sent("send_invite").size(), 1, 10000);
    const QJsonObject mail = sent("send_invite").first().json;
    QCOMPARE(mail.value("email").toString(), QStringLiteral("new.member@example.org"));
    // The mail has to carry the regenerated code, not the one the dialog opened with.
    QCOMPARE(mail.value("code").toString(), second);
}

// Ends the administrator's session as the application does on log-out, then connects anew.
void TestAdminPages::closeSession()
{
    // Takes the section down before the client is reset. Whatever a test needs from it later, such
    // as a unit's id or the code, must be copied out beforehand, as handedOutAccountsLogIn() does.
    closeSection();
    ServerFixture::reset(client);
    QVERIFY(ServerFixture::connectAndGreet(client, server));
}

// Logs in on the log-in page; the user id the server gave the session, 0 when refused.
int TestAdminPages::logInOnPage(const QString &login, const QString &password)
{
    Wnd_Auth page;
    wireRequests(page);
    // Both spies stand before the click, so an answer cannot slip by unseen. The page is a local
    // and goes at return, so each attempt starts with a fresh one.
    QSignalSpy received(client, &WSClient::contactListReceived);
    QSignalSpy refused(client, &WSClient::authError);
    page.findChild<QLineEdit *>("loginEdit")->setText(login);
    page.findChild<QLineEdit *>("passwdEdit")->setText(password);
    page.findChild<QPushButton *>("entranceButton")->click();
    // A first log-in makes the account's key pair: slow under the sanitizers.
    if (!QTest::qWaitFor([&] { return received.count() + refused.count() > 0; }, 120000) ||
        refused.count() > 0)
        return 0;
    // Read only after the contact list has arrived, the sign used here that the log-in went
    // through.
    return ServerParameters::instance()->myUserId();
}

void TestAdminPages::handedOutAccountsLogIn()
{
    QVERIFY(logIn("alice", "alice-demo-1"));
    // Kept as a number, because the section it comes from is closed long before the last line
    // compares it.
    const int unit = section->director()->firstUnit()->id();
    click(list(), item(list(), "addUserButton"));
    type("nameField", "Эрин Демо");
    type("loginField", "erin");
    type("passwordField", "Erin-pass-8");
    click(page(), item(page(), "saveButton"));
    QObject *closeTimer = page()->rootObject()->property("closeTimer").value<QObject *>();
    QTRY_VERIFY_WITH_TIMEOUT(closeTimer->property("running").toBool(), 10000);

    // The code as the invitation dialog shows it.
    click(list(), item(list(), "inviteButton"));
    QObject *dialog = popup("inviteDialog");
    QTRY_VERIFY(dialog->property("visible").toBool());
    QQuickItem *shown = dialog->findChild<QQuickItem *>("inviteCode");
    QVERIFY(shown);
    QTRY_VERIFY_WITH_TIMEOUT(!shown->property("text").toString().isEmpty(), 10000);
    const QString code = shown->property("text").toString();
    closeSession();

    // The new account, with the password the administrator typed; a wrong one is refused.
    QCOMPARE(logInOnPage("erin", "Erin-pass-9"), 0);
    closeSession();
    const TestServerState::Account *erin = server->state().findAccount("erin");
    QVERIFY(erin);
    // Compares the id the client took on with the one in the server's own account table, so being
    // logged in as somebody else would show.
    QCOMPARE(logInOnPage("erin", "Erin-pass-8"), erin->id);
    closeSession();

    // The invitation code on the registration pages, as the main window wires them.
    Wnd_RegistrationCode codePage;
    Wnd_Registration form;
    wireRequests(codePage);
    wireRequests(form);
    // The two pages know nothing of each other: the client's signal carries the acceptance from
    // the code page to the form. The connections must stand before the code is sent, or the form
    // would miss it.
    connect(client, &WSClient::registrationCodeAccepted, &form,
            &Wnd_Registration::onRegistrationCodeAccepted);
    connect(client, &WSClient::registrationFailed, &form, &Wnd_Registration::onRegistrationFailed);
    QSignalSpy accepted(client, &WSClient::registrationCodeAccepted);
    QSignalSpy registered(client, &WSClient::registrationSuccess);
    QSignalSpy failed(client, &WSClient::registrationFailed);
    codePage.findChild<QLineEdit *>("codeEdit")->setText(code);
    codePage.findChild<QPushButton *>("next")->click();
    QVERIFY(accepted.wait(10000));
    form.findChild<QLineEdit *>("name")->setText(QStringLiteral("Фрэнк Новый"));
    form.findChild<QLineEdit *>("login")->setText(QStringLiteral("frank"));
    form.findChild<QLineEdit *>("pwd")->setText(QStringLiteral("Frank-pass-8"));
    form.findChild<QLineEdit *>("pwdConfirm")->setText(QStringLiteral("Frank-pass-8"));
    form.findChild<QPushButton *>("regBtn")->click();
    // Waits for either outcome, so a refused registration fails at once, with the server's reasons
    // in the next line's message.
    QVERIFY(QTest::qWaitFor([&] { return registered.count() + failed.count() > 0; }, 10000));
    // The first argument of the first signal is the list of reasons. With no signal, value(0)
    // gives empty defaults, so the message can be built in either case.
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toStringList().join(',')));
    closeSession();

    // The code is used up; the account logs in and is the administrator's, in the unit the
    // invitation was for.
    QVERIFY(!server->state().registrationCodes.contains(code));
    const TestServerState::Account *frank = server->state().findAccount("frank");
    QVERIFY(frank);
    QCOMPARE(logInOnPage("frank", "Frank-pass-8"), frank->id);
    closeSession();
    QVERIFY(logIn("alice", "alice-demo-1"));
    // This section was made by the new log-in, so finding frank here shows that the server handed
    // him to the administrator, not that an old list still held him.
    const logic::ou::User *joined = section->director()->storage()->findUser(frank->id);
    QVERIFY(joined);
    // A user without a unit counts as -1, which fails as a readable mismatch instead of a null
    // dereference.
    QCOMPARE(joined->ownerUnit() ? joined->ownerUnit()->id() : -1, unit);
}

void TestAdminPages::searchFiltersTheList_data()
{
    QTest::addColumn<QString>("typed");
    // Expected logins stand in the order the test asks for them, alice to dave, whatever order the
    // list shows. "dEMO" is part of none of the four logins, so that row can only match on other
    // text, and regardless of case.
    QTest::addColumn<QStringList>("logins");
    QTest::newRow("by name") << "Carol" << QStringList{"carol"};
    QTest::newRow("any case") << "dEMO" << QStringList{"alice", "bob", "carol", "dave"};
    QTest::newRow("nobody") << "zzz" << QStringList{};
}

void TestAdminPages::searchFiltersTheList()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, logins);
    QVERIFY(logIn("alice", "alice-demo-1"));
    QQuickItem *search = item(list(), "userSearch")->findChild<QQuickItem *>("searchInput");
    click(list(), search);
    typeText(list(), typed);
    // Makes sure the keys reached the search box, so a wrong result below points at the filter and
    // not at lost typing.
    QCOMPARE(search->property("text").toString(), typed);
    auto shown = [this] {
        QStringList logins;
        for (const QString &login : {"alice", "bob", "carol", "dave"}) {
            if (userRow(login))
                logins << login;
        }
        return logins;
    };
    // Rows the filter drops leave at the next turn of the event loop.
    QTRY_COMPARE(shown(), logins);
}

QImage TestAdminPages::picture(const QString &language, const QString &name)
{
    // The opening transitions end before the picture is taken: the same picture over three
    // looks in a row, each after the animations' timer has run. (After a fixed time, a busy
    // machine could take it half way.)
    QImage shown = host->grab().toImage();
    // A changed picture sets the count back to 0: if only the second look differs, the count runs
    // 1, 0, 1, 2, 3 and the loop ends after five looks. The cap of 1000 looks, at least 20
    // seconds, keeps an endless animation from hanging the test; the last picture is then used as
    // it is.
    for (int same = 0, looks = 0; same < 3 && looks < 1000; ++looks) {
        QTest::qWait(20);
        const QImage again = host->grab().toImage();
        same = again == shown ? same + 1 : 0;
        shown = again;
    }
    // The language and name keep the rows from overwriting each other, for example
    // admin-en-list.png and admin-ru-list.png.
    const QString path = QString::fromLocal8Bit(qgetenv("KORVAIN_TEST_BINARY_DIR")) +
                         QStringLiteral("/admin-%1-%2.png").arg(language, name);
    // The QVERIFY macro contains a bare return, which does not compile in a function with a
    // result, so the function behind it is called directly. A failed save is recorded and the
    // picture still returned.
    QTest::qVerify(shown.save(path), "shown.save(path)", "", __FILE__, __LINE__);
    return shown;
}

void TestAdminPages::pictures_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("ru") << QStringLiteral("ru");
}

// For a look at each screen in both languages.
void TestAdminPages::pictures()
{
    QFETCH(QString, language);
    // Set up before the log-in so that the widgets are built with the language in place, and held
    // in a local so that it lasts to the end of the test.
    const InterfaceLanguage translation(language);
    QVERIFY(translation.isLoaded());

    QVERIFY(logIn("alice", "alice-demo-1"));
    picture(language, "list");
    click(list(), item(list(), "addUserButton"));
    const QImage blank = picture(language, "new-user");
    // carol is taken, which brings up the error popup further down. The password is typed last, so
    // its field still has the focus when the next picture is taken.
    type("loginField", "carol");
    type("nameField", "Carol Second");
    type("passwordField", "Bob-pass-88");
    // A good password, still in the field: its help stays under it, drawn where the blank form
    // showed nothing.
    const QImage typed = picture(language, "password-typed");
    QQuickItem *help = item(page(), "passwordField")->findChild<QQuickItem *>("helpLine");
    QVERIFY(help);
    QVERIFY(!help->property("text").toString().isEmpty());
    // Goes from the help line's own coordinates to its scene, out to whole pixels, then by the
    // page's offset into host, because the pictures are of host. pixel() counts device pixels, so
    // this fits a scale factor of 1.
    const QRect area = help->mapRectToScene(QRectF(0, 0, help->width(), help->height()))
                           .toAlignedRect()
                           .translated(page()->mapTo(host, QPoint(0, 0)));
    int drawn = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            drawn += typed.pixel(x, y) != blank.pixel(x, y);
    // More than a twentieth of the area must have changed, so a few stray pixels do not count as
    // text. For a line of 200 by 16, that is over 160 of 3200 pixels.
    QVERIFY2(drawn > area.width() * area.height() / 20, qPrintable(QString::number(drawn)));
    click(page(), item(page(), "saveButton"));
    QTRY_VERIFY_WITH_TIMEOUT(popup("errorPopup")->property("visible").toBool(), 10000);
    picture(language, "error");
    // The error popup is still open, but it belongs to the page's widget; the list is a widget of
    // its own and takes the click.
    click(list(), userRow("carol"));
    picture(language, "existing-user");
    click(list(), item(list(), "inviteButton"));
    // Waits for the code, so the picture shows the filled dialog and not the moment before the
    // answer.
    QTRY_VERIFY_WITH_TIMEOUT(!section->director()->invite()->code().isEmpty(), 10000);
    picture(language, "invitation");
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a source file
// and not in a header.
KORVAIN_SANDBOXED_TEST_MAIN(TestAdminPages)
#include "tst_adminpages.moc"
