#include "app/QuickBackend.h"

#include <QtTest>

// Qt Quick's software renderer is chosen where OpenGL could only be a software rasteriser, and
// never against a backend the user named.
class TestQuickBackend : public QObject {
    Q_OBJECT
private slots:
    void choice_data();
    void choice();
};

void TestQuickBackend::choice_data()
{
    QTest::addColumn<QByteArray>("quickBackend");
    QTest::addColumn<QByteArray>("qmlsceneDevice");
    QTest::addColumn<QByteArray>("alwaysSoftware");
    QTest::addColumn<QByteArray>("galliumDriver");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("directRendering");
    QTest::addColumn<QString>("expected");

    const QString xcb = QStringLiteral("xcb");
    const QString wayland = QStringLiteral("wayland");
    const QString software = QStringLiteral("software");
    const QString qtDefault;

    QTest::newRow("X server with direct rendering")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray() << xcb << true << qtDefault;
    QTest::newRow("X server without DRI")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray() << xcb << false << software;
    QTest::newRow("user's backend wins") << QByteArray("opengl") << QByteArray() << QByteArray()
                                         << QByteArray() << xcb << false << qtDefault;
    QTest::newRow("user's older variable wins")
        << QByteArray() << QByteArray("opengl") << QByteArray("1") << QByteArray() << xcb << false
        << qtDefault;
    QTest::newRow("blank variable is no choice") << QByteArray(" ") << QByteArray() << QByteArray()
                                                 << QByteArray() << xcb << false << software;
    QTest::newRow("Mesa told to rasterise in software")
        << QByteArray() << QByteArray() << QByteArray("true") << QByteArray() << wayland << true
        << software;
    QTest::newRow("Mesa told not to") << QByteArray() << QByteArray() << QByteArray("0")
                                      << QByteArray() << xcb << true << qtDefault;
    QTest::newRow("llvmpipe named") << QByteArray() << QByteArray() << QByteArray()
                                    << QByteArray("llvmpipe") << wayland << true << software;
    QTest::newRow("softpipe named") << QByteArray() << QByteArray() << QByteArray()
                                    << QByteArray("softpipe") << xcb << true << software;
    QTest::newRow("swrast named") << QByteArray() << QByteArray() << QByteArray()
                                  << QByteArray("SWRAST") << xcb << true << software;
    QTest::newRow("a GPU driver named") << QByteArray() << QByteArray() << QByteArray()
                                        << QByteArray("radeonsi") << xcb << true << qtDefault;
    // Only an X server is asked about DRI; elsewhere the flag means nothing.
    QTest::newRow("not X") << QByteArray() << QByteArray() << QByteArray() << QByteArray()
                           << wayland << false << qtDefault;
}

void TestQuickBackend::choice()
{
    QuickBackend::Facts facts;
    QFETCH(QByteArray, quickBackend);
    QFETCH(QByteArray, qmlsceneDevice);
    QFETCH(QByteArray, alwaysSoftware);
    QFETCH(QByteArray, galliumDriver);
    QFETCH(QString, platform);
    QFETCH(bool, directRendering);
    facts.quickBackend = quickBackend;
    facts.qmlsceneDevice = qmlsceneDevice;
    facts.alwaysSoftware = alwaysSoftware;
    facts.galliumDriver = galliumDriver;
    facts.platform = platform;
    facts.directRendering = directRendering;
    QTEST(QuickBackend::choose(facts), "expected");
}

QTEST_GUILESS_MAIN(TestQuickBackend)
#include "tst_quickbackend.moc"
