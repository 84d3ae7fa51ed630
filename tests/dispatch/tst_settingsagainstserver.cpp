// The settings pages of a logged-in main window against the test server: every action that asks
// the server something shows the server's answer on its page, accepted and refused, and what it
// changed is still there on a second look (a new log-in, another account, the page opened
// again). Then "Mark as read" in the contact panel, whose answer is the counter it clears.
#include "MainWindowTestMain.h"

#include "ServerSession.h"
#include "app/ServerParameters.h"
#include "contacts/CLWv2Roles.h"
#include "contacts/ContactListWidgetV2.h"
#include "ui/main/AccountWidget.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/MainWindow.h"
#include "ui/main/SecurityWidget.h"
#include "ui/main/SessionRowDelegate.h"
#include "ui/main/SessionView.h"
#include "ui/main/SettingsWidget.h"
#include "ui/main/Wnd_Auth.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/QZDWidgetInfoDialog.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSysInfo>

#include <functional>

namespace {

const QString Alice = QStringLiteral("alice");
const QString AlicePassword = QStringLiteral("alice-demo-1");
// The other sessions the demo account has.
const QString PhoneSession = QStringLiteral("7c2e91d4b05a4f3e9d81a6c3f20b5e77");
const QString Phone = QStringLiteral("Android 14 (Pixel 7) / 198.51.100.23");
const QString Laptop = QStringLiteral("Desktop (alice-laptop) / 203.0.113.75");

// The interface is the English one: expected texts are the Russian sources, translated.
QString translated(const char *context, const char *source)
{
    return QCoreApplication::translate(context, source);
}

template <class T> T *named(QWidget *parent, const char *name)
{
    T *found = parent ? parent->findChild<T *>(QLatin1String(name)) : nullptr;
    Q_ASSERT(found);
    return found;
}

void type(QWidget *page, const char *name, const QString &text)
{
    named<QLineEdit>(page, name)->setText(text);
}

void click(QWidget *page, const char *name)
{
    named<QPushButton>(page, name)->click();
}

bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 20000);
}

// The logged-in window, its server and every dialog its pages opened, described.
struct Session {
    Session(MainWindow &window, KorvainTestServer &server)
        : window(window)
        , server(server)
    {
    }

    MainWindow &window;
    KorvainTestServer &server;
    QStringList dialogs;
    // What the user types into the invitation dialog.
    QString inviteAddress;
    // The registration code of the last invitation "mailed".
    QString invitationCode;
    // The last search code shown, and the line saying until when it works.
    QString searchCode;
    QString searchCodeExpiry;

    DoubleWidget *area() const { return window.applicationPage(); }
    AccountWidget *account() const { return area()->findChild<AccountWidget *>(); }
    SecurityWidget *security() const { return area()->findChild<SecurityWidget *>(); }

    // The settings section in front, showing the account page or the security page.
    void openSettings(bool securityPage = false)
    {
        area()->sectionController()->setCurrent(area()->settingsId());
        SettingsWidget *menu = area()->findChild<SettingsWidget *>();
        click(menu, securityPage ? "security" : "account");
    }

    // True once the application area is back after a log-out from the account page and a
    // log-in; false when the log-in is refused (the log-in page then shows why).
    bool logInAgain(const QString &login, const QString &password)
    {
        openSettings();
        click(account(), "exitBtn");
        // Typed at once, the log-in would race the log-out's clean-up of the account's keys.
        if (!waitFor([this] {
                return window.currentPage() == window.authorisationPage() &&
                       ServerParameters::instance()->privateKey().isEmpty();
            }))
            return false;
        return logIn(login, password);
    }
    bool logIn(const QString &login, const QString &password)
    {
        QSignalSpy refused(WSClient::instance(), &WSClient::authError);
        emit window.authorisationPage()->loginData(login, password);
        return waitFor([&] {
                   return refused.count() > 0 || (window.sessionState() == 1 && area() &&
                                                  window.currentPage() == window.applicationPage());
               }) &&
               refused.isEmpty();
    }
    QString logInError() const
    {
        return named<QLabel>(window.authorisationPage(), "errLabel")->text();
    }
};

using Step = std::function<void(Session &)>;
using Look = std::function<QString(Session &)>;

// What the account page's result line shows, red when it reports a refusal.
QString accountResult(Session &session)
{
    auto *msg = named<QLabel>(session.account(), "msg");
    if (msg->isHidden())
        return QString();
    return msg->text() + (msg->styleSheet().contains(QLatin1String("red"))
                              ? QStringLiteral(" (red)")
                              : QString());
}

QString duressResult(Session &session)
{
    auto *status = named<QLabel>(session.security(), "statusBlockPass");
    if (status->isHidden())
        return QString();
    return status->text() + (status->styleSheet().contains(QLatin1String("red"))
                                 ? QStringLiteral(" (red)")
                                 : QString());
}

QString sessionLine(SessionView *view)
{
    return named<QLabel>(view, "deviceOs")->text() + QStringLiteral(" / ") +
           named<QLabel>(view, "ip")->text();
}

// A row of the list shows its session as a view of it does.
QString sessionLine(const QListWidgetItem *row)
{
    SessionView view(nullptr, row->data(SessionRowDelegate::RecordRole).value<SessionRecord>());
    return sessionLine(&view);
}

// The security page's session block: this device, then the other sessions.
QString sessionsShown(Session &session)
{
    QStringList others;
    auto *list = named<QListWidget>(session.security(), "listSesson");
    for (int i = 0; i < list->count(); ++i)
        others << sessionLine(list->item(i));
    return QStringLiteral("this: %1; others: %2")
        .arg(sessionLine(named<SessionView>(session.security(), "currentSession")),
             others.join(QStringLiteral(", ")));
}

// sessionsShown for this client's own session (the device its handshake names) and others.
QString sessionsList(const QStringList &others)
{
    return QStringLiteral("this: Desktop (%1) / 127.0.0.1; others: %2")
        .arg(QSysInfo::machineHostName(), others.join(QStringLiteral(", ")));
}

// Opens the security page and waits for the server's list of the other sessions.
void showSessions(Session &session)
{
    session.openSettings(true);
    QVERIFY(waitFor([&] { return sessionsShown(session) == sessionsList({Phone, Laptop}); }));
}

// Ends the session of a row through the row's menu, as a right click does.
void endSessionOfRow(Session &session, int row)
{
    auto *list = named<QListWidget>(session.security(), "listSesson");
    list->setCurrentRow(row);
    ModalHooks::setMenuAnswerer(
        [](QMenu &menu, const QPoint &) { return menu.actions().value(0); });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(300, 200));
    QApplication::sendEvent(list->viewport(), &event);
    ModalHooks::setMenuAnswerer(nullptr);
}

QString changePassword(Session &session, const QString &old, const QString &fresh)
{
    session.openSettings();
    type(session.account(), "oldPassEdit", old);
    type(session.account(), "newPassEdit", fresh);
    type(session.account(), "confirmPassEdit", fresh);
    click(session.account(), "saveBtn");
    waitFor([&] { return !accountResult(session).isEmpty(); });
    return accountResult(session);
}

void renameAccount(Session &session)
{
    session.openSettings();
    type(session.account(), "nameEdit", QStringLiteral("Alice Liddell"));
    click(session.account(), "saveBtn");
}

void setDuress(Session &session, const QString &current, const QString &duress)
{
    session.openSettings(true);
    type(session.security(), "passEdit", current);
    type(session.security(), "blockPassEdit", duress);
    type(session.security(), "confirmBlockPassEdit", duress);
    click(session.security(), "saveBlockPass");
}

// The names of the users the contact panel's search finds in the directory for the text.
QString searchFinds(Session &session, const QString &text)
{
    ContactListWidgetV2 *panel = session.area()->contactPanel();
    panel->findChild<QLineEdit *>(QStringLiteral("search_line_edit"))->setText(text);
    QAbstractItemModel *model = panel->findChild<QListView *>()->model();
    QStringList rows;
    waitFor([&] {
        rows.clear();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(CLWv2Role::Kind).toInt() == CLWv2RowKind::FoundUser)
                rows << index.data().toString();
        }
        return !rows.isEmpty();
    });
    return rows.join(QStringLiteral(", "));
}

QString dialogsShown(Session &session)
{
    return session.dialogs.join(QStringLiteral(" | "));
}

void endFirstSession(Session &session)
{
    showSessions(session);
    endSessionOfRow(session, 0);
}

void endOtherSessions(Session &session)
{
    showSessions(session);
    click(session.security(), "clearSession");
}

// The page still lists a session that another device has just ended.
void endSessionEndedElsewhere(Session &session)
{
    showSessions(session);
    session.server.state().removeSession(1001, PhoneSession);
    endSessionOfRow(session, 0);
    waitFor([&] { return !session.dialogs.isEmpty(); });
}

// The security page opened again, once the server's list has arrived.
QString sessionsReloaded(Session &session)
{
    session.openSettings();
    session.openSettings(true);
    waitFor([&] {
        return !named<SessionView>(session.security(), "currentSession")
                    ->session()
                    .sessionId.isEmpty();
    });
    return sessionsShown(session);
}

QString sessionsAfterNewLogIn(Session &session)
{
    if (!session.logInAgain(Alice, AlicePassword))
        return QStringLiteral("log-in refused");
    return sessionsReloaded(session);
}

// The list is the server's: a session ended on another device is gone from it.
QString sessionsAfterEndedElsewhere(Session &session)
{
    session.server.state().removeSession(1001, PhoneSession);
    return sessionsReloaded(session);
}

// A new log-in reads the account from the server's contact list.
QString nameAfterNewLogIn(Session &session)
{
    if (!session.logInAgain(Alice, AlicePassword))
        return QStringLiteral("log-in refused");
    session.openSettings();
    return named<QLineEdit>(session.account(), "nameEdit")->text();
}

void createSearchCode(Session &session)
{
    session.openSettings();
    click(session.account(), "userSearchCode");
    waitFor([&] { return session.dialogs.size() == 2; });
}

// The code differs from run to run; it works for a day.
QString searchCodeShown(Session &session)
{
    const QDateTime inADay = QDateTime::currentDateTime().addDays(1);
    bool aDay = false;
    for (int minutes = -2; minutes <= 0; ++minutes) {
        aDay =
            aDay || session.searchCodeExpiry.endsWith(
                        inADay.addSecs(60 * minutes).toString(QStringLiteral("dd.MM.yyyy h:mm")));
    }
    return QStringLiteral("%1 characters, for a day: %2 | %3")
        .arg(session.searchCode.size())
        .arg(aDay ? QStringLiteral("yes") : session.searchCodeExpiry, dialogsShown(session));
}

// Another user who searches for the code finds its owner.
QString searchCodeFinds(Session &session)
{
    const QString code = session.searchCode;
    if (!session.logInAgain(QStringLiteral("dave"), QStringLiteral("dave-demo-1")))
        return QStringLiteral("log-in refused");
    return searchFinds(session, code);
}

Step invite(const QString &address)
{
    return [address](Session &session) {
        session.inviteAddress = address;
        session.openSettings();
        click(session.account(), "inviteNewTeam");
    };
}

// The letter's code opens the registration.
QString invitationCodeWorks(Session &session)
{
    QSignalSpy accepted(WSClient::instance(), &WSClient::registrationCodeAccepted);
    WSClient::instance()->checkRegistrationCode(session.invitationCode);
    return accepted.wait(10000) ? QStringLiteral("registration code accepted")
                                : QStringLiteral("registration code refused");
}

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Look)

class TestSettingsAgainstServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageActions_data();
    void pageActions();
    void markAsRead_data();
    void markAsRead();

private:
    KorvainTestServer *server = nullptr;
};

void TestSettingsAgainstServer::initTestCase()
{
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
}

void TestSettingsAgainstServer::init()
{
    server = ServerSession::start(this);
    QVERIFY(server);
}

void TestSettingsAgainstServer::cleanup()
{
    ModalHooks::setDialogAnswerer(nullptr);
    ModalHooks::setMenuAnswerer(nullptr);
    ServerSession::finish(server);
}

void TestSettingsAgainstServer::pageActions_data()
{
    QTest::addColumn<Step>("act");
    QTest::addColumn<Look>("shown");
    QTest::addColumn<QString>("result");
    QTest::addColumn<Look>("secondLook");
    QTest::addColumn<QString>("later");

    const char *account = "AccountWidget";
    const char *security = "SecurityWidget";
    const QString saved = translated(account, "Настройки сохранены");

    QTest::newRow("profile name") << Step(renameAccount) << Look(accountResult) << saved
                                  << Look(nameAfterNewLogIn) << QStringLiteral("Alice Liddell");

    QTest::newRow("password")
        << Step([](Session &s) { changePassword(s, AlicePassword, "Wonderland-42"); })
        << Look(accountResult) << saved << Look([](Session &s) {
               // The old password no longer logs in; the new one does, and the private key,
               // stored anew under it, opens the contact list.
               const bool oldAccepted = s.logInAgain(Alice, AlicePassword);
               const QString refusal = s.logInError();
               const bool freshAccepted = s.logIn(Alice, QStringLiteral("Wonderland-42"));
               return QStringLiteral("old: %1, new: %2")
                   .arg(oldAccepted ? QStringLiteral("logs in") : refusal,
                        freshAccepted ? QStringLiteral("logs in") : s.logInError());
           })
        << QStringLiteral("old: %1, new: logs in")
               .arg(translated("WSClient", "Неправильный логин или пароль"));

    QTest::newRow("password, wrong old one")
        << Step([](Session &s) { changePassword(s, "not-the-password", "Wonderland-42"); })
        << Look(accountResult)
        << translated(account, "Неправильный пароль текущего пользователя") + " (red)"
        << Look([](Session &s) {
               return s.logInAgain(Alice, AlicePassword) ? QStringLiteral("old one logs in")
                                                         : s.logInError();
           })
        << QStringLiteral("old one logs in");

    QTest::newRow("duress password")
        << Step([](Session &s) { setDuress(s, AlicePassword, "Under-duress-7"); })
        << Look(duressResult) << translated(security, "Пароль под принуждением успешно изменен")
        << Look([](Session &s) {
               // The server knows it: the account password may not become the same.
               return changePassword(s, AlicePassword, "Under-duress-7");
           })
        << translated(account, "Пароль под принуждением должен отличаться от пароля аккаунта") +
               " (red)";

    QTest::newRow("duress password, wrong current one")
        << Step([](Session &s) { setDuress(s, "not-the-password", "Under-duress-7"); })
        << Look(duressResult) << translated(security, "Неверный текущий пароль") + " (red)"
        << Look([](Session &s) { return changePassword(s, AlicePassword, "Under-duress-7"); })
        << saved;

    QTest::newRow("search code") << Step(createSearchCode) << Look(searchCodeShown)
                                 << QStringLiteral(
                                        "10 characters, for a day: yes | code | info: %1")
                                        .arg(translated(account, "Код скопирован в буфер обмена"))
                                 << Look(searchCodeFinds) << QStringLiteral("Alice Demo");

    QTest::newRow("invitation") << invite(QStringLiteral("new.team@example.org"))
                                << Look(dialogsShown)
                                << QStringLiteral("invite new.team@example.org | info: ") +
                                       translated(account, "Приглашение успешно отправлено")
                                << Look(invitationCodeWorks)
                                << QStringLiteral("registration code accepted");

    QTest::newRow("invitation to an address in use")
        << invite(QStringLiteral("bob@example.org")) << Look(dialogsShown)
        << QStringLiteral("invite bob@example.org | warning: %1: %2")
               .arg(translated(account, "Ошибка"),
                    translated(account, "Не удалось отправить приглашение"))
        << Look([](Session &s) { return s.invitationCode; }) << QString();

    QTest::newRow("session list") << Step(showSessions) << Look(sessionsShown)
                                  << sessionsList({Phone, Laptop})
                                  << Look(sessionsAfterEndedElsewhere) << sessionsList({Laptop});

    QTest::newRow("end a session")
        << Step(endFirstSession) << Look(sessionsShown) << sessionsList({Laptop})
        << Look(sessionsAfterNewLogIn) << sessionsList({Laptop});

    QTest::newRow("end all other sessions")
        << Step(endOtherSessions) << Look(sessionsShown) << sessionsList({})
        << Look(sessionsReloaded) << sessionsList({});

    QTest::newRow("end a session ended elsewhere meanwhile")
        << Step(endSessionEndedElsewhere) << Look(dialogsShown)
        << QStringLiteral("warning: %1: %2")
               .arg(translated(security, "Ошибка деактивации сессии"),
                    translated(security, "Код ошибки: %1").arg(11003))
        << Look(sessionsReloaded) << sessionsList({Laptop});
}

void TestSettingsAgainstServer::pageActions()
{
    QFETCH(Step, act);
    QFETCH(Look, shown);
    QFETCH(QString, result);
    QFETCH(Look, secondLook);
    QFETCH(QString, later);

    MainWindow window;
    QVERIFY(ServerSession::logIn(window, Alice, AlicePassword));
    Session session(window, *server);
    QObject scope;
    connect(server, &KorvainTestServer::invitationIssued, &scope,
            [&session](const QString &, const QString &code) { session.invitationCode = code; });
    // In place of the user: the search code is copied, an invitation goes to the address the
    // row gives, boxes are closed.
    ModalHooks::setDialogAnswerer([&session](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            session.dialogs
                << QStringLiteral("warning: %1: %2").arg(box->windowTitle(), box->text());
        } else if (qobject_cast<QZDWidgetInfoDialog *>(&dialog)) {
            session.dialogs << QStringLiteral("info: ") + named<QLabel>(&dialog, "title")->text();
        } else if (auto *code = dialog.findChild<QLineEdit *>(QStringLiteral("code"))) {
            session.dialogs << QStringLiteral("code");
            session.searchCode = code->text();
            session.searchCodeExpiry = named<QLabel>(&dialog, "timeToLife")->text();
            click(&dialog, "copy");
            return int(QDialog::Accepted);
        } else if (dialog.findChild<QLineEdit *>(QStringLiteral("email"))) {
            session.dialogs << QStringLiteral("invite ") + session.inviteAddress;
            type(&dialog, "email", session.inviteAddress);
            click(&dialog, "send");
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });

    act(session);
    QTRY_COMPARE_WITH_TIMEOUT(shown(session), result, 20000);
    QCOMPARE(secondLook(session), later);
}

void TestSettingsAgainstServer::markAsRead_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("search"); // the menu is opened on its search page
    QTest::addColumn<int>("page");       // where the row shows its counter
    QTest::addColumn<int>("unread");

    // The chats page lists only dialogs with messages: a dialog is marked on the search page
    // and shows its counter among the contacts.
    QTest::newRow("dialog") << int(CLWv2RowKind::Contact) << 1002 << "Bob" << 0 << 2;
    QTest::newRow("chat") << int(CLWv2RowKind::Chat) << 5001 << QString() << 2 << 4;
}

void TestSettingsAgainstServer::markAsRead()
{
    QFETCH(int, kind);
    QFETCH(int, id);
    QFETCH(QString, search);
    QFETCH(int, page);
    QFETCH(int, unread);

    MainWindow window;
    QVERIFY(ServerSession::logIn(window, Alice, AlicePassword));
    Session session(window, *server);
    auto panel = [&session] { return session.area()->contactPanel(); };
    // The row of the conversation on the page shown; invalid while there is none.
    auto shownRow = [&] {
        QAbstractItemModel *model = panel()->findChild<QListView *>()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(CLWv2Role::Kind).toInt() == kind &&
                index.data(CLWv2Role::Id).toInt() == id)
                return index;
        }
        return QModelIndex();
    };
    // The unread counter the row shows on its page, -1 while there is no row.
    auto shownUnread = [&] {
        panel()->setViewMode(page);
        const QModelIndex row = shownRow();
        return row.isValid() ? row.data(CLWv2Role::Unread).toInt() : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(shownUnread(), unread, 20000);

    if (search.isEmpty())
        panel()->setViewMode(page);
    else
        panel()->findChild<QLineEdit *>(QStringLiteral("search_line_edit"))->setText(search);
    QTRY_VERIFY_WITH_TIMEOUT(shownRow().isValid(), 20000);
    const QString entry = translated("ContactListWidgetV2", "Пометить как прочитанное");
    QStringList entries;
    ModalHooks::setMenuAnswerer([&entries, entry](QMenu &menu, const QPoint &) -> QAction * {
        QAction *chosen = nullptr;
        for (QAction *action : menu.actions()) {
            entries << action->text();
            if (action->text() == entry)
                chosen = action;
        }
        return chosen;
    });
    QListView *view = panel()->findChild<QListView *>();
    view->setCurrentIndex(shownRow());
    QContextMenuEvent event(QContextMenuEvent::Mouse, view->visualRect(shownRow()).center(),
                            QPoint(300, 200));
    QApplication::sendEvent(view->viewport(), &event);
    QVERIFY2(entries.contains(entry), qPrintable(entries.join(", ")));
    QTRY_COMPARE_WITH_TIMEOUT(shownUnread(), 0, 20000);

    // The server keeps it: a new log-in shows the conversation read.
    QVERIFY(session.logInAgain(Alice, AlicePassword));
    QTRY_COMPARE_WITH_TIMEOUT(shownUnread(), 0, 20000);
}

KORVAIN_MAINWINDOW_TEST_MAIN(TestSettingsAgainstServer)
#include "tst_settingsagainstserver.moc"
