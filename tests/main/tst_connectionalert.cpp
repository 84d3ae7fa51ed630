/*
 * Checks the reconnect countdown of ConnectionAlertWidget, which runs from 5 to a single
 * reconnectToServer, and the two buttons that cut it short, both alone and inside an AlertsWidget.
 * Alert looks up the inner widgets by type, object name or text and folds the countdown row into
 * one string to compare. Time is moved by hand: tick() fires the pending timeout, so no test waits
 * for real seconds. activate() has to come before tick(), because it arms the timer that tick()
 * requires.
 */
#include "ui/main/AlertsWidget.h"
#include "ui/main/ConnectionAlertWidget.h"
#include "ui/widgets/ZDKorvainProgressBar.h"

#include <QtTest>

#include <QLabel>
#include <QPushButton>

namespace {

// The alert as a user sees it.
struct Alert {
    ConnectionAlertWidget widget;
    // Both spies connect to widget while being built, so widget must stay declared above them.
    QSignalSpy reconnects{&widget, &ConnectionAlertWidget::reconnectToServer};
    QSignalSpy disconnects{&widget, &ConnectionAlertWidget::disconnectFromServer};

    QTimer *tickTimer() const
    {
        // The loader has a QTimer of its own for blinking; searching direct children only keeps it
        // from being taken for the countdown timer.
        return widget.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    }
    // Fires the armed single-shot timer as the event loop would: it is inactive by then.
    void tick() const
    {
        QTimer *timer = tickTimer();
        // On failure QVERIFY returns without a value, so this helper has to stay void.
        QVERIFY(timer->isActive());
        // Stopping comes before the signal because the handler may arm the timer for the next
        // second; stopping afterwards would cancel that.
        timer->stop();
        // timeout is a private signal of QTimer and cannot be emitted from here, so it is invoked
        // by name.
        QMetaObject::invokeMethod(timer, "timeout");
    }
    QLabel *label(const QString &name) const { return widget.findChild<QLabel *>(name); }
    // Both captions, "Переподключение через:" and "Переподключение...", share this prefix, so the
    // label is found in either state.
    QLabel *caption() const { return labelStartingWith(QStringLiteral("Переподключение")); }
    // Picks the unnamed label whose text is an integer or empty. The object name matters because
    // helpErrorLabel is empty before the first activate() and would match as well.
    QLabel *number() const
    {
        for (QLabel *label : widget.findChildren<QLabel *>()) {
            bool isNumber = false;
            label->text().toInt(&isNumber);
            if (isNumber || label->text().isEmpty())
                if (label->objectName().isEmpty())
                    return label;
        }
        return nullptr;
    }
    QPushButton *button(const QString &text) const
    {
        for (QPushButton *button : widget.findChildren<QPushButton *>())
            if (button->text() == text)
                return button;
        return nullptr;
    }
    ZDKorvainProgressBar *loader() const { return widget.findChild<ZDKorvainProgressBar *>(); }
    // What the countdown row shows: "caption|number" or "caption|loader".
    QString state() const
    {
        // Uses isHidden() rather than isVisible(): the widget is never shown in these tests, so
        // isVisible() would be false for the number and the loader alike.
        return caption()->text() + '|' +
               (!number()->isHidden()   ? number()->text()
                : !loader()->isHidden() ? QStringLiteral("loader")
                                        : QString());
    }

private:
    QLabel *labelStartingWith(const QString &prefix) const
    {
        for (QLabel *label : widget.findChildren<QLabel *>())
            if (label->text().startsWith(prefix))
                return label;
        return nullptr;
    }
};

} // namespace

class TestConnectionAlert : public QObject {
    Q_OBJECT
private slots:
    void layoutAndTexts();
    void countsDownAndAsksOnce();
    void connectButtonAsksAtOnce();
    void disconnectButtonGivesUp();
    void showingAgainRestartsTheCountdown();
    void shownThroughTheBar();
    void loaderBlinksOnlyWhileShown();
};

void TestConnectionAlert::layoutAndTexts()
{
    Alert alert;
    QCOMPARE(alert.label("errorLabel")->text(), QStringLiteral("Ошибка соединения."));
    QVERIFY(alert.label("helpErrorLabel")->text().isEmpty());
    QCOMPARE(alert.state(), QStringLiteral("Переподключение через:|5"));
    for (const QString &text : {QStringLiteral("ОТКЛЮЧИТЬСЯ"), QStringLiteral("ПОДКЛЮЧИТЬСЯ")}) {
        QVERIFY2(alert.button(text), qPrintable(text));
        QCOMPARE(alert.button(text)->size(), QSize(120, 48));
    }
    QVERIFY(alert.loader()->isHidden());
    QCOMPARE(alert.loader()->size(), QSize(120, 48));
    QVERIFY(!alert.widget.styleSheet().isEmpty());

    // A blinking loader in the style's colours.
    alert.loader()->ensurePolished();
    // An unshown widget has not had its stylesheet applied yet; without the ensurePolished()
    // above, these colours would not come from the style.
    QCOMPARE(alert.loader()->colorProgress(), QColor(138, 171, 227));
    QCOMPARE(alert.loader()->colorContour(), QColor(255, 255, 255));
    QVERIFY(alert.loader()->findChild<QTimer *>());
    // Building the alert must not start the countdown, although the row already reads 5.
    QVERIFY(!alert.tickTimer()->isActive());
    // Nothing wakes the program up for a loader nobody sees.
    QVERIFY(!alert.loader()->findChild<QTimer *>()->isActive());
}

void TestConnectionAlert::countsDownAndAsksOnce()
{
    Alert alert;
    alert.widget.activate(QStringLiteral("Сервер недоступен"));
    QCOMPARE(alert.label("helpErrorLabel")->text(), QStringLiteral("Сервер недоступен"));
    QCOMPARE(alert.state(), QStringLiteral("Переподключение через:|5"));
    QVERIFY(alert.tickTimer()->isActive());
    // Being single-shot, the timer has to be armed again on every step, which the loop below
    // checks after each tick.
    QVERIFY(alert.tickTimer()->isSingleShot());
    QCOMPARE(alert.tickTimer()->interval(), 1000);

    // Four ticks take the number from 5 to 1 without a request.
    for (const QString &shown : QStringList{"4", "3", "2", "1"}) {
        alert.tick();
        QCOMPARE(alert.state(), QStringLiteral("Переподключение через:|") + shown);
        QVERIFY(alert.tickTimer()->isActive());
        QCOMPARE(alert.reconnects.count(), 0);
    }
    // The fifth tick asks for the reconnection instead of showing 0. The loader replaces the
    // number and the connect button goes away, but the user can still disconnect.
    alert.tick();
    QCOMPARE(alert.reconnects.count(), 1);
    QCOMPARE(alert.state(), QStringLiteral("Переподключение...|loader"));
    QVERIFY(alert.button("ПОДКЛЮЧИТЬСЯ")->isHidden());
    QVERIFY(!alert.button("ОТКЛЮЧИТЬСЯ")->isHidden());
    // Nothing left to fire a second request.
    QVERIFY(!alert.tickTimer()->isActive());
    QCOMPARE(alert.disconnects.count(), 0);
}

void TestConnectionAlert::connectButtonAsksAtOnce()
{
    Alert alert;
    alert.widget.activate(QStringLiteral("Сервер недоступен"));
    alert.tick();
    alert.tick();
    // Clicked with 3 on the counter: the request goes out at once, and the timer must stop or a
    // second one would follow.
    alert.button("ПОДКЛЮЧИТЬСЯ")->click();
    QCOMPARE(alert.reconnects.count(), 1);
    QCOMPARE(alert.state(), QStringLiteral("Переподключение...|loader"));
    QVERIFY(!alert.tickTimer()->isActive());
    QCOMPARE(alert.disconnects.count(), 0);
}

void TestConnectionAlert::disconnectButtonGivesUp()
{
    Alert alert;
    alert.widget.activate(QStringLiteral("Сервер недоступен"));
    alert.tick();
    alert.button("ОТКЛЮЧИТЬСЯ")->click();
    QCOMPARE(alert.disconnects.count(), 1);
    QCOMPARE(alert.reconnects.count(), 0);
    // Giving up also ends the countdown, otherwise a reconnection would start after the user
    // declined it.
    QVERIFY(!alert.tickTimer()->isActive());
}

void TestConnectionAlert::showingAgainRestartsTheCountdown()
{
    Alert alert;
    alert.widget.activate(QStringLiteral("первая ошибка"));
    alert.tick();
    alert.tick();
    alert.tick();
    QCOMPARE(alert.state(), QStringLiteral("Переподключение через:|2"));

    // A new error arrives with the counter at 2; it starts again from 5 rather than carrying on.
    alert.widget.activate(QStringLiteral("вторая ошибка"));
    QCOMPARE(alert.state(), QStringLiteral("Переподключение через:|5"));
    QCOMPARE(alert.label("helpErrorLabel")->text(), QStringLiteral("вторая ошибка"));

    // And again after a failed reconnection.
    alert.button("ПОДКЛЮЧИТЬСЯ")->click();
    // The click switched the row to the loader and hid the connect button, so activate() has to
    // undo both as well as reset the number.
    alert.widget.activate(QStringLiteral("третья ошибка"));
    QCOMPARE(alert.state(), QStringLiteral("Переподключение через:|5"));
    QVERIFY(!alert.button("ПОДКЛЮЧИТЬСЯ")->isHidden());
    QVERIFY(alert.tickTimer()->isActive());
    for (int i = 0; i < 5; ++i)
        alert.tick();
    // One request came from the click and one from the five ticks.
    QCOMPARE(alert.reconnects.count(), 2);
}

void TestConnectionAlert::shownThroughTheBar()
{
    AlertsWidget bar;
    auto *alert = new ConnectionAlertWidget;
    QSignalSpy reconnects(alert, &ConnectionAlertWidget::reconnectToServer);
    bar.addAlert(QStringLiteral("connectionAlert"), alert, QString());
    // The bar itself is never made visible here, so it is the showAlert() call, passing its text
    // to activate(), that starts the countdown.
    bar.showAlert(QStringLiteral("connectionAlert"), QStringLiteral("Нет сети"));
    QCOMPARE(alert->findChild<QLabel *>("helpErrorLabel")->text(), QStringLiteral("Нет сети"));
    auto *timer = alert->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(timer->isActive());
    bar.hideAlert(QStringLiteral("connectionAlert"));
    QCOMPARE(reconnects.count(), 0);
}

void TestConnectionAlert::loaderBlinksOnlyWhileShown()
{
    AlertsWidget bar;
    auto *alert = new ConnectionAlertWidget;
    bar.addAlert(QStringLiteral("connectionAlert"), alert, QString());
    // toggleMe is not connected to anything in this test, so the bar is shown by hand; the loader
    // cannot be visible inside a hidden parent.
    bar.show();
    auto *blink = alert->findChild<ZDKorvainProgressBar *>()->findChild<QTimer *>();
    QVERIFY(!blink->isActive());

    bar.showAlert(QStringLiteral("connectionAlert"), QStringLiteral("Нет сети"));
    QVERIFY(alert->isVisible());
    // The alert is on screen, but its row shows the number, so the loader is hidden and its timer
    // idle.
    QVERIFY(!blink->isActive());

    // Clicking connect brings up the loader straight away, without five ticks.
    for (QPushButton *button : alert->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("ПОДКЛЮЧИТЬСЯ"))
            button->click();
    QVERIFY(blink->isActive());

    bar.hideAlert(QStringLiteral("connectionAlert"));
    QVERIFY(!blink->isActive());
    // Showing the alert again goes back to the number, so the loader that was blinking before the
    // hide stays still.
    bar.showAlert(QStringLiteral("connectionAlert"), QStringLiteral("Нет сети"));
    QVERIFY(!blink->isActive());
}

QTEST_MAIN(TestConnectionAlert)
#include "tst_connectionalert.moc"
