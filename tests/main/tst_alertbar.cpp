/*
 * Checks how AlertsWidget stacks named alerts: which one is on screen, when toggleMe fires and
 * when an alert gets deleted. Bar plays the main window by feeding toggleMe back into setVisible,
 * so a visibility check covers the signal and the widget together. TextAlert records the text of
 * every activate() call, which lets a test compare activations in order. Tests register alerts
 * with addAlert, drive them by name through showAlert, hideAlert and removeAlert, and read the
 * outcome from the inner QStackedWidget.
 */
#include "ui/main/AlertWidget.h"
#include "ui/main/AlertsWidget.h"

#include <QtTest>

#include <QPointer>
#include <QStackedWidget>

namespace {

// An alert that remembers the texts it was shown with.
class TextAlert : public AlertWidget {
public:
    explicit TextAlert(QWidget *parent = nullptr)
        : AlertWidget(parent)
    {
    }
    QStringList texts;
    void activate(const QString &text) override { texts << text; }
};

// The bar as the main window wires it: it shows and hides itself on toggleMe.
struct Bar {
    QWidget window;
    AlertsWidget *alerts = new AlertsWidget(&window);
    // Members are built in declaration order, so the spy has to stay below alerts, which it
    // connects to.
    QSignalSpy toggles{alerts, &AlertsWidget::toggleMe};

    Bar()
    {
        QObject::connect(alerts, &AlertsWidget::toggleMe, alerts, &QWidget::setVisible);
        // isVisible() is true only when the ancestors are shown too, so without this the bar would
        // count as invisible even after toggleMe(true).
        window.show();
    }
    // Null when the stack is empty, which is what tests expect for a bar with nothing shown.
    QWidget *onScreen() const { return alerts->findChild<QStackedWidget *>()->currentWidget(); }
    QList<bool> toggled() const
    {
        QList<bool> values;
        for (const QList<QVariant> &call : toggles)
            values << call.at(0).toBool();
        return values;
    }
};

} // namespace

class TestAlertBar : public QObject {
    Q_OBJECT
private slots:
    void hiddenAtStartWithItsStyle();
    void latestShownIsOnTop_data();
    void latestShownIsOnTop();
    void togglesOnlyWhenEmptyOrHidden();
    void showingActivatesEveryTime();
    void replacingTheAlertOnScreen();
    void replacingAnAlertBelow();
    void removeDeletesTheAlert();
    void alertsWithoutParentDieWithTheBar();
    void onlyTheAlertOnTheStackIsPainted();
};

void TestAlertBar::hiddenAtStartWithItsStyle()
{
    AlertsWidget alerts;
    QVERIFY(alerts.isHidden());
    // Looks for one colour rather than the full sheet, so the other rules may change freely.
    QVERIFY(alerts.styleSheet().contains(QStringLiteral("#3761ad")));
}

void TestAlertBar::latestShownIsOnTop_data()
{
    QTest::addColumn<QStringList>("steps"); // "show a", "hide b", "remove a"
    QTest::addColumn<QString>("onScreen");  // empty: the bar is hidden

    QTest::newRow("latest on top") << QStringList{"show a", "show b"} << "b";
    QTest::newRow("hiding the top reveals the one before")
        << QStringList{"show a", "show b", "hide b"} << "a";
    QTest::newRow("hiding one below changes nothing")
        << QStringList{"show a", "show b", "hide a"} << "b";
    // The second "show a" turns the order a, b into b, a, so hiding a uncovers b.
    QTest::newRow("showing again moves to the top")
        << QStringList{"show a", "show b", "show a", "hide a"} << "b";
    QTest::newRow("both hidden") << QStringList{"show a", "show b", "hide b", "hide a"} << "";
    // x is never registered, so both calls must leave a on screen.
    QTest::newRow("unknown names") << QStringList{"show a", "show x", "hide x"} << "a";
    QTest::newRow("hiding what is not shown") << QStringList{"show a", "hide b"} << "a";
    QTest::newRow("removed from the top") << QStringList{"show a", "show b", "remove b"} << "a";
    QTest::newRow("nothing shown") << QStringList{"hide a"} << "";
}

void TestAlertBar::latestShownIsOnTop()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, onScreen);

    Bar bar;
    // QPointer turns null when "remove" deletes an alert, where a raw pointer would dangle.
    QMap<QString, QPointer<TextAlert>> alerts;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b")}) {
        alerts.insert(name, new TextAlert);
        bar.alerts->addAlert(name, alerts.value(name), QString());
    }
    for (const QString &step : steps) {
        // Takes everything after the first space: "show a" gives "a".
        const QString name = step.section(' ', 1);
        if (step.startsWith("show"))
            bar.alerts->showAlert(name, QString());
        else if (step.startsWith("hide"))
            bar.alerts->hideAlert(name);
        else
            bar.alerts->removeAlert(name);
    }
    // An empty expected name means two things at once: the bar is hidden and its stack has no
    // current widget.
    QCOMPARE(bar.alerts->isVisible(), !onScreen.isEmpty());
    QCOMPARE(bar.onScreen(), onScreen.isEmpty() ? nullptr : alerts.value(onScreen).data());
}

void TestAlertBar::togglesOnlyWhenEmptyOrHidden()
{
    Bar bar;
    auto *a = new TextAlert;
    auto *b = new TextAlert;
    bar.alerts->addAlert("a", a, QString());
    bar.alerts->addAlert("b", b, QString());
    QVERIFY(bar.toggles.isEmpty());

    bar.alerts->showAlert("a", QString());
    QCOMPARE(bar.toggled(), QList<bool>{true});
    QVERIFY(bar.alerts->isVisible());
    // Already visible, and showing the alert on top again does not blink the bar.
    bar.alerts->showAlert("b", QString());
    bar.alerts->showAlert("b", QString());
    bar.alerts->showAlert("a", QString());
    // The stack went from a to a, b and then b, a, so this hide still leaves b and must not
    // toggle.
    bar.alerts->hideAlert("a");
    QCOMPARE(bar.toggled(), QList<bool>{true});

    bar.alerts->hideAlert("b");
    // The extra parentheses keep the macro from splitting the list at its comma; a one-element
    // list does without them.
    QCOMPARE(bar.toggled(), (QList<bool>{true, false}));
    QVERIFY(!bar.alerts->isVisible());
    bar.alerts->showAlert("b", QString());
    QCOMPARE(bar.toggled(), (QList<bool>{true, false, true}));
}

void TestAlertBar::showingActivatesEveryTime()
{
    Bar bar;
    auto *a = new TextAlert;
    bar.alerts->addAlert("a", a, QStringLiteral("при регистрации"));
    // The text passed to addAlert is not delivered while the alert is off screen.
    QVERIFY(a->texts.isEmpty());
    bar.alerts->showAlert("a", QStringLiteral("первый"));
    bar.alerts->showAlert("a", QStringLiteral("второй"));
    QCOMPARE(a->texts, (QStringList{"первый", "второй"}));
}

void TestAlertBar::replacingTheAlertOnScreen()
{
    Bar bar;
    QPointer<TextAlert> old = new TextAlert;
    auto *replacement = new TextAlert;
    bar.alerts->addAlert("a", old, QString());
    bar.alerts->showAlert("a", QString());

    // Registering a name again while its alert is on screen swaps the widget in place: the new one
    // is activated with this text, and the bar does not toggle.
    bar.alerts->addAlert("a", replacement, QStringLiteral("новый"));
    QCOMPARE(bar.onScreen(), replacement);
    QCOMPARE(replacement->texts, QStringList{"новый"});
    // The old alert leaves the stack but is not deleted, unlike with removeAlert.
    QVERIFY(old);
    QCOMPARE(bar.alerts->findChild<QStackedWidget *>()->indexOf(old), -1);
    QCOMPARE(bar.toggled(), QList<bool>{true});

    bar.alerts->hideAlert("a");
    QVERIFY(!bar.alerts->isVisible());
}

void TestAlertBar::replacingAnAlertBelow()
{
    Bar bar;
    auto *old = new TextAlert;
    auto *top = new TextAlert;
    auto *replacement = new TextAlert;
    bar.alerts->addAlert("a", old, QString());
    bar.alerts->addAlert("b", top, QString());
    bar.alerts->showAlert("a", QString());
    bar.alerts->showAlert("b", QString());

    // Here a lies under b, so the name is rebound without touching the screen, and the new text
    // goes undelivered.
    bar.alerts->addAlert("a", replacement, QStringLiteral("новый"));
    QCOMPARE(bar.onScreen(), top);
    QVERIFY(replacement->texts.isEmpty());
    // The replaced alert stays on the stack: it comes back when the top one goes.
    bar.alerts->hideAlert("b");
    QCOMPARE(bar.onScreen(), old);
    // The name now leads to the replacement, even though the old widget was on screen a moment
    // ago.
    bar.alerts->showAlert("a", QStringLiteral("снова"));
    QCOMPARE(bar.onScreen(), replacement);
}

void TestAlertBar::removeDeletesTheAlert()
{
    Bar bar;
    QPointer<TextAlert> a = new TextAlert;
    bar.alerts->addAlert("a", a, QString());
    bar.alerts->showAlert("a", QString());
    bar.alerts->removeAlert("a");
    // Checked without returning to the event loop, so the deletion has to be immediate;
    // deleteLater() would fail here.
    QVERIFY(!a);
    QVERIFY(!bar.alerts->isVisible());
    // The name is forgotten along with the widget, so showing it has no effect.
    bar.alerts->showAlert("a", QString());
    QVERIFY(!bar.alerts->isVisible());
}

// The main window hands its connection alert over without a parent; it may never be shown.
void TestAlertBar::alertsWithoutParentDieWithTheBar()
{
    QPointer<TextAlert> neverShown = new TextAlert;
    QPointer<TextAlert> hiddenAgain = new TextAlert;
    {
        // The inner scope ends the bar's life before the checks. One alert was never on the stack
        // and the other has left it, so neither can count on the stack to delete it.
        AlertsWidget alerts;
        alerts.addAlert("connectionAlert", neverShown, QString());
        alerts.addAlert("other", hiddenAgain, QString());
        alerts.showAlert("other", QString());
        alerts.hideAlert("other");
        QVERIFY(neverShown->isHidden());
    }
    QVERIFY(!neverShown);
    QVERIFY(!hiddenAgain);
}

void TestAlertBar::onlyTheAlertOnTheStackIsPainted()
{
    // Alerts made as children of the bar, as the main window makes them.
    Bar bar;
    // Qt shows a parent's children along with it unless they were explicitly hidden, so an alert
    // that is registered but not on the stack could appear together with the bar.
    auto *first = new TextAlert(bar.alerts);
    auto *second = new TextAlert(bar.alerts);
    bar.alerts->addAlert("connectionAlert", first, QString());
    bar.alerts->addAlert("updateAlert", second, QString());
    QVERIFY(QTest::qWaitForWindowExposed(&bar.window));
    bar.alerts->showAlert("updateAlert", QString());
    QVERIFY(second->isVisible());
    QVERIFY(!first->isVisible());
    bar.alerts->showAlert("connectionAlert", QStringLiteral("lost"));
    QVERIFY(first->isVisible());
    QVERIFY(!second->isVisible());
}

// The Q_OBJECT class lives in a .cpp file, so its moc output must be included below or the test
// will not link.
QTEST_MAIN(TestAlertBar)
#include "tst_alertbar.moc"
