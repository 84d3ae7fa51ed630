// The settings section over its stand-in pages: the page in front, what the menu entries show and
// refresh, activation, log-out and log-in, the connections of the pages with the server (frames
// compared with those of the client's own slots; replies injected as the socket delivers them),
// the road of watched widgets, and pages that outlive the section.
#include "SandboxTestMain.h"
#include "SectionFixture.h"

#include "app/ServerParameters.h"
#include "calls/CallsSettingsWidget.h"
#include "ui/main/AccountWidget.h"
#include "ui/main/AppSectionInfo.h"
#include "ui/main/ChoiceOfLanguageWidget.h"
#include "ui/main/ISettingsSectionCallback.h"
#include "ui/main/SecurityWidget.h"
#include "ui/main/SettingsSection.h"
#include "ui/main/SettingsWidget.h"

#include <QJsonArray>
#include <QStackedWidget>

namespace {

// The section's widgets, reached as the controller reaches them: the menu on the left, the
// stack on the right with the pages in their order.
struct Pages {
    explicit Pages(const AppSectionView &view)
        : menu(qobject_cast<SettingsWidget *>(view.left))
        , stack(qobject_cast<QStackedWidget *>(view.right))
        , account(stack ? qobject_cast<AccountWidget *>(stack->widget(0)) : nullptr)
        , security(stack ? qobject_cast<SecurityWidget *>(stack->widget(1)) : nullptr)
        , language(stack ? qobject_cast<ChoiceOfLanguageWidget *>(stack->widget(2)) : nullptr)
        , calls(stack ? qobject_cast<CallsSettingsWidget *>(stack->widget(3)) : nullptr)
    {
    }
    bool complete() const
    {
        return menu && stack && stack->count() == 4 && account && security && language && calls;
    }
    // Every refresh a page can be given, summed.
    int refreshes() const
    {
        return account->loads() + security->inits() + language->inits() + calls->loads();
    }

    SettingsWidget *menu;
    QStackedWidget *stack;
    AccountWidget *account;
    SecurityWidget *security;
    ChoiceOfLanguageWidget *language;
    CallsSettingsWidget *calls;
};

class RecordingCallback : public ISettingsSectionCallback {
public:
    void onSettingsUpdated() override { ++updates; }
    int updates = 0;
};

using OnPages = std::function<void(const Pages &)>;
using OnClient = std::function<void(WSClient *)>;
using PageCount = std::function<int(const Pages &)>;
using Received = std::function<QJsonObject(const Pages &)>;
using Announce = std::function<void(const Pages &, QWidget *)>;

const QByteArray PrivateKeyPem = "-----BEGIN RSA PRIVATE KEY-----\nMIIBOgIBAAJBAKj34GkxFhD90vcN\n"
                                 "-----END RSA PRIVATE KEY-----\n";

} // namespace

Q_DECLARE_METATYPE(OnPages)
Q_DECLARE_METATYPE(OnClient)
Q_DECLARE_METATYPE(PageCount)
Q_DECLARE_METATYPE(Received)
Q_DECLARE_METATYPE(Announce)

class TestSettingsSection : public QObject {
    Q_OBJECT
private slots:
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
};

void TestSettingsSection::init()
{
    ServerParameters::instance()->setMyUserId(42);
    ServerParameters::instance()->setPrivateKey(PrivateKeyPem);
    ServerParameters::instance()->clearPrivateKeyKey();
}

void TestSettingsSection::cleanup()
{
    WSClient::instance()->setFrameTap(nullptr);
    WSClient::instance()->stop();
    ServerParameters::instance()->setPrivateKey(QByteArray());
}

void TestSettingsSection::accountPageInFrontAfterConstruction()
{
    Hosted<SettingsSection> settings(nullptr);
    const Pages pages(settings.view);
    QVERIFY(pages.complete());
    QCOMPARE(pages.stack->currentWidget(), pages.account);
    // Building the section refreshes nothing and asks the server nothing.
    QCOMPARE(pages.refreshes(), 0);
    QCOMPARE(pages.menu->versionUpdates(), 0);
}

void TestSettingsSection::menuEntriesShowAndRefreshTheirPage_data()
{
    QTest::addColumn<OnPages>("choose");
    QTest::addColumn<int>("index");
    QTest::addColumn<PageCount>("pageRefreshes");
    QTest::addColumn<int>("perChoice");

    QTest::newRow("account") << OnPages([](const Pages &p) { emit p.menu->openAccountWidget(); })
                             << 0 << PageCount([](const Pages &p) { return p.account->loads(); })
                             << 0;
    QTest::newRow("security") << OnPages([](const Pages &p) { emit p.menu->openSecurityWidget(); })
                              << 1 << PageCount([](const Pages &p) { return p.security->inits(); })
                              << 1;
    QTest::newRow("language") << OnPages([](const Pages &p) {
        emit p.menu->openChoiceOfLanguageWidget();
    }) << 2 << PageCount([](const Pages &p) { return p.language->inits(); })
                              << 1;
    QTest::newRow("calls") << OnPages([](const Pages &p) { emit p.menu->openCallSettingsWidget(); })
                           << 3 << PageCount([](const Pages &p) { return p.calls->loads(); }) << 1;
}

void TestSettingsSection::menuEntriesShowAndRefreshTheirPage()
{
    QFETCH(OnPages, choose);
    QFETCH(int, index);
    QFETCH(PageCount, pageRefreshes);
    QFETCH(int, perChoice);

    Hosted<SettingsSection> settings(nullptr);
    const Pages pages(settings.view);
    QVERIFY(pages.complete());
    for (int choice = 1; choice <= 2; ++choice) {
        pages.stack->setCurrentIndex((index + 1) % 4);
        choose(pages);
        QCOMPARE(pages.stack->currentIndex(), index);
        QCOMPARE(pageRefreshes(pages), choice * perChoice);
        // No other page is refreshed.
        QCOMPARE(pages.refreshes(), choice * perChoice);
    }
    QCOMPARE(pages.menu->versionUpdates(), 0);
}

void TestSettingsSection::activationReloadsAccountAndVersion()
{
    Hosted<SettingsSection> settings(nullptr);
    const Pages pages(settings.view);
    QVERIFY(pages.complete());
    emit pages.menu->openSecurityWidget();

    settings.section->setActive(true);
    QCOMPARE(pages.account->loads(), 1);
    QCOMPARE(pages.menu->versionUpdates(), 1);
    // The page chosen last stays in front.
    QCOMPARE(pages.stack->currentWidget(), pages.security);

    settings.section->setActive(false);
    QCOMPARE(pages.account->loads(), 1);
    QCOMPARE(pages.menu->versionUpdates(), 1);

    settings.section->setActive(true);
    QCOMPARE(pages.account->loads(), 2);
    QCOMPARE(pages.menu->versionUpdates(), 2);
    QCOMPARE(pages.stack->currentWidget(), pages.security);
    QCOMPARE(pages.security->inits(), 1);
    QCOMPARE(pages.account->resets(), 0);
}

void TestSettingsSection::resetReachesThreePages()
{
    Hosted<SettingsSection> settings(nullptr);
    const Pages pages(settings.view);
    QVERIFY(pages.complete());

    const QStringList frames = framesSentBy([&] { settings.section->reset(); });
    QCOMPARE(pages.account->resets(), 1);
    QCOMPARE(pages.security->timeoutControlsHidden(), 1);
    QCOMPARE(pages.language->inits(), 1);
    // Nothing else: no reload, no refresh of the other pages, nothing sent.
    QCOMPARE(pages.account->loads(), 0);
    QCOMPARE(pages.security->inits(), 0);
    QCOMPARE(pages.calls->loads(), 0);
    QCOMPARE(pages.menu->versionUpdates(), 0);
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
    Hosted<SettingsSection> settings(nullptr);
    const Pages pages(settings.view);
    QVERIFY(pages.complete());
    settings.section->onLogin(isAdmin);
    QCOMPARE(pages.account->adminModes(), QList<bool>{isAdmin});
    settings.section->onLogin(!isAdmin);
    QCOMPARE(pages.account->adminModes(), (QList<bool>{isAdmin, !isAdmin}));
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

    Hosted<SettingsSection> settings(nullptr);
    const Pages pages(settings.view);
    QVERIFY(pages.complete());

    const QStringList sent = framesSentBy([&] { emitOnPage(pages); });
    const QStringList expected = framesSentBy([&] { callClient(WSClient::instance()); });
    QCOMPARE(expected.size(), 1);
    QVERIFY2(expected.first().startsWith(command + QLatin1Char('=')), qPrintable(expected.first()));
    QCOMPARE(sent, expected);
}

void TestSettingsSection::serverRepliesReachThePages_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<Received>("received");

    const Received accountProps = [](const Pages &p) {
        return p.account->lastAccountSettingsChangeResult();
    };
    QTest::newRow("account settings saved")
        << R"({"command":"account_props","status":"saved"})" << accountProps;
    QTest::newRow("account settings refused")
        << R"({"command":"account_props","status":"pwd_failed","error":"wrong password"})"
        << accountProps;
    QTest::newRow("user search code")
        << R"({"command":"getNewUserSearchCode","payload":{"code":"K7-19","expired_at":1700000000}})"
        << Received([](const Pages &p) { return p.account->lastUserSearchCode(); });
    QTest::newRow("invitation") << R"({"command":"create_admin_invite","error_code":0})"
                                << Received(
                                       [](const Pages &p) { return p.account->lastSendInvite(); });
    const Received blockPass = [](const Pages &p) { return p.security->lastBlockPass(); };
    QTest::newRow("duress password")
        << R"({"command":"change_block_password","status":"ok"})" << blockPass;
    QTest::newRow("duress password, other spelling")
        << R"({"command":"changeBlockPassword","status":"error","error":"same"})" << blockPass;
    QTest::newRow("session list")
        << R"({"command":"get_session_list","sessions":[{"session_id":"s-1","ip":"10.0.0.7"}]})"
        << Received([](const Pages &p) { return p.security->lastSessionList(); });
    QTest::newRow("sessions ended")
        << R"({"command":"terminate_session","status":"ok"})"
        << Received([](const Pages &p) { return p.security->lastTerminateSession(); });
}

void TestSettingsSection::serverRepliesReachThePages()
{
    QFETCH(QString, frame);
    QFETCH(Received, received);

    Hosted<SettingsSection> settings(nullptr);
    const Pages pages(settings.view);
    QVERIFY(pages.complete());
    QVERIFY(!WSClient::instance()->isWaitingForContactList());

    // Delivered within the dispatch, while the reply object still lives.
    const QJsonObject injected = injectCommand(frame);
    QCOMPARE(received(pages), injected);
}

void TestSettingsSection::securityChangeReachesTheCallbackOnce()
{
    RecordingCallback callback;
    Hosted<SettingsSection> settings(&callback);
    const Pages pages(settings.view);
    QVERIFY(pages.complete());
    emit pages.security->settingsUpdated();
    QCOMPARE(callback.updates, 1);

    // Without a callback the change goes nowhere.
    Hosted<SettingsSection> alone(nullptr);
    emit Pages(alone.view).security->settingsUpdated();
    QCOMPARE(callback.updates, 1);
}

void TestSettingsSection::watchedWidgetsReachTheHandlerWhenSet_data()
{
    QTest::addColumn<Announce>("announce");
    QTest::addColumn<bool>("handlerSet");

    const Announce account = [](const Pages &p, QWidget *w) {
        emit p.account->newWatchedWidget(w);
    };
    const Announce calls = [](const Pages &p, QWidget *w) { emit p.calls->newWatchedWidget(w); };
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
    Hosted<SettingsSection> settings(&callback);
    const Pages pages(settings.view);
    QVERIFY(pages.complete());
    if (handlerSet)
        settings.section->widgetHandler = &handler;

    QWidget dialog;
    announce(pages, &dialog);
    QCOMPARE(handler.widgets, handlerSet ? QList<QWidget *>{&dialog} : QList<QWidget *>());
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
    emit pages.menu->openSecurityWidget();
    emit pages.menu->openCallSettingsWidget();
    emit pages.security->settingsUpdated();
    emit pages.account->newWatchedWidget(&dialog);
    emit pages.calls->newWatchedWidget(&dialog);
    QCOMPARE(pages.stack->currentIndex(), 0);
    QCOMPARE(pages.refreshes(), 0);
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
    Hosted<SettingsSection> settings(nullptr);
    QCOMPARE(settings.view.info, &settings.section->info);
    QCOMPARE(settings.section->info.icon(),
             QStringLiteral("image://icons/style/newStyle/pics/panel/properties_new_active.png"));
    QCOMPARE(settings.section->info.title(), title);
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
    QCOMPARE(pages.account->loads(), 1);
    QCOMPARE(pages.menu->versionUpdates(), 1);

    QSignalSpy activated(area.controller, &AppSectionController::widgetActivated);
    QWidget dialog;
    emit pages.calls->newWatchedWidget(&dialog);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.first().first().value<QWidget *>(), &dialog);

    // The server's log-out notice resets the section.
    injectCommand(QStringLiteral(R"({"command":"logout"})"));
    QCOMPARE(pages.account->resets(), 1);
    QCOMPARE(pages.security->timeoutControlsHidden(), 1);
    QCOMPARE(pages.language->inits(), 1);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestSettingsSection)
#include "tst_settingssection.moc"
