#include "ui/main/MainWindow.h"

#include "app/Settings.h"
#include "calls/AudioInput.h"
#include "calls/CallWidget.h"
#include "calls/CallsDirector.h"
#include "calls/ChatCallWidget.h"
#include "calls/ChatCallsDirector.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZDBaseChat.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/NetworkGate.h"
#include "core/web/WSClient.h"
#include "ui/main/AlertsWidget.h"
#include "ui/main/AppSystemTray.h"
#include "ui/main/ConnectionAlertWidget.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/IPressEscape.h"
#include "ui/main/ServerEditor.h"
#include "ui/main/ServerSelector.h"
#include "ui/main/UpdateAlertWidget.h"
#include "ui/main/Wnd_Auth.h"
#include "ui/main/Wnd_Loading.h"
#include "ui/main/Wnd_PinCode.h"
#include "ui/main/Wnd_Registration.h"
#include "ui/main/Wnd_RegistrationCode.h"
#include "ui/main/Wnd_ResetPwd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHash>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSet>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_LOGGING_CATEGORY(lcMainWindow, "korvain.mainwindow")

namespace {
const QString ConnectionAlert = QStringLiteral("connectionAlert");
const QString UpdateAlert = QStringLiteral("updateAlert");
// "wss://", which WSClient::start puts in front of the address typed.
constexpr int SchemeLength = 6;

// Calls `drawn` once a page has been drawn whole: the page painted, and every QML view shown in
// it painted after its scene was first rendered. Goes with the page, or once it has called.
class DrawnWatch : public QObject {
public:
    DrawnWatch(QWidget *page, std::function<void()> drawn)
        : QObject(page)
        , page(page)
        , drawn(std::move(drawn))
    {
        page->installEventFilter(this);
        for (QQuickWidget *view : page->findChildren<QQuickWidget *>()) {
            if (!view->isVisibleTo(page))
                continue;
            views.insert(view, false);
            view->installEventFilter(this);
            // Emitted on this thread: a view renders on the thread of its widget. A view with
            // nothing new to draw after its first frame is not repainted by itself (the software
            // renderer flushes nothing), so it is asked for the paint that shows that frame.
            connect(
                view->quickWindow(), &QQuickWindow::afterRendering, this,
                [this, view] {
                    if (!rendered.contains(view)) {
                        rendered.insert(view);
                        view->update();
                    }
                },
                Qt::DirectConnection);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (watched == page)
            pagePainted = true;
        else if (rendered.contains(watched))
            views[watched] = true;
        if (pagePainted && std::all_of(views.cbegin(), views.cend(), [](bool v) { return v; })) {
            for (QObject *view : views.keys())
                view->removeEventFilter(this);
            page->removeEventFilter(this);
            deleteLater();
            // After the paint that completes the page, not inside it.
            QTimer::singleShot(0, page, std::move(drawn));
        }
        return false;
    }

private:
    QWidget *page;
    std::function<void()> drawn;
    bool pagePainted = false;
    QHash<QObject *, bool> views; // drawn since its first rendering
    QSet<QObject *> rendered;
};
} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent)
    , layout(new QGridLayout(this))
    , alerts(new AlertsWidget(this))
    , client(WSClient::instance())
    , settings(KorvainSettings::Settings::instance())
{
    setStyleSheet(
        QString::fromUtf8(readFile(QStringLiteral(":/style/newStyle/qss/MainWindow.qss"))));
    setMinimumSize(800, 600);
    setContextMenuPolicy(Qt::NoContextMenu);
    setObjectName(QStringLiteral("MainWindow"));

    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildAlerts();
    layout->addWidget(alerts, 0, 0, Qt::AlignTop);

    settings->restoreGeometry(this);
    gate = new NetworkGate(client);
    connect(ContactList::instance(), &ContactList::requestContactForChat, client,
            &WSClient::getContactFromServer);

    systemTray = new AppSystemTray;
    connectTray();

    connectPages();
    connectServer();

    // The first page straight away: the loading page (and the QML engine with it) only when the
    // last server is connected to again; otherwise the selector, the stack's first page, stays.
    if (!serverToResume().isEmpty())
        showLoading();
    QMetaObject::invokeMethod(this, "afterConstruction", Qt::QueuedConnection);
}

MainWindow::~MainWindow()
{
    // Nothing the server says reaches the pages, or builds one, while they go.
    disconnect(client, nullptr, this, nullptr);
    delete gate;
    // The pages, the application page among them, go now rather than through the event loop;
    // the stack is forgotten first, so that dying pages do not reach into it.
    QStackedWidget *pages = stack;
    stack = nullptr;
    delete pages;
    // A director's signal that still comes (a call ending as its parts go) must neither reach a
    // window gone nor make a new one.
    if (callDirector)
        callDirector->disconnect(this);
    if (chatCallDirector)
        chatCallDirector->disconnect(this);
    delete std::exchange(callWidget, nullptr);
    delete std::exchange(chatCallWidget, nullptr);
    delete std::exchange(chatCallDirector, nullptr);
    delete audio;
    delete systemTray;
}

QStackedWidget *MainWindow::pageStack() const
{
    return stack;
}

DoubleWidget *MainWindow::applicationPage() const
{
    return doubleWidget;
}

QWidget *MainWindow::currentPage() const
{
    return stack ? stack->currentWidget() : nullptr;
}

void MainWindow::buildAlerts()
{
    connect(alerts, &AlertsWidget::toggleMe, alerts, &QWidget::setVisible);
    auto *connectionAlert = new ConnectionAlertWidget(alerts);
    connect(connectionAlert, &ConnectionAlertWidget::reconnectToServer, this,
            &MainWindow::onConnectionAlertReconnect);
    connect(connectionAlert, &ConnectionAlertWidget::disconnectFromServer, this,
            &MainWindow::onConnectionAlertDisconnect);
    alerts->addAlert(ConnectionAlert, connectionAlert, QString());

    auto *updateAlert = new UpdateAlertWidget(alerts);
    connect(client, &WSClient::startUpdater, updateAlert, &UpdateAlertWidget::startUpdater);
    connect(updateAlert, &UpdateAlertWidget::updateAccepted, alerts,
            [this] { alerts->hideAlert(UpdateAlert); });
    connect(updateAlert, &UpdateAlertWidget::readyToUpdate, alerts,
            [this] { alerts->showAlert(UpdateAlert, QString()); });
    alerts->addAlert(UpdateAlert, updateAlert, QString());
}

void MainWindow::connectTray()
{
    connect(systemTray, &AppSystemTray::toggleApplication, this, &MainWindow::showApplication);
    connect(systemTray, &AppSystemTray::exitApplication, this, &MainWindow::exitApplication);
    connect(ContactList::instance(), &ContactList::sgUpdateUnread, systemTray,
            &AppSystemTray::setUnreadCount);
    connect(client, &WSClient::setUnreadCount, systemTray, &AppSystemTray::setUnreadCount);
    connect(client, &WSClient::logout, systemTray,
            [this](QJsonObject *) { systemTray->setUnreadCount(0); });

    // The object is the dispatcher's local: handled before the emission returns.
    const auto notify = [this](QJsonObject *json) {
        if (!isActiveWindow())
            systemTray->showNotification(json);
    };
    for (auto signal :
         {&WSClient::messageReceived, &WSClient::dialog_file_sent, &WSClient::dialog_gk_request,
          &WSClient::subscribe_request, &WSClient::messageSDReceived, &WSClient::chat_message,
          &WSClient::chat_file_sent, &WSClient::chat_gk_request})
        connect(client, signal, this, notify, Qt::DirectConnection);
}

void MainWindow::connectPages()
{
    // The selector alone first: it is the first page at a first start. The other pages come
    // when they are first shown or first told something (the accessors below build them).
    stack = new QStackedWidget;
    serverSelectorPage = new ServerSelector;
    stack->addWidget(serverSelectorPage);
    activePage = stack->currentWidget();

    connect(stack, &QStackedWidget::currentChanged, this, &MainWindow::onCurrentIndexChanged);
    connect(serverSelectorPage, &ServerSelector::openServerEditor, this,
            &MainWindow::showServerEditor);
    connect(serverSelectorPage, &ServerSelector::connectToServer, this,
            &MainWindow::showLoadingWithDisconnectButton);
    connect(serverSelectorPage, &ServerSelector::connectToServer, client, &WSClient::start);

    // A page not built yet has nothing to clear.
    connect(client, &WSClient::criticalError, this, [this] {
        if (authPage)
            authPage->clearLogin();
    });
    connect(client, &WSClient::login, this, [this](bool admin) {
        isAdmin = admin;
        if (authPage)
            authPage->clearLogin();
    });
    connect(client, &WSClient::passwordResetRequestResult, this,
            [this](bool result) { resetPasswordForm()->onPasswordResetRequestResult(result); });
    connect(client, &WSClient::passwordResetResult, this,
            [this](bool result) { resetPasswordForm()->onPasswordResetResult(result); });
    connect(client, &WSClient::registrationCodeRejected, this,
            [this] { registrationCodeForm()->onRegistrationCodeRejected(); });
    connect(client, &WSClient::registrationCodeAccepted, this, [this](const QString &code) {
        registrationCodeForm()->onRegistrationCodeAccepted();
        registrationForm()->onRegistrationCodeAccepted(code);
    });
    connect(client, &WSClient::registrationFailed, this, [this](const QStringList &errors) {
        registrationForm()->onRegistrationFailed(errors);
    });
    connect(client, &WSClient::registrationSuccess, this, [this] {
        authorisationPage()->showRegistered(registrationForm()->submittedLogin());
        registrationForm()->clearForm();
    });

    layout->addWidget(stack, 1, 0);
}

ServerEditor *MainWindow::serverEditor()
{
    if (serverEditorPage)
        return serverEditorPage;
    serverEditorPage = new ServerEditor;
    stack->addWidget(serverEditorPage);
    connect(serverEditorPage, &ServerEditor::openServerSelector, this,
            &MainWindow::showServerSelector);
    connect(serverEditorPage, &ServerEditor::serversUpdated, serverSelectorPage,
            &ServerSelector::updateServerList);
    return serverEditorPage;
}

Wnd_Auth *MainWindow::authorisationPage()
{
    if (authPage)
        return authPage;
    authPage = new Wnd_Auth;
    stack->addWidget(authPage);
    connect(authPage, &Wnd_Auth::sgForgotPassword, this, &MainWindow::showResetPassword);
    connect(authPage, &Wnd_Auth::regButtonClicked, this, &MainWindow::showRegistrationCode);
    connect(authPage, &Wnd_Auth::changeServerButtonClicked, client, &WSClient::stop);
    connect(authPage, &Wnd_Auth::changeServerButtonClicked, this, &MainWindow::showServerSelector);
    connect(authPage, &Wnd_Auth::changeServerButtonClicked, this,
            &MainWindow::clearLastConnectSerevr);
    connect(authPage, &Wnd_Auth::loginData, this, &MainWindow::showLoading);
    connect(authPage, &Wnd_Auth::loginData, client, &WSClient::sendLogin);
    return authPage;
}

Wnd_ResetPwd *MainWindow::resetPasswordForm()
{
    if (resetPasswordPage)
        return resetPasswordPage;
    resetPasswordPage = new Wnd_ResetPwd;
    stack->addWidget(resetPasswordPage);
    connect(resetPasswordPage, &Wnd_ResetPwd::cancel, this, &MainWindow::showAuthorisation);
    connect(resetPasswordPage, &Wnd_ResetPwd::getCode, this, &MainWindow::showLoading);
    connect(resetPasswordPage, &Wnd_ResetPwd::getCode, client, &WSClient::passwordResetRequest);
    connect(resetPasswordPage, &Wnd_ResetPwd::saveNewPassword, client, &WSClient::passwordReset);
    return resetPasswordPage;
}

Wnd_RegistrationCode *MainWindow::registrationCodeForm()
{
    if (registrationCodePage)
        return registrationCodePage;
    registrationCodePage = new Wnd_RegistrationCode;
    stack->addWidget(registrationCodePage);
    connect(registrationCodePage, &Wnd_RegistrationCode::cancelRegistration, this,
            &MainWindow::showAuthorisation);
    connect(registrationCodePage, &Wnd_RegistrationCode::checkCode, this, &MainWindow::showLoading);
    connect(registrationCodePage, &Wnd_RegistrationCode::checkCode, client,
            &WSClient::checkRegistrationCode);
    return registrationCodePage;
}

Wnd_Registration *MainWindow::registrationForm()
{
    if (registrationPage)
        return registrationPage;
    registrationPage = new Wnd_Registration;
    stack->addWidget(registrationPage);
    connect(registrationPage, &Wnd_Registration::cancelRegistration, this,
            &MainWindow::showAuthorisation);
    connect(registrationPage, &Wnd_Registration::registrate, this, &MainWindow::showLoading);
    connect(registrationPage, &Wnd_Registration::registrate, client, &WSClient::doRegistration);
    return registrationPage;
}

void MainWindow::connectServer()
{
    connect(client, &WSClient::connected, this, &MainWindow::onConnected);
    connect(this, &MainWindow::fakeRelogin, client, &WSClient::sendFakeRelogin);
    connect(client, &WSClient::connectionError, this, &MainWindow::onConnectionError);
    connect(client, &WSClient::loginTimedOut, this, &MainWindow::onLoginTimedOut);
    connect(client, &WSClient::logout, this, [this](QJsonObject *) { showAuthorisation(); });
    connect(client, &WSClient::auth, this, &MainWindow::onAuth);
    connect(client, &WSClient::authError, this, &MainWindow::onAuthError);
    connect(client, &WSClient::contactListReceived, this, &MainWindow::showDoubleWidget);
    connect(client, &WSClient::contactListReceived, this, &MainWindow::releaseFreeMemory);
    connect(client, &WSClient::loginSuccess, this, &MainWindow::showDoubleWidget);
    connect(client, &WSClient::passwordResetRequestResult, this, &MainWindow::showResetPassword);
    connect(client, &WSClient::passwordResetResult, this, &MainWindow::onPasswordResetResult);
    connect(client, &WSClient::registrationCodeRejected, this, &MainWindow::showRegistrationCode);
    connect(client, &WSClient::registrationCodeAccepted, this, &MainWindow::showRegistration);
    connect(client, &WSClient::registrationFailed, this, &MainWindow::showRegistration);
    connect(client, &WSClient::registrationSuccess, this, &MainWindow::showAuthorisation);

    setUpCalls();

    connect(client, &WSClient::criticalError, this, &MainWindow::onCriticalError);
    connect(client, &WSClient::criticalError, this, &MainWindow::showServerSelector);
    connect(client, &WSClient::criticalError, serverSelectorPage, &ServerSelector::showError);
    connect(client, &WSClient::criticalError, this, &MainWindow::clearLastConnectSerevr);
    connect(client, &WSClient::criticalError, callDirector,
            &Calls::CallsDirector::processUpdateRSAKey);
    connect(client, &WSClient::criticalError, client, &WSClient::stop);
}

void MainWindow::setUpCalls()
{
    audio = new AudioInput;
    audio->setAudioInput(settings->preferredAudioInput());
    connect(settings, &KorvainSettings::Settings::preferredAudioInputChanged, audio,
            &AudioInput::setAudioInput);

    // Reads the members at every call, so the directors may get it before both exist.
    const Calls::CallsDirector::CallInProgressFun callInProgress = [this] {
        if (chatCallDirector && chatCallDirector->callInProgress())
            return true;
        return callDirector && callDirector->callInProgress();
    };

    callDirector = new Calls::CallsDirector(audio, callInProgress, this);
    using Calls::CallsDirector;
    connect(client, &WSClient::logout, callDirector,
            [this](QJsonObject *) { callDirector->processUpdateRSAKey(); });
    connect(client, &WSClient::setIceServers, callDirector, &CallsDirector::setIceServers);
    connect(client, &WSClient::call_invite, callDirector, &CallsDirector::answerRequestCall);
    connect(client, &WSClient::call_sdp, callDirector, &CallsDirector::handleCallSDP);
    connect(callDirector, &CallsDirector::sendCallSDP, client, &WSClient::callSdpV2);
    connect(callDirector, &CallsDirector::callAccept, client, &WSClient::callAccept);
    connect(callDirector, &CallsDirector::callReject, client, &WSClient::callReject);
    connect(callDirector, &CallsDirector::requestCallInvite, client, &WSClient::requestCall);
    connect(client, &WSClient::call_invite_id, callDirector, &CallsDirector::requestPerformCall);
    connect(client, &WSClient::call_accept, callDirector, &CallsDirector::performCall);
    connect(client, &WSClient::call_reject, callDirector, &CallsDirector::hendleCallReject);
    connect(client, &WSClient::call_busy, callDirector,
            [this](QJsonObject *) { emit callDirector->callBusy(); });
    // Without the connection no "call_reject" will come to end a call.
    connect(client, &WSClient::connectionError, callDirector, &CallsDirector::connectionLost);
    connect(client, &WSClient::criticalError, callDirector, &CallsDirector::connectionLost);

    chatCallDirector = new Calls::ChatCallsDirector(client, callInProgress, audio);
    using Calls::ChatCallsDirector;
    connect(client, &WSClient::chatCallRinging, chatCallDirector,
            &ChatCallsDirector::handleIncomingCall);
    connect(client, &WSClient::chatCallUserAnswered, chatCallDirector,
            &ChatCallsDirector::handleNewCompanion);
    connect(client, &WSClient::chatCallPayload, chatCallDirector,
            &ChatCallsDirector::handlePayload);
    connect(client, &WSClient::chatCallState, chatCallDirector, &ChatCallsDirector::call);
    connect(client, &WSClient::chatCallP2pStates, chatCallDirector,
            &ChatCallsDirector::handleCompanionList);

    // The call windows, their QML screen and their sounds come with the first call that needs
    // them: each of the directors' signals to a window makes it first.
    using Calls::ChatCallWidget;
    toCallWindow(chatCallDirector, &ChatCallsDirector::accepted, &MainWindow::chatCallWindow,
                 &ChatCallWidget::connectionEstablished);
    toCallWindow(chatCallDirector, &ChatCallsDirector::outcomingCall, &MainWindow::chatCallWindow,
                 &ChatCallWidget::showOutcomingCall);
    toCallWindow(chatCallDirector, &ChatCallsDirector::incomingCall, &MainWindow::chatCallWindow,
                 &ChatCallWidget::showIncomingCall);
    toCallWindow(chatCallDirector, &ChatCallsDirector::connectionStateChanged,
                 &MainWindow::chatCallWindow, &ChatCallWidget::updateConnectionState);
    toCallWindow(chatCallDirector, &ChatCallsDirector::callEnd, &MainWindow::chatCallWindow,
                 &ChatCallWidget::callEnd);

    using Calls::CallWidget;
    toCallWindow(callDirector, &CallsDirector::incomingCall, &MainWindow::callWindow,
                 &CallWidget::showIncomingCall);
    toCallWindow(callDirector, &CallsDirector::outcomingCall, &MainWindow::callWindow,
                 &CallWidget::showOutcomingCall);
    toCallWindow(callDirector, &CallsDirector::callNotStarted, &MainWindow::callWindow,
                 &CallWidget::showNotStarted);
    toCallWindow(callDirector, &CallsDirector::connectionEstablished, &MainWindow::callWindow,
                 &CallWidget::connectionEstablished);
    toCallWindow(callDirector, &CallsDirector::initConnection, &MainWindow::callWindow,
                 &CallWidget::initConnection);
    toCallWindow(callDirector, &CallsDirector::microphoneDetectionError, &MainWindow::callWindow,
                 &CallWidget::microphoneDetectionError);
    toCallWindow(callDirector, &CallsDirector::callEnd, &MainWindow::callWindow,
                 &CallWidget::callEnd);
    toCallWindow(callDirector, &CallsDirector::callBusy, &MainWindow::callWindow,
                 &CallWidget::callBusy);
    toCallWindow(callDirector, &CallsDirector::faileContactStreamer, &MainWindow::callWindow,
                 &CallWidget::faileContactStreamer);
    toCallWindow(callDirector, &CallsDirector::streamerNotDetected, &MainWindow::callWindow,
                 &CallWidget::streamerNotDetected);
    toCallWindow(callDirector, &CallsDirector::streamerReadyToIncomming, &MainWindow::callWindow,
                 &CallWidget::streamerReadyToIncomming);
    toCallWindow(callDirector, &CallsDirector::streamerReadyToOutcomming, &MainWindow::callWindow,
                 &CallWidget::streamerReadyToOutcomming);

    applyLocalIceServers();
}

Calls::ChatCallWidget *MainWindow::chatCallWindow()
{
    if (chatCallWidget)
        return chatCallWidget;
    chatCallWidget = new Calls::ChatCallWidget;
    using Calls::ChatCallWidget;
    using Calls::ChatCallsDirector;
    connect(chatCallWidget, &ChatCallWidget::requestAccept, chatCallDirector,
            &ChatCallsDirector::accept);
    connect(chatCallWidget, &ChatCallWidget::micStateChange, audio,
            [this](bool on) { switchMicrophone(on); });
    connect(chatCallWidget, &ChatCallWidget::requestReject, chatCallDirector,
            &ChatCallsDirector::hangUp);
    return chatCallWidget;
}

Calls::CallWidget *MainWindow::callWindow()
{
    if (callWidget)
        return callWidget;
    callWidget = new Calls::CallWidget;
    using Calls::CallWidget;
    using Calls::CallsDirector;
    connect(callWidget, &CallWidget::micStateChange, audio,
            [this](bool on) { switchMicrophone(on); });
    connect(callWidget, &CallWidget::requestAccept, callDirector,
            &CallsDirector::createRequestCallAccept);
    connect(callWidget, &CallWidget::requestReject, callDirector,
            &CallsDirector::createRequestCallReject);
    return callWidget;
}

// An invitation must not wait for its window to be built: once the application page is drawn
// whole, the windows are made one step per turn of the event loop, each made, then styled and
// given its native window, then laid out to its size and drawn once off screen, as its first
// show would, hidden until a call shows it. The group call window's scene is rendered for the
// first time in that drawing (at its first size), a frame's worth of glyphs and images.
void MainWindow::prepareCallWindows()
{
    if (state != ApplicationShown)
        return;
    if (!callWidget) {
        callWindow();
    } else if (!callWidget->testAttribute(Qt::WA_WState_Created)) {
        callWidget->ensurePolished();
        callWidget->winId();
    } else if (!chatCallWidget) {
        chatCallWindow();
    } else if (!chatCallWidget->testAttribute(Qt::WA_WState_Created)) {
        chatCallWidget->ensurePolished();
        chatCallWidget->winId();
    } else if (callWidget->testAttribute(Qt::WA_PendingResizeEvent)) {
        // Drawing a hidden window delivers the size it will show at first.
        callWidget->grab();
    } else if (chatCallWidget->testAttribute(Qt::WA_PendingResizeEvent)) {
        chatCallWidget->grab();
    } else {
        return;
    }
    QTimer::singleShot(0, this, &MainWindow::prepareCallWindows);
}

void MainWindow::switchMicrophone(bool on)
{
    if (on)
        audio->start();
    else
        audio->stop();
}

void MainWindow::applyLocalIceServers()
{
    QFile file(QStringLiteral("webRTC.config"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A broken file must not cut the server's ICE servers off for an empty list.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcMainWindow) << "webRTC.config is not a JSON object, ignored:"
                                << error.errorString();
        return;
    }
    qCInfo(lcMainWindow) << "ICE servers from webRTC.config";
    emit client->setIceServers(document.object());
    disconnect(client, &WSClient::setIceServers, nullptr, nullptr);
}

void MainWindow::showApplication()
{
    showNormal();
    raise();
    activateWindow();
    // Where the platform left the focus on the window while it was hidden (offscreen does), the
    // request above finds it active already and the widgets never hear of it.
    if (!isActiveWindow() && windowHandle() && windowHandle()->isActive())
        QApplication::setActiveWindow(this);
    settings->restoreGeometry(this);
}

void MainWindow::makeCollapse()
{
    if (state != ApplicationShown)
        return;
    // Hidden, only the tray could bring the window back: without one it stays on the task bar.
    if (settings->collapseType() || !systemTray->isAvailable())
        showMinimized();
    else
        hide();
    showPincode();
}

void MainWindow::hibernationCollapse()
{
    if (state == ApplicationShown)
        showPincode();
}

void MainWindow::afterConstruction()
{
    systemTray->setUnreadCount(0);
    systemTray->setVisible(true);

    const QString address = serverToResume();
    // The selector is the first page already; a server chosen on it meanwhile keeps its page.
    if (!address.isEmpty())
        client->start(address);
    else if (currentPage() == serverSelectorPage)
        showServerSelector();
}

QString MainWindow::serverToResume() const
{
    const QString last = settings->lastConnectedServer();
    if (last.isEmpty())
        return QString();
    const QString address = last.mid(SchemeLength);
    return settings->servers().contains(address, Qt::CaseSensitive) ? address : QString();
}

void MainWindow::showLoading()
{
    auto *loading = new Wnd_Loading(false);
    stack->addWidget(loading);
    stack->setCurrentWidget(loading);
    connect(stack, &QStackedWidget::currentChanged, loading, &QObject::deleteLater);
}

void MainWindow::showLoadingWithDisconnectButton()
{
    auto *loading = new Wnd_Loading(true);
    connect(loading, &Wnd_Loading::requestDisconnect, client, &WSClient::stop);
    connect(loading, &Wnd_Loading::requestDisconnect, this, &MainWindow::showServerSelector);
    stack->addWidget(loading);
    stack->setCurrentWidget(loading);
    connect(stack, &QStackedWidget::currentChanged, loading, &QObject::deleteLater);
}

void MainWindow::showRegistration()
{
    stack->setCurrentWidget(registrationForm());
}

void MainWindow::showRegistrationCode()
{
    stack->setCurrentWidget(registrationCodeForm());
}

void MainWindow::showServerSelector()
{
    // Another server, or this one chosen anew: what ended the last log-in is no news there.
    loginNotice.clear();
    dropSession();
    stack->setCurrentWidget(serverSelectorPage);
}

void MainWindow::showServerEditor()
{
    stack->setCurrentWidget(serverEditor());
}

void MainWindow::showAuthorisation()
{
    dropSession();
    stack->setCurrentWidget(authorisationPage());
}

void MainWindow::showResetPassword()
{
    stack->setCurrentWidget(resetPasswordForm());
}

void MainWindow::showPincode()
{
    if (state == Locked)
        return;
    state = Locked;
    emit sessionLocked();
    addPinPage();
}

void MainWindow::addPinPage()
{
    auto *pin = new Wnd_PinCode;
    connect(pin, &Wnd_PinCode::logout, client, &WSClient::proceedLogout);
    connect(pin, &Wnd_PinCode::checkPassword, client, &WSClient::sendRelogin);
    addTemporaryPage(pin);
    connect(stack, &QStackedWidget::currentChanged, pin, &QObject::deleteLater);
}

void MainWindow::addTemporaryPage(QWidget *page)
{
    stack->addWidget(page);
    stack->setCurrentWidget(page);
    connect(page, &QObject::destroyed, this, [this, page] {
        if (stack)
            stack->removeWidget(page);
    });
}

void MainWindow::initDoubleWidget()
{
    doubleWidget = new DoubleWidget;
    doubleWidget->onLogin(isAdmin);
    connect(doubleWidget, &DoubleWidget::requestChatCall, chatCallDirector,
            &Calls::ChatCallsDirector::requestCall);
    connect(client, &WSClient::login, doubleWidget, &DoubleWidget::onLogin);
    connect(doubleWidget, &DoubleWidget::settingsUpdated, this, &MainWindow::settingsChanged);
    connect(doubleWidget, &DoubleWidget::requestCall, callDirector,
            &Calls::CallsDirector::createRequestCallInvite);
    connect(systemTray, &AppSystemTray::notificationMessageClicked, doubleWidget,
            &DoubleWidget::onNotificationMessageClicked);
    addTemporaryPage(doubleWidget);
}

void MainWindow::showDoubleWidget()
{
    qCInfo(lcMainWindow) << "void MainWindow::showDoubleWidget()";
    state = ApplicationShown;
    emit sessionStarted();
    if (doubleWidget)
        stack->setCurrentWidget(doubleWidget);
    else
        initDoubleWidget();
    if ((!callWidget || !chatCallWidget) && !pageDrawn)
        pageDrawn = new DrawnWatch(doubleWidget, [this] { prepareCallWindows(); });
}

void MainWindow::releaseFreeMemory()
{
#ifdef __GLIBC__
    // Reading a large contact list leaves tens of MiB of freed heap that glibc keeps; given back
    // once the pages have been filled from it.
    QTimer::singleShot(0, this, [] { malloc_trim(0); });
#endif
}

void MainWindow::resetDoubleWidget()
{
    dropApplicationPage();
}

void MainWindow::dropSession()
{
    dropApplicationPage();
    state = NotLoggedIn;
    emit sessionLocked();
}

void MainWindow::dropApplicationPage()
{
    isAdmin = false;
    if (!doubleWidget)
        return;
    doubleWidget->deleteLater();
    doubleWidget = nullptr;
    // At once: a reply read right behind the log-out must not run the account's key callbacks.
    ZD_Crypt::instance()->dropPendingRequests();
    // Posted after the page's deletion: the page lets go of the items before they go.
    QTimer::singleShot(0, ContactList::instance(),
                       [] { ContactList::instance()->clearAtLogout(); });
}

void MainWindow::onConnected()
{
    alerts->hideAlert(ConnectionAlert);
}

void MainWindow::onAuth(QString code)
{
    // Of the connection before this one: said on the page this greeting brings, if any.
    const QString notice = std::exchange(loginNotice, QString());
    if (state == ApplicationShown) {
        if (reconnecting)
            emit fakeRelogin();
        return;
    }
    reconnecting = false;
    if (code == QLatin1String("ok")) {
        showAuthorisation();
        if (!notice.isEmpty())
            authorisationPage()->showError(notice);
    } else if (code == QLatin1String("locked")) {
        showPincode();
    } else {
        showAuthorisation();
        authorisationPage()->showError(tr("Неизвестная команда авторизации"));
    }
}

// The connection has ended and its alert says why. Under the alert the user keeps the page they
// were on, and the lock page asks again; the log-in page the reconnect may bring says it too.
void MainWindow::onLoginTimedOut()
{
    // Nothing is kept of an account that did not get in: no page holds its records.
    if (state == NotLoggedIn)
        ContactList::instance()->clearAtLogout();
    if (state == Locked) {
        // The lock page waits, in its loading look, for an answer that will not come.
        addPinPage();
    }
    if (state != ApplicationShown)
        loginNotice = tr("Сервер слишком долго не отвечал на вход. Попробуйте войти ещё раз.");
}

void MainWindow::onAuthError(QString error)
{
    reconnecting = false;
    authorisationPage()->showError(error);
    showAuthorisation();
}

void MainWindow::onPasswordResetResult(bool result)
{
    if (!result)
        stack->setCurrentWidget(resetPasswordForm());
}

void MainWindow::exitApplication()
{
    client->stop();
    systemTray->hide();
    QCoreApplication::quit();
}

void MainWindow::onConnectionAlertReconnect()
{
    reconnecting = true;
    client->start(settings->currentServer().mid(SchemeLength));
}

void MainWindow::onConnectionAlertDisconnect()
{
    reconnecting = false;
    client->stop();
    showServerSelector();
    clearLastConnectSerevr();
    alerts->hideAlert(ConnectionAlert);
}

void MainWindow::onCriticalError()
{
    reconnecting = false;
}

void MainWindow::onConnectionError(QString error)
{
    if (activePage == serverSelectorPage || previousPage == serverSelectorPage) {
        serverSelectorPage->showError(error);
        showServerSelector();
        clearLastConnectSerevr();
        return;
    }
    alerts->showAlert(ConnectionAlert, error);
}

void MainWindow::onCurrentIndexChanged(int index)
{
    previousPage = activePage;
    activePage = stack->widget(index);
}

void MainWindow::clearLastConnectSerevr()
{
    settings->setLastConnectedServer(QString());
}

bool MainWindow::event(QEvent *event)
{
    // Where the window went, for the log and for whoever watches the program from outside.
    switch (event->type()) {
    case QEvent::Show:
        qCInfo(lcMainWindow) << "window shown";
        break;
    case QEvent::Hide:
        qCInfo(lcMainWindow) << "window hidden";
        break;
    case QEvent::WindowDeactivate:
        qCInfo(lcMainWindow) << "window deactivated";
        break;
    case QEvent::WindowActivate:
        qCInfo(lcMainWindow) << "window activated";
        if (doubleWidget && currentPage() == doubleWidget)
            doubleWidget->onWindowActivated();
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            if (auto *page = dynamic_cast<IPressEscape *>(currentPage()))
                page->onPressEscape();
        }
        break;
    case QEvent::WindowStateChange:
        qCInfo(lcMainWindow) << (isMinimized() ? "window minimised" : "window restored");
        if (state != NotLoggedIn) {
            if (isMinimized())
                showPincode();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    settings->saveGeometry(this);
    // Only the tray can bring a hidden window back: without one, closing ends the program, as
    // the tray's exit would, and does not leave it running where nobody can end it.
    if (state != NotLoggedIn && systemTray->isAvailable()) {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        hide();
        showPincode();
        event->ignore();
        return;
    }
    QGuiApplication::setQuitOnLastWindowClosed(true);
    event->accept();
    if (state != NotLoggedIn)
        exitApplication();
}

bool MainWindow::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
#ifdef Q_OS_WIN
    const MSG *msg = static_cast<const MSG *>(message);
    const bool suspend = msg->message == WM_POWERBROADCAST && msg->wParam == PBT_APMSUSPEND;
    const bool unlock = msg->message == WM_WTSSESSION_CHANGE && msg->wParam == WTS_SESSION_UNLOCK;
    if (suspend || unlock) {
        hibernationCollapse();
        return true;
    }
#endif
    // Elsewhere the platform layer's session notices reach hibernationCollapse().
    return QWidget::nativeEvent(eventType, message, result);
}
