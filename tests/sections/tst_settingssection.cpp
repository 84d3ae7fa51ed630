// The settings section over its real pages: the page in front, what the menu entries show and
// refill, activation, log-out and log-in, the connections of
// the pages with the server (frames compared with those of the client's own slots; replies
// injected as the socket delivers them and seen on the pages), the road of watched widgets, and
// pages that outlive the section. What a page was given is read from what it shows.
#include "SandboxTestMain.h"
#include "SectionFixture.h"

#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "calls/CallsSettingsWidget.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "ui/main/AccountWidget.h"
#include "ui/main/AppSectionInfo.h"
#include "ui/main/ChoiceOfLanguageWidget.h"
#include "ui/main/ISettingsSectionCallback.h"
#include "ui/main/SecurityWidget.h"
#include "ui/main/SessionRowDelegate.h"
#include "ui/main/SettingsSection.h"
#include "ui/main/SettingsWidget.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/QZDWidgetInfoDialog.h"

#include <QDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>

namespace {

const int MyId = 42;
const QString MyLogin = QStringLiteral("anna.p");
const QString MyName = QStringLiteral("Анна Петрова");
const QString Server = QStringLiteral("wss://chat.example.test:443");
const QByteArray PrivateKeyPem = "-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJBAKj34GkxFhD90vcN\n"
                                 "-----END RSA PRIVATE KEY-----\n";
const QString SessionListRequest = QStringLiteral("get_session_list={}");

KorvainSettings::Settings *settings()
{
    return KorvainSettings::Settings::instance();
}

template <class T> T *named(QWidget *page, const char *name)
{
    return page ? page->findChild<T *>(QLatin1String(name)) : nullptr;
}

// A page of the stack, or the page a scroll area at that place holds.
template <class T> T *pageAt(QStackedWidget *stack, int index)
{
    QWidget *page = stack ? stack->widget(index) : nullptr;
    if (auto *scroll = qobject_cast<QScrollArea *>(page))
        page = scroll->widget();
    return qobject_cast<T *>(page);
}

// The section's widgets, reached as the controller reaches them: the menu on the left, the
// stack on the right with the pages in their order; then the controls that show what each page
// was given.
struct Pages {
    explicit Pages(const AppSectionView &view)
        : menu(qobject_cast<SettingsWidget *>(view.left))
        , stack(qobject_cast<QStackedWidget *>(view.right))
        , account(pageAt<AccountWidget>(stack, 0))
        , security(pageAt<SecurityWidget>(stack, 1))
        , language(pageAt<ChoiceOfLanguageWidget>(stack, 2))
        , calls(pageAt<CallsSettingsWidget>(stack, 3))
        , securityEntry(named<QPushButton>(menu, "security"))
        , callsEntry(named<QPushButton>(menu, "calls"))
        , korvainVersion(named<QLabel>(menu, "korvainVersion"))
        , serverVersion(named<QLabel>(menu, "serverVersion"))
        , login(named<QLineEdit>(account, "loginEdit"))
        , name(named<QLineEdit>(account, "nameEdit"))
        , accountMsg(named<QLabel>(account, "msg"))
        , searchCodeBlock(named<QWidget>(account, "searchCodeWidget"))
        , inviteBlock(named<QWidget>(account, "inviteNewTeamWidget"))
        , invite(named<QPushButton>(account, "inviteNewTeam"))
        , timeout(named<QSpinBox>(security, "wrapToTrayBox"))
        , timeoutLabel(named<QLabel>(security, "wrapToTrayLabel"))
        , securitySave(named<QPushButton>(security, "saveBtn"))
        , duressStatus(named<QLabel>(security, "statusBlockPass"))
        , sessions(named<QListWidget>(security, "listSesson"))
        , russian(named<QRadioButton>(language, "rus"))
        , english(named<QRadioButton>(language, "en"))
    {
    }
    bool complete() const
    {
        return menu && stack && stack->count() == 4 && account && security && language && calls &&
               securityEntry && callsEntry && korvainVersion && serverVersion && login && name &&
               accountMsg && searchCodeBlock && inviteBlock && invite && timeout && timeoutLabel &&
               securitySave && duressStatus && sessions && russian && english;
    }

    // What every page shows of what it was last given, one line a page.
    QStringList shown() const
    {
        const bool timeoutHidden =
            timeoutLabel->isHidden() && timeout->isHidden() && securitySave->isHidden();
        const bool timeoutShown = !timeoutLabel->isHidden() && !timeout->isHidden();
        return {
            QStringLiteral("menu: %1 / %2").arg(korvainVersion->text(), serverVersion->text()),
            QStringLiteral("account: %1 / %2").arg(login->text(), name->text()),
            QStringLiteral("security: %1 s, timeout controls %2")
                .arg(timeout->value())
                .arg(timeoutHidden  ? QStringLiteral("hidden")
                     : timeoutShown ? QStringLiteral("shown")
                                    : QStringLiteral("partly hidden")),
            QStringLiteral("language: %1")
                .arg(russian->isChecked()   ? QStringLiteral("rus")
                     : english->isChecked() ? QStringLiteral("en")
                                            : QStringLiteral("none")),
            QStringLiteral("calls: loaded %1 times").arg(calls->loads()),
        };
    }
    QStringList sessionRows() const
    {
        QStringList ids;
        for (int i = 0; i < sessions->count(); ++i) {
            const QVariant row = sessions->item(i)->data(SessionRowDelegate::RecordRole);
            ids << (row.canConvert<SessionRecord>() ? row.value<SessionRecord>().sessionId
                                                    : QStringLiteral("?"));
        }
        return ids;
    }

    SettingsWidget *menu;
    QStackedWidget *stack;
    AccountWidget *account;
    SecurityWidget *security;
    ChoiceOfLanguageWidget *language;
    CallsSettingsWidget *calls;

    QPushButton *securityEntry;
    QPushButton *callsEntry;
    QLabel *korvainVersion;
    QLabel *serverVersion;
    QLineEdit *login;
    QLineEdit *name;
    QLabel *accountMsg;
    QWidget *searchCodeBlock;
    QWidget *inviteBlock;
    QPushButton *invite;
    QSpinBox *timeout;
    QLabel *timeoutLabel;
    QPushButton *securitySave;
    QLabel *duressStatus;
    QListWidget *sessions;
    QRadioButton *russian;
    QRadioButton *english;
};

// The lines of Pages::shown for stored values, as a page refilled from them shows them.
QString menuShown(const QString &korvain, const QString &server)
{
    return QStringLiteral("menu: Версия Korvain: %1 / Версия сервера: %2").arg(korvain, server);
}
QString accountShown(const QString &name)
{
    return QStringLiteral("account: %1 / %2").arg(MyLogin, name);
}
QString securityShown(int seconds, const char *controls = "shown")
{
    return QStringLiteral("security: %1 s, timeout controls %2")
        .arg(seconds)
        .arg(QLatin1String(controls));
}
// Before the section updated them: the form's own lines.
const QString MenuNotUpdated =
    QStringLiteral("menu: Версия Korvain: %1 / Версия сервера: %1").arg(QStringLiteral("%1"));
const QString AccountEmpty = QStringLiteral("account:  / ");

class RecordingCallback : public ISettingsSectionCallback {
public:
    void onSettingsUpdated() override { ++updates; }
    int updates = 0;
};

// What a dialog showed, in a line a test can compare.
QString describe(QDialog &dialog)
{
    if (auto *box = qobject_cast<QMessageBox *>(&dialog))
        return QStringLiteral("warning: %1 | %2").arg(box->windowTitle(), box->text());
    if (qobject_cast<QZDWidgetInfoDialog *>(&dialog))
        return QStringLiteral("info: ") +
               dialog.findChild<QLabel *>(QStringLiteral("title"))->text();
    if (auto *code = dialog.findChild<QLineEdit *>(QStringLiteral("code")))
        return QStringLiteral("code: ") + code->text();
    return QString::fromLatin1(dialog.metaObject()->className());
}

using OnPages = std::function<void(const Pages &)>;
using OnClient = std::function<void(WSClient *)>;
using Look = std::function<QString(const Pages &)>;
// Makes the page announce a widget to watch; returns the widget announced (`own` if the page
// takes one).
using Announce = std::function<QWidget *(const Pages &, QWidget *own)>;

} // namespace

Q_DECLARE_METATYPE(OnPages)
Q_DECLARE_METATYPE(OnClient)
Q_DECLARE_METATYPE(Look)
Q_DECLARE_METATYPE(Announce)

class TestSettingsSection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void accountPageInFrontAfterConstruction();
    void menuEntriesShowAndRefreshTheirPage_data();
    void menuEntriesShowAndRefreshTheirPage();
    void activationReloadsAccountAndVersion();
    void resetReachesThreePages();
    void loginFlagReachesTheAccountPage_data();
    void loginFlagReachesTheAccountPage();
    void pageRequestsReachTheServer_data();
    void pageRequestsReachTheServer();
    void serverRepliesReachThePages_data();
    void serverRepliesReachThePages();
    void securityChangeReachesTheCallbackOnce();
    void watchedWidgetsReachTheHandlerWhenSet_data();
    void watchedWidgetsReachTheHandlerWhenSet();
    void pagesOutlivingTheSectionReachNothing();
    void iconAndTitle_data();
    void iconAndTitle();
    void inTheController();

private:
    ZD_User *me = nullptr;
    // Every dialog the pages opened, described, and the last one (only compared, never used:
    // it is gone once its page returns).
    QStringList dialogs;
    QDialog *lastDialog = nullptr;
};

void TestSettingsSection::initTestCase()
{
    ContactList::instance()->setMyId(MyId);
    me = new ZD_User(QJsonObject{{"id", MyId}, {"name", MyName}, {"login", MyLogin}});
    ContactList::instance()->addUser(me);
}

void TestSettingsSection::init()
{
    ContactList::instance()->setMe(me);
    me->setName(MyName);
    ServerParameters::instance()->fromJson(QJsonObject{{"SERVER_VERSION", "5.1.0"}});
    ServerParameters::instance()->setMyUserId(MyId);
    ServerParameters::instance()->setPrivateKey(PrivateKeyPem);
    ServerParameters::instance()->clearPrivateKeyKey();
    QCoreApplication::setApplicationVersion(QStringLiteral("3.8.7"));
    settings()->setCurrentServer(Server);
    settings()->setLanguage(QStringLiteral("Russian"));
    settings()->setAutoCollapse(true);
    settings()->setCollapseTimeout(30);
    settings()->setCollapseType(0);
    dialogs.clear();
    lastDialog = nullptr;
    // Answered at once, never accepted: a page's dialog never waits for a user here.
    ModalHooks::setDialogAnswerer([this](QDialog &dialog) {
        dialogs << describe(dialog);
        lastDialog = &dialog;
        return int(QDialog::Rejected);
    });
}

void TestSettingsSection::cleanup()
{
    ModalHooks::setDialogAnswerer(nullptr);
    WSClient::instance()->setFrameTap(nullptr);
    WSClient::instance()->stop();
    ServerParameters::instance()->fromJson(QJsonObject());
    ServerParameters::instance()->setPrivateKey(QByteArray());
}

void TestSettingsSection::accountPageInFrontAfterConstruction()
{
    Hosted<SettingsSection> *settingsSection = nullptr;
    const QStringList frames =
        framesSentBy([&] { settingsSection = new Hosted<SettingsSection>(nullptr); });
    const std::unique_ptr<Hosted<SettingsSection>> owner(settingsSection);
    const Pages pages(settingsSection->view);
    QVERIFY(pages.complete());
    QCOMPARE(pages.stack->currentIndex(), 0);
    // Building the section fills no page but the language one (which fills itself), updates no
    // version line and asks the server nothing (the security page would ask for the sessions).
    QCOMPARE(pages.shown(), (QStringList{MenuNotUpdated, AccountEmpty, securityShown(5),
                                         "language: rus", "calls: loaded 0 times"}));
    QVERIFY(frames.isEmpty());
}

void TestSettingsSection::menuEntriesShowAndRefreshTheirPage_data()
{
    QTest::addColumn<OnPages>("choose");
    QTest::addColumn<int>("index");
    // Per choice, what the page shows after it; empty when the choice refills nothing.
    QTest::addColumn<QStringList>("refilledTo");
    QTest::addColumn<QStringList>("sentPerChoice");

    QTest::newRow("account") << OnPages([](const Pages &p) { emit p.menu->openAccountWidget(); })
                             << 0 << QStringList() << QStringList();
    QTest::newRow("security") << OnPages([](const Pages &p) { emit p.menu->openSecurityWidget(); })
                              << 1 << QStringList{securityShown(120), securityShown(300)}
                              << QStringList{SessionListRequest};
    QTest::newRow("language") << OnPages([](const Pages &p) {
        emit p.menu->openChoiceOfLanguageWidget();
    }) << 2 << QStringList{"language: en", "language: rus"}
                              << QStringList();
    QTest::newRow("calls") << OnPages([](const Pages &p) { emit p.menu->openCallSettingsWidget(); })
                           << 3 << QStringList{"calls: loaded 1 times", "calls: loaded 2 times"}
                           << QStringList();
}

void TestSettingsSection::menuEntriesShowAndRefreshTheirPage()
{
    QFETCH(OnPages, choose);
    QFETCH(int, index);
    QFETCH(QStringList, refilledTo);
    QFETCH(QStringList, sentPerChoice);

    Hosted<SettingsSection> settingsSection(nullptr);
    const Pages pages(settingsSection.view);
    QVERIFY(pages.complete());
    // Each choice finds other stored values, so a page refilled shows the newer ones.
    const QStringList names{QStringLiteral("Борис Орлов"), QStringLiteral("Вера Смирнова")};
    const int timeouts[] = {120, 300};
    const QStringList languages{QStringLiteral("English"), QStringLiteral("Russian")};
    for (int choice = 0; choice < 2; ++choice) {
        me->setName(names.at(choice));
        settings()->setCollapseTimeout(timeouts[choice]);
        settings()->setLanguage(languages.at(choice));
        pages.stack->setCurrentIndex((index + 1) % 4);
        QStringList expected = pages.shown();

        const QStringList sent = framesSentBy([&] { choose(pages); });
        QCOMPARE(pages.stack->currentIndex(), index);
        // The chosen page alone is refilled; the menu's version lines are not updated.
        if (!refilledTo.isEmpty())
            expected[index + 1] = refilledTo.at(choice);
        QCOMPARE(pages.shown(), expected);
        QCOMPARE(sent, sentPerChoice);
    }
}

void TestSettingsSection::activationReloadsAccountAndVersion()
{
    Hosted<SettingsSection> settingsSection(nullptr);
    const Pages pages(settingsSection.view);
    QVERIFY(pages.complete());
    emit pages.menu->openSecurityWidget();
    // Stored after the pages were filled: activation must not refill the security and
    // language pages from them.
    settings()->setCollapseTimeout(200);
    settings()->setLanguage(QStringLiteral("English"));
    const QStringList others{securityShown(30), "language: rus", "calls: loaded 0 times"};

    QStringList sent = framesSentBy([&] { settingsSection.section->setActive(true); });
    QCOMPARE(pages.shown(),
             (QStringList{menuShown("3.8.7", "5.1.0"), accountShown(MyName)} + others));
    // The page chosen last stays in front.
    QCOMPARE(pages.stack->currentWidget(), pages.security);
    QVERIFY(sent.isEmpty());

    me->setName(QStringLiteral("Борис Орлов"));
    QCoreApplication::setApplicationVersion(QStringLiteral("v3.9.0"));
    ServerParameters::instance()->fromJson(QJsonObject{{"SERVER_VERSION", "5.2.0"}});
    ServerParameters::instance()->setMyUserId(MyId);
    sent = framesSentBy([&] { settingsSection.section->setActive(false); });
    QCOMPARE(pages.shown(),
             (QStringList{menuShown("3.8.7", "5.1.0"), accountShown(MyName)} + others));
    QVERIFY(sent.isEmpty());

    sent = framesSentBy([&] { settingsSection.section->setActive(true); });
    QCOMPARE(pages.shown(),
             (QStringList{menuShown("3.9.0", "5.2.0"), accountShown("Борис Орлов")} + others));
    QCOMPARE(pages.stack->currentWidget(), pages.security);
    QVERIFY(sent.isEmpty());
}

void TestSettingsSection::resetReachesThreePages()
{
    Hosted<SettingsSection> settingsSection(nullptr);
    const Pages pages(settingsSection.view);
    QVERIFY(pages.complete());
    // Each page filled first, so that the reset has something to undo.
    pages.account->loadAccount();
    emit pages.menu->openSecurityWidget();
    settings()->setLanguage(QStringLiteral("English"));
    settings()->setCollapseTimeout(200);
    QCOMPARE(pages.shown(), (QStringList{MenuNotUpdated, accountShown(MyName), securityShown(30),
                                         "language: rus", "calls: loaded 0 times"}));

    const QStringList frames = framesSentBy([&] { settingsSection.section->reset(); });
    // The account emptied (not reloaded, though there is an account), the timeout controls
    // hidden (the page not refilled: it still shows 30 s), the language page refilled; nothing
    // else updated and nothing sent.
    QCOMPARE(pages.shown(), (QStringList{MenuNotUpdated, AccountEmpty, securityShown(30, "hidden"),
                                         "language: en", "calls: loaded 0 times"}));
    QVERIFY(frames.isEmpty());
}

void TestSettingsSection::loginFlagReachesTheAccountPage_data()
{
    QTest::addColumn<bool>("isAdmin");
    QTest::newRow("administrator") << true;
    QTest::newRow("user") << false;
}

void TestSettingsSection::loginFlagReachesTheAccountPage()
{
    QFETCH(bool, isAdmin);
    ServerParameters::instance()->fromJson(QJsonObject{{"ENABLE_ADMIN_INVITE", true}});
    Hosted<SettingsSection> settingsSection(nullptr);
    const Pages pages(settingsSection.view);
    QVERIFY(pages.complete());
    // The administrator's blocks follow the flag of every log-in, the latest one winning.
    for (const bool flag : {isAdmin, !isAdmin}) {
        settingsSection.section->onLogin(flag);
        QCOMPARE(!pages.searchCodeBlock->isHidden(), flag);
        QCOMPARE(!pages.inviteBlock->isHidden(), flag);
    }
}

void TestSettingsSection::pageRequestsReachTheServer_data()
{
    QTest::addColumn<OnPages>("emitOnPage");
    QTest::addColumn<OnClient>("callClient");
    QTest::addColumn<QString>("command");

    // Distinct arguments, so that swapped or dropped ones change the frame.
    const QJsonObject info{{"dataUrl", "data:image/png;base64,AAAA"}, {"phone_name", "Алиса"}};
    const QJsonArray sessions{"s-1", "s-2"};

    QTest::newRow("account settings") << OnPages([](const Pages &p) {
        emit p.account->saveAccountSettings("Алиса", "old-secret", "new-secret-1");
    }) << OnClient([](WSClient *c) {
        c->saveAccountSettings("Алиса", "old-secret", "new-secret-1");
    }) << "saveAccountProps";
    QTest::newRow("public info") << OnPages([info](const Pages &p) {
        emit p.account->saveUserInfo(info);
    }) << OnClient([info](WSClient *c) { c->savePublicInfo(info); })
                                 << "savePublicInfo";
    QTest::newRow("log-out") << OnPages([](const Pages &p) { emit p.account->logout(); })
                             << OnClient([](WSClient *c) { c->proceedLogout(); }) << "logout";
    QTest::newRow("user search code")
        << OnPages([](const Pages &p) { emit p.account->requestUserSearchCode(); })
        << OnClient([](WSClient *c) { c->requestUserSearchCode(); }) << "getNewUserSearchCode";
    QTest::newRow("invitation, Russian")
        << OnPages([](const Pages &p) { emit p.account->sendInvite("team@example.org", 1); })
        << OnClient([](WSClient *c) { c->trySendInvite("team@example.org", 1); })
        << "create_admin_invite";
    QTest::newRow("invitation, English")
        << OnPages([](const Pages &p) { emit p.account->sendInvite("team@example.org", 0); })
        << OnClient([](WSClient *c) { c->trySendInvite("team@example.org", 0); })
        << "create_admin_invite";
    QTest::newRow("duress password")
        << OnPages([](const Pages &p) { emit p.security->saveBlockPass("current-1", "duress-2"); })
        << OnClient([](WSClient *c) { c->changeBlockPassword("current-1", "duress-2"); })
        << "changeBlockPassword";
    QTest::newRow("session list") << OnPages([](const Pages &p) {
        emit p.security->getSessionList();
    }) << OnClient([](WSClient *c) { c->getSessionList(); })
                                  << "get_session_list";
    QTest::newRow("end sessions") << OnPages([sessions](const Pages &p) {
        emit p.security->requestTerminateSession(sessions);
    }) << OnClient([sessions](WSClient *c) { c->terminateSession(sessions); })
                                  << "terminate_session";
    QTest::newRow("end all other sessions")
        << OnPages([](const Pages &p) { emit p.security->requestTerminateSession(QJsonArray()); })
        << OnClient([](WSClient *c) { c->terminateSession(QJsonArray()); }) << "terminate_session";
}

void TestSettingsSection::pageRequestsReachTheServer()
{
    QFETCH(OnPages, emitOnPage);
    QFETCH(OnClient, callClient);
    QFETCH(QString, command);

    Hosted<SettingsSection> settingsSection(nullptr);
    const Pages pages(settingsSection.view);
    QVERIFY(pages.complete());

    const QStringList sent = framesSentBy([&] { emitOnPage(pages); });
    const QStringList expected = framesSentBy([&] { callClient(WSClient::instance()); });
    QCOMPARE(expected.size(), 1);
    QVERIFY2(expected.first().startsWith(command + QLatin1Char('=')), qPrintable(expected.first()));
    QCOMPARE(sent, expected);
}

void TestSettingsSection::serverRepliesReachThePages_data()
{
    QTest::addColumn<QString>("earlier");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<Look>("look");
    // The dialogs the reply opened, then what `look` reads, then the frames the page sent.
    QTest::addColumn<QStringList>("seen");

    const Look accountMsg = [](const Pages &p) {
        return p.accountMsg->isHidden() ? QStringLiteral("message hidden")
                                        : QStringLiteral("message: ") + p.accountMsg->text();
    };
    const Look duressStatus = [](const Pages &p) {
        return p.duressStatus->isHidden() ? QStringLiteral("status hidden")
                                          : QStringLiteral("status: ") + p.duressStatus->text();
    };
    const Look sessionRows = [](const Pages &p) {
        return QStringLiteral("sessions: ") + p.sessionRows().join(QLatin1String(", "));
    };
    const QString twoSessions =
        R"({"command":"get_session_list","status":"ok","payload":[{"session_id":"s-1","ip":"10.0.0.7"},{"session_id":"s-2","ip":"10.0.0.8"}]})";

    QTest::newRow("account settings saved")
        << QString() << R"({"command":"account_props","status":"saved"})" << accountMsg
        << QStringList{"message: Настройки сохранены"};
    QTest::newRow("account settings refused")
        << QString()
        << R"({"command":"account_props","status":"pwd_failed","error":"wrong password"})"
        << accountMsg << QStringList{"message: wrong password"};
    QTest::newRow("user search code")
        << QString()
        << R"({"command":"getNewUserSearchCode","payload":{"code":"K7-19","expired_at":1700000000}})"
        << Look() << QStringList{"code: K7-19"};
    QTest::newRow("invitation") << QString()
                                << R"({"command":"create_admin_invite","error_code":0})" << Look()
                                << QStringList{"info: Приглашение успешно отправлено"};
    QTest::newRow("duress password")
        << QString() << R"({"command":"change_block_password","status":"ok"})" << duressStatus
        << QStringList{"status: Пароль под принуждением успешно изменен"};
    QTest::newRow("duress password, other spelling")
        << QString() << R"({"command":"changeBlockPassword","status":"error","error":"same"})"
        << duressStatus
        << QStringList{"status: Неизвестная ошибка при сохранении пароля под принуждением"};
    QTest::newRow("session list") << QString() << twoSessions << sessionRows
                                  << QStringList{"sessions: s-1, s-2"};
    QTest::newRow("sessions ended")
        << twoSessions << R"({"command":"terminate_session","status":"ok"})" << sessionRows
        << QStringList{"sessions: ", "sent: " + SessionListRequest};
}

void TestSettingsSection::serverRepliesReachThePages()
{
    QFETCH(QString, earlier);
    QFETCH(QString, frame);
    QFETCH(Look, look);
    QFETCH(QStringList, seen);

    settings()->setSessionId(QStringLiteral("own-session"));
    Hosted<SettingsSection> settingsSection(nullptr);
    const Pages pages(settingsSection.view);
    QVERIFY(pages.complete());
    QVERIFY(!WSClient::instance()->isWaitingForContactList());
    if (!earlier.isEmpty())
        injectCommand(earlier);

    // The pages are read at once; the dialogs the reply opened are answered once the dispatch
    // has returned.
    QStringList shown;
    const QStringList sent = framesSentBy([&] { injectCommand(frame); });
    const QStringList read = look ? QStringList(look(pages)) : QStringList();
    QCoreApplication::processEvents();
    shown << dialogs << read;
    for (const QString &request : sent)
        shown << QStringLiteral("sent: ") + request;
    QCOMPARE(shown, seen);
}

void TestSettingsSection::securityChangeReachesTheCallbackOnce()
{
    // Saved on the page as a user saves: a changed idle time brings up its "save" button.
    const auto saveNewTimeout = [](const Pages &p, int seconds) {
        emit p.menu->openSecurityWidget();
        p.timeout->setValue(seconds);
        QVERIFY(!p.securitySave->isHidden());
        p.securitySave->click();
        QCOMPARE(settings()->collapseTimeout(), seconds * 1000);
    };

    RecordingCallback callback;
    Hosted<SettingsSection> settingsSection(&callback);
    const Pages pages(settingsSection.view);
    QVERIFY(pages.complete());
    saveNewTimeout(pages, 60);
    QCOMPARE(callback.updates, 1);

    // Without a callback the change goes nowhere.
    Hosted<SettingsSection> alone(nullptr);
    const Pages alonePages(alone.view);
    QVERIFY(alonePages.complete());
    saveNewTimeout(alonePages, 90);
    QCOMPARE(callback.updates, 1);
}

void TestSettingsSection::watchedWidgetsReachTheHandlerWhenSet_data()
{
    QTest::addColumn<Announce>("announce");
    QTest::addColumn<bool>("handlerSet");

    // The invitation dialog, announced before it runs.
    const Announce account = [this](const Pages &p, QWidget *) -> QWidget * {
        p.invite->click();
        return lastDialog;
    };
    const Announce calls = [](const Pages &p, QWidget *own) {
        emit p.calls->newWatchedWidget(own);
        return own;
    };
    QTest::newRow("account page, handler") << account << true;
    QTest::newRow("account page, none") << account << false;
    QTest::newRow("calls page, handler") << calls << true;
    QTest::newRow("calls page, none") << calls << false;
}

void TestSettingsSection::watchedWidgetsReachTheHandlerWhenSet()
{
    QFETCH(Announce, announce);
    QFETCH(bool, handlerSet);

    RecordingCallback callback;
    RecordingHandler handler;
    Hosted<SettingsSection> settingsSection(&callback);
    const Pages pages(settingsSection.view);
    QVERIFY(pages.complete());
    if (handlerSet)
        settingsSection.section->widgetHandler = &handler;

    QWidget dialog;
    QWidget *announced = announce(pages, &dialog);
    QVERIFY(announced);
    QCOMPARE(handler.widgets, handlerSet ? QList<QWidget *>{announced} : QList<QWidget *>());
    // A watched widget is no change of the settings.
    QCOMPARE(callback.updates, 0);
}

void TestSettingsSection::pagesOutlivingTheSectionReachNothing()
{
    RecordingCallback callback;
    RecordingHandler handler;
    auto *section = new SettingsSection(&callback);
    section->widgetHandler = &handler;
    const AppSectionView view = section->view();
    const Pages pages(view);
    QVERIFY(pages.complete());
    delete section;

    QWidget dialog;
    const QStringList sent = framesSentBy([&] {
        pages.securityEntry->click();
        pages.callsEntry->click();
        pages.timeout->setValue(60);
        pages.securitySave->click();
        pages.invite->click();
        emit pages.calls->newWatchedWidget(&dialog);
    });
    // The menu still works on its own, but no page is shown or refilled, and nothing is sent.
    QVERIFY(pages.callsEntry->isChecked());
    QCOMPARE(pages.stack->currentIndex(), 0);
    QCOMPARE(pages.shown(), (QStringList{MenuNotUpdated, AccountEmpty, securityShown(60),
                                         "language: rus", "calls: loaded 0 times"}));
    QVERIFY(sent.isEmpty());
    QCOMPARE(dialogs, QStringList{"EmailForInviteDialog"});
    QCOMPARE(callback.updates, 0);
    QVERIFY(handler.widgets.isEmpty());

    delete view.left;
    delete view.right;
}

void TestSettingsSection::iconAndTitle_data()
{
    QTest::addColumn<bool>("english");
    QTest::addColumn<QString>("title");
    QTest::newRow("source") << false << QStringLiteral("Настройки");
    QTest::newRow("English") << true << QStringLiteral("Settings");
}

void TestSettingsSection::iconAndTitle()
{
    QFETCH(bool, english);
    QFETCH(QString, title);

    const InterfaceLanguage language(english);
    QCOMPARE(language.english(), english);
    Hosted<SettingsSection> settingsSection(nullptr);
    QCOMPARE(settingsSection.view.info, &settingsSection.section->info);
    QCOMPARE(settingsSection.section->info.icon(),
             QStringLiteral("image://icons/style/newStyle/pics/panel/properties_new_active.png"));
    QCOMPARE(settingsSection.section->info.title(), title);
}

void TestSettingsSection::inTheController()
{
    ControllerHost area;
    RecordingCallback callback;
    auto *section = new SettingsSection(&callback);
    const QVariant id = area.controller->addSection(section);
    const Pages pages(AppSectionView{area.controller->leftLayout()->widget(0),
                                     area.controller->rightLayout()->widget(0), nullptr});
    QVERIFY(pages.complete());

    // Made current through the controller, as a click on the bar does.
    area.controller->setCurrent(id);
    emit pages.menu->openSecurityWidget();
    QCOMPARE(pages.shown(),
             (QStringList{menuShown("3.8.7", "5.1.0"), accountShown(MyName), securityShown(30),
                          "language: rus", "calls: loaded 0 times"}));

    QSignalSpy activated(area.controller, &AppSectionController::widgetActivated);
    QWidget dialog;
    emit pages.calls->newWatchedWidget(&dialog);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.first().first().value<QWidget *>(), &dialog);

    // The server's log-out notice resets the section.
    settings()->setLanguage(QStringLiteral("English"));
    injectCommand(QStringLiteral(R"({"command":"logout"})"));
    QCOMPARE(pages.shown(),
             (QStringList{menuShown("3.8.7", "5.1.0"), AccountEmpty, securityShown(30, "hidden"),
                          "language: en", "calls: loaded 0 times"}));
}

KORVAIN_SANDBOXED_TEST_MAIN(TestSettingsSection)
#include "tst_settingssection.moc"
