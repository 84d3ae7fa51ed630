#pragma once

#include <QPointer>
#include <QWidget>

class AlertsWidget;
class AppSystemTray;
class AudioInput;
class DoubleWidget;
class NetworkGate;
class QGridLayout;
class QStackedWidget;
class ServerEditor;
class ServerSelector;
class WSClient;
class Wnd_Auth;
class Wnd_Registration;
class Wnd_RegistrationCode;
class Wnd_ResetPwd;

namespace Calls {
class CallWidget;
class CallsDirector;
class ChatCallWidget;
class ChatCallsDirector;
} // namespace Calls

namespace KorvainSettings {
class Settings;
}

// The program's one top-level window: the page stack under the alert bar, the tray, and the
// wiring of pages and calls to the server connection. It keeps the session state and locks the
// session on inactivity, on minimising or closing, on the platform's notices and on the server's
// word.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    enum SessionState { NotLoggedIn = 0, ApplicationShown = 1, Locked = 2 };

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Test seams.
    int sessionState() const { return state; }
    bool isReconnecting() const { return reconnecting; }
    QStackedWidget *pageStack() const;
    QWidget *currentPage() const;
    DoubleWidget *applicationPage() const;
    ServerSelector *serverSelector() const { return serverSelectorPage; }
    // The log-in page, built now if it is not yet.
    Wnd_Auth *authorisationPage();
    AlertsWidget *alertBar() const { return alerts; }
    AppSystemTray *tray() const { return systemTray; }
    AudioInput *audioInput() const { return audio; }
    Calls::CallsDirector *callsDirector() const { return callDirector; }
    Calls::ChatCallsDirector *chatCallsDirector() const { return chatCallDirector; }
    // The call windows, made one at a time once the application page has been drawn, or at the
    // first call of each when it comes first.
    Calls::CallWidget *callWindow();
    Calls::ChatCallWidget *chatCallWindow();

signals:
    void fakeRelogin();
    void sessionStarted();
    void sessionLocked();
    void settingsChanged();

public slots:
    void showApplication();
    void makeCollapse();
    void afterConstruction();
    void showLoading();
    void showLoadingWithDisconnectButton();
    void showRegistration();
    void showRegistrationCode();
    void showServerSelector();
    void showServerEditor();
    void showAuthorisation();
    void showPincode();
    void showResetPassword();
    void initDoubleWidget();
    void showDoubleWidget();
    void resetDoubleWidget();
    void onConnected();
    void onAuth(QString code);
    void onAuthError(QString error);
    void onPasswordResetResult(bool result);
    void exitApplication();
    void onConnectionAlertReconnect();
    void onConnectionAlertDisconnect();
    void onCriticalError();
    void onConnectionError(QString error);
    void onCurrentIndexChanged(int index);
    void hibernationCollapse();
    void clearLastConnectSerevr();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, long *result) override;

private:
    void buildAlerts();
    void connectTray();
    void connectPages();
    void setUpCalls();
    void connectServer();
    void applyLocalIceServers();
    // The director's signal reaches the slot of the window that `window` gives, made then.
    template <typename Director, typename Window, typename... Args>
    void toCallWindow(Director *director, void (Director::*signal)(Args...),
                      Window *(MainWindow::*window)(), void (Window::*slot)(Args...))
    {
        connect(director, signal, this,
                [this, window, slot](Args... args) { ((this->*window)()->*slot)(args...); });
    }
    // The pages past the selector, each built and wired at its first use.
    ServerEditor *serverEditor();
    Wnd_ResetPwd *resetPasswordForm();
    Wnd_RegistrationCode *registrationCodeForm();
    Wnd_Registration *registrationForm();
    void switchMicrophone(bool on);
    void prepareCallWindows();
    void addTemporaryPage(QWidget *page);
    // A new lock page in front, in place of any other.
    void addPinPage();
    // A reply of the log-in did not come and the connection was stopped.
    void onLoginTimedOut();
    // The address of the last server when it is still in the list, else empty.
    QString serverToResume() const;
    void releaseFreeMemory();
    // Leaves the session: no application page, state 0.
    void dropSession();
    void dropApplicationPage();

    NetworkGate *gate;
    int state = NotLoggedIn;
    bool isAdmin = false;
    bool reconnecting = false;
    QWidget *previousPage = nullptr;
    QWidget *activePage = nullptr;
    QGridLayout *layout;
    AlertsWidget *alerts;
    WSClient *client;
    KorvainSettings::Settings *settings;
    AppSystemTray *systemTray;
    QPointer<QStackedWidget> stack;
    ServerSelector *serverSelectorPage;
    Wnd_Registration *registrationPage = nullptr;
    Wnd_RegistrationCode *registrationCodePage = nullptr;
    ServerEditor *serverEditorPage = nullptr;
    Wnd_Auth *authPage = nullptr;
    Wnd_ResetPwd *resetPasswordPage = nullptr;
    QPointer<DoubleWidget> doubleWidget;
    Calls::CallsDirector *callDirector = nullptr;
    Calls::ChatCallsDirector *chatCallDirector = nullptr;
    // Without parents, as top-level windows and a process-wide source; the window ends them.
    AudioInput *audio = nullptr;
    Calls::ChatCallWidget *chatCallWidget = nullptr;
    Calls::CallWidget *callWidget = nullptr;
    QPointer<QObject> pageDrawn; // watches the application page until it has been drawn
    // Why the last log-in ended: said on the log-in page that the next greeting brings.
    QString loginNotice;
};
