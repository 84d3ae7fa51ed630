// The loading page's pulsing logo: a stepped pulse the page drives itself, shown by the QML logo,
// running only while the page is on screen.
#include "SandboxTestMain.h"

#include "ui/main/Wnd_Loading.h"

#include <QQuickItem>
#include <QSignalSpy>

namespace {

QQuickItem *logo(QQuickWidget &view)
{
    return view.rootObject()->findChild<QQuickItem *>(QStringLiteral("korvanLogo"));
}

} // namespace

class TestLoadingPulse : public QObject {
    Q_OBJECT
private slots:
    void logoFollowsOnePulse();
    void pulseRunsOnlyWhileShown();
};

void TestLoadingPulse::logoFollowsOnePulse()
{
    Wnd_Loading loading(false);
    QQuickItem *shown = logo(loading);
    QVERIFY(shown);
    QCOMPARE(shown->opacity(), 1.0);

    // One period of steps: down to the lowest opacity, back up to opaque, each way without a
    // turn, and the logo shows every step.
    const int steps = Wnd_Loading::PulsePeriodMs / Wnd_Loading::PulseStepMs;
    QVector<qreal> seen{shown->opacity()};
    for (int i = 0; i < steps; ++i) {
        loading.stepPulse();
        QCOMPARE(shown->opacity(), loading.logoOpacity());
        seen << shown->opacity();
    }
    const int lowest = int(std::min_element(seen.cbegin(), seen.cend()) - seen.cbegin());
    QVERIFY2(lowest > 0 && lowest < steps, qPrintable(QString::number(lowest)));
    QVERIFY(qAbs(seen[lowest] - Wnd_Loading::PulseLowest) < 0.05);
    for (int i = 1; i <= lowest; ++i)
        QVERIFY2(seen[i] < seen[i - 1], qPrintable(QString::number(i)));
    for (int i = lowest + 1; i < seen.size(); ++i)
        QVERIFY2(seen[i] > seen[i - 1], qPrintable(QString::number(i)));
    QCOMPARE(seen.last(), 1.0);
    // Slow steps, yet no jump the eye would take for a flicker.
    for (int i = 1; i < seen.size(); ++i)
        QVERIFY2(qAbs(seen[i] - seen[i - 1]) < 0.15, qPrintable(QString::number(i)));
}

void TestLoadingPulse::pulseRunsOnlyWhileShown()
{
    Wnd_Loading loading(true);
    QQuickItem *shown = logo(loading);
    QVERIFY(shown);
    QVERIFY(!loading.isPulsing());
    QVERIFY(!shown->property("playing").toBool());

    loading.resize(885, 692);
    loading.show();
    QVERIFY(QTest::qWaitForWindowExposed(&loading));
    QVERIFY(loading.isPulsing());
    QVERIFY(shown->property("playing").toBool());
    QSignalSpy stepped(&loading, &Wnd_Loading::logoOpacityChanged);
    QVERIFY(stepped.wait());
    QCOMPARE(shown->opacity(), loading.logoOpacity());
    QVERIFY(shown->opacity() < 1.0);

    loading.hide();
    QVERIFY(!loading.isPulsing());
    QVERIFY(!shown->property("playing").toBool());

    loading.show();
    QVERIFY(loading.isPulsing());
}

KORVAIN_SANDBOXED_TEST_MAIN(TestLoadingPulse)
#include "tst_loadingpulse.moc"
