// The PIN and loading screens: QML in QQuickWidgets with their controllers, driven by mouse and
// keyboard on the offscreen platform with the software scene graph.
#include "SandboxTestMain.h"

#include "app/Settings.h"
#include "core/web/WSClient.h"
#include "ui/main/Wnd_Loading.h"
#include "ui/main/Wnd_PinCode.h"

#include <QQmlContext>
#include <QQmlError>
#include <QQuickItem>

namespace {

const int NormalEcho = 0; // TextInput.Normal
// QML enums arrive through property() as plain ints, hence numbers here.
const int PasswordEcho = 2;

// Searches the whole tree below the root by objectName, so the names used in these tests have to
// stay in the QML. A missing one stops the run where asserts are enabled.
QQuickItem *item(QQuickWidget &view, const char *name)
{
    auto *found = view.rootObject()->findChild<QQuickItem *>(QLatin1String(name));
    Q_ASSERT(found);
    return found;
}

// The root object fills the widget, so scene coordinates can be used as widget coordinates for the
// mouse.
QPoint centre(QQuickItem *target)
{
    return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
}

// Clicks a place, not an item: a disabled or hidden item can be aimed at too, and the test then
// sees that nothing comes of it.
void click(QQuickWidget &view, const char *name)
{
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre(item(view, name)));
}

// Key events need an active window, so callers check the result before typing. The size is the one
// screensLoad() expects the root object to take on.
bool showActive(QQuickWidget &view)
{
    view.resize(885, 692);
    view.show();
    view.activateWindow();
    return QTest::qWaitForWindowActive(&view);
}

// The help line is looked up inside the password field, not in the whole screen.
QString helpText(QQuickWidget &view)
{
    return item(view, "password")
        ->findChild<QQuickItem *>(QStringLiteral("helpLine"))
        ->property("text")
        .toString();
}

QString typedText(QQuickWidget &view)
{
    return item(view, "password")->property("dataText").toString();
}

} // namespace

class TestLockScreens : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void screensLoad_data();
    void screensLoad();
    void emptyPasswordSendsNothing_data();
    void emptyPasswordSendsNothing();
    void passwordIsSentAndTheScreenWaits_data();
    void passwordIsSentAndTheScreenWaits();
    void refusedPasswordReturnsToInput();
    void connectionReportsTheRefusal();
    void eyeShowsThePasswordWhileHeld();
    void logoutAsksForIt();
    void sessionShort_data();
    void sessionShort();
    void disconnectButtonOnlyWhenAsked_data();
    void disconnectButtonOnlyWhenAsked();
};

void TestLockScreens::initTestCase()
{
    KorvainSettings::Settings::instance()->setCurrentServer(
        QStringLiteral("wss://chat.example.org"));
    // The screen sends as over a greeted connection (without one: tst_offlinelogin).
    WSClient::instance()->overrideOnline(true);
}

// Runs after every data row, when the screens of that row have gone out of scope and their deletes
// are waiting.
void TestLockScreens::cleanup()
{
    // A destroyed QQuickWidget hands its scene graph's textures to deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestLockScreens::screensLoad_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("PIN") << QStringLiteral("pin");
    QTest::newRow("loading") << QStringLiteral("loading");
    QTest::newRow("loading with button") << QStringLiteral("disconnect");
}

void TestLockScreens::screensLoad()
{
    QFETCH(QString, screen);
    std::unique_ptr<QQuickWidget> view;
    QString controller;
    if (screen == QLatin1String("pin")) {
        view = std::make_unique<Wnd_PinCode>();
        controller = QStringLiteral("pinCodeController");
    } else {
        view = std::make_unique<Wnd_Loading>(screen == QLatin1String("disconnect"));
        controller = QStringLiteral("loadingController");
    }
    QCOMPARE(view->status(), QQuickWidget::Ready);
    // Printed before the check, so that a failing run shows what the QML engine complained about.
    for (const QQmlError &error : view->errors())
        qWarning() << error.toString();
    QVERIFY(view->errors().isEmpty());
    // The widget is its own controller: QML reaches its methods and signals under this name, which
    // the QML files have to use as well.
    QCOMPARE(view->rootContext()->contextProperty(controller).value<QObject *>(), view.get());
    QCOMPARE(view->resizeMode(), QQuickWidget::SizeRootObjectToView);
    // Has to be changed together with the version the screens show.
    QCOMPARE(item(*view, "versionText")->property("text").toString(), QStringLiteral("3.8.7"));

    QVERIFY(showActive(*view));
    // Follows from the resize mode checked above: the root object takes the size of the widget.
    QCOMPARE(view->rootObject()->size(), QSizeF(885, 692));
}

void TestLockScreens::emptyPasswordSendsNothing_data()
{
    QTest::addColumn<bool>("enter");
    QTest::newRow("accept button") << false;
    QTest::newRow("Enter") << true;
}

void TestLockScreens::emptyPasswordSendsNothing()
{
    QFETCH(bool, enter);
    Wnd_PinCode pin;
    QSignalSpy sent(&pin, &Wnd_PinCode::checkPassword);
    QVERIFY(showActive(pin));
    if (enter)
        QTest::keyClick(&pin, Qt::Key_Return);
    else
        click(pin, "acceptButton");
    QCOMPARE(sent.size(), 0);
    QCOMPARE(helpText(pin), QStringLiteral("Пароль не может быть пустым"));
    QCOMPARE(item(pin, "password")->state(), QStringLiteral("Error"));
    // The empty string is QML's default state, here the input form. "loading" would mean that the
    // screen waits for an answer to a request it never sent.
    QCOMPARE(pin.rootObject()->state(), QString());
}

void TestLockScreens::passwordIsSentAndTheScreenWaits_data()
{
    // Return and the keypad's Enter are different key codes, and both have to submit.
    QTest::addColumn<int>("key"); // 0: the accept button
    QTest::newRow("accept button") << 0;
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestLockScreens::passwordIsSentAndTheScreenWaits()
{
    QFETCH(int, key);
    Wnd_PinCode pin;
    QSignalSpy sent(&pin, &Wnd_PinCode::checkPassword);
    QVERIFY(showActive(pin));
    // Typed without clicking the field first, so the field must have the focus as soon as the
    // screen opens.
    QTest::keyClicks(&pin, QStringLiteral("Secret-pass1"));
    QCOMPARE(typedText(pin), QStringLiteral("Secret-pass1"));
    if (key)
        QTest::keyClick(&pin, Qt::Key(key));
    else
        click(pin, "acceptButton");

    QCOMPARE(sent.size(), 1);
    // The first argument of the first emission.
    QCOMPARE(sent.first().first().toString(), QStringLiteral("Secret-pass1"));
    // The field is emptied on sending, so the password does not stay on the screen while it waits.
    QCOMPARE(typedText(pin), QString());
    QCOMPARE(pin.rootObject()->state(), QStringLiteral("loading"));
    QVERIFY(item(pin, "korvanLogo")->property("playing").toBool());
    // Transparent items keep their place and could still take clicks, so they must be disabled as
    // well. The opacity is read without waiting: a gradual fade would fail here.
    for (const char *name : {"password", "acceptButton", "logoutButton"}) {
        QVERIFY2(!item(pin, name)->isEnabled(), name);
        QCOMPARE(item(pin, name)->opacity(), 0.0);
    }
    for (const char *name : {"enterPassLabel", "rowSpacer2", "rowSpacer3"})
        QCOMPARE(item(pin, name)->opacity(), 0.0);
    // Clicks on the hidden buttons do nothing while waiting.
    click(pin, "acceptButton");
    // Still the one request from before, so a second click cannot send twice.
    QCOMPARE(sent.size(), 1);
}

void TestLockScreens::refusedPasswordReturnsToInput()
{
    Wnd_PinCode pin;
    QSignalSpy sent(&pin, &Wnd_PinCode::checkPassword);
    QVERIFY(showActive(pin));
    QTest::keyClicks(&pin, QStringLiteral("wrong"));
    click(pin, "acceptButton");
    QCOMPARE(pin.rootObject()->state(), QStringLiteral("loading"));

    // Stands in for the refusal from the connection; connectionReportsTheRefusal() covers the way
    // from the client to this signal.
    emit pin.authFailed();
    QCOMPARE(pin.rootObject()->state(), QString());
    QVERIFY(!item(pin, "korvanLogo")->property("playing").toBool());
    // Empty again, so the next attempt does not continue the refused text.
    QCOMPARE(typedText(pin), QString());
    QCOMPARE(helpText(pin), QStringLiteral("Неверный логин или пароль"));
    for (const char *name : {"password", "acceptButton", "logoutButton"}) {
        QVERIFY2(item(pin, name)->isEnabled(), name);
        QCOMPARE(item(pin, name)->opacity(), 1.0);
    }
    // Usable again at once.
    QTest::keyClicks(&pin, QStringLiteral("right"));
    QTest::keyClick(&pin, Qt::Key_Return);
    QCOMPARE(sent.size(), 2);
    // Exactly "right" and not "wrongright", which also shows that the field has the focus back
    // without a click.
    QCOMPARE(sent.last().first().toString(), QStringLiteral("right"));
}

void TestLockScreens::connectionReportsTheRefusal()
{
    Wnd_PinCode pin;
    QSignalSpy failed(&pin, &Wnd_PinCode::authFailed);
    // Called by name on the client. The test connects nothing itself, so the screen must have
    // connected to the client when it was made.
    QVERIFY(QMetaObject::invokeMethod(WSClient::instance(), "checkPasswordError"));
    QCOMPARE(failed.size(), 1);
}

void TestLockScreens::eyeShowsThePasswordWhileHeld()
{
    Wnd_PinCode pin;
    QVERIFY(showActive(pin));
    QQuickItem *field = item(pin, "password");
    // Taken once, so that press and release hit the same point.
    const QPoint eye = centre(item(pin, "eye"));
    QCOMPARE(field->property("echoMode").toInt(), PasswordEcho);
    // Press and release are sent separately because the text may be readable only between them.
    QTest::mousePress(&pin, Qt::LeftButton, Qt::NoModifier, eye);
    QCOMPARE(field->property("echoMode").toInt(), NormalEcho);
    QTest::mouseRelease(&pin, Qt::LeftButton, Qt::NoModifier, eye);
    QCOMPARE(field->property("echoMode").toInt(), PasswordEcho);
}

void TestLockScreens::logoutAsksForIt()
{
    Wnd_PinCode pin;
    QSignalSpy logout(&pin, &Wnd_PinCode::logout);
    QSignalSpy sent(&pin, &Wnd_PinCode::checkPassword);
    QVERIFY(showActive(pin));
    click(pin, "logoutButton");
    QCOMPARE(logout.size(), 1);
    // Logging out must not submit the password field on the way.
    QCOMPARE(sent.size(), 0);
}

void TestLockScreens::sessionShort_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("shown");
    // At most the first five characters are shown: "k2Jx9QmZ0pLr" becomes "k2Jx9", "ab" stays
    // whole, and an empty id gives a text in place of a blank.
    QTest::newRow("none") << QString() << QStringLiteral("Неизвестная сессия");
    QTest::newRow("stored") << QStringLiteral("k2Jx9QmZ0pLr") << QStringLiteral("k2Jx9");
    QTest::newRow("shorter than five") << QStringLiteral("ab") << QStringLiteral("ab");
}

void TestLockScreens::sessionShort()
{
    QFETCH(QString, session);
    QFETCH(QString, shown);
    // Stored before either screen is made; both must derive the same short form from it.
    KorvainSettings::Settings::instance()->setSessionId(session);
    Wnd_PinCode pin;
    Wnd_Loading loading(false);
    QCOMPARE(pin.sessionShort(), shown);
    QCOMPARE(loading.sessionShort(), shown);
}

void TestLockScreens::disconnectButtonOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("withButton");
    QTest::newRow("after a log-in request") << false;
    QTest::newRow("while connecting") << true;
}

void TestLockScreens::disconnectButtonOnlyWhenAsked()
{
    QFETCH(bool, withButton);
    Wnd_Loading loading(withButton);
    QSignalSpy disconnecting(&loading, &Wnd_Loading::requestDisconnect);
    QCOMPARE(loading.property("needShowDisconnectButton").toBool(), withButton);
    QVERIFY(showActive(loading));
    // Found in both rows, since the button exists either way and only its visibility differs.
    QQuickItem *button = item(loading, "disconnectButton");
    QCOMPARE(button->isVisible(), withButton);
    QVERIFY(item(loading, "korvanLogo")->property("playing").toBool());
    // In the row without the button this hits the place where it would be, and the signal must
    // stay silent.
    click(loading, "disconnectButton");
    QCOMPARE(disconnecting.size(), withButton ? 1 : 0);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestLockScreens)
#include "tst_lockscreens.moc"
