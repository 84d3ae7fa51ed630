#include <QProcess>
#include <QtTest>

// GCC names an AddressSanitizer build with a macro, clang with a feature.
#if defined(__SANITIZE_ADDRESS__)
#define KORVAIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVAIN_ADDRESS_SANITIZER 1
#endif
#endif

// In sanitized builds, what libraries allocate in their own load-time constructors is never
// reported as a leak, while a leak of ours still fails the program.
class TestLeakCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void libraryStartupBlocksAreNotReported();
    void ourLeakIsStillReported_data();
    void ourLeakIsStillReported();

private:
    // The probe's exit and what it wrote to its error output.
    static bool run(const QStringList &arguments, QByteArray *errors);
};

void TestLeakCheck::initTestCase()
{
#ifndef KORVAIN_ADDRESS_SANITIZER
    QSKIP("leak checking is on only in sanitized builds");
#endif
}

bool TestLeakCheck::run(const QStringList &arguments, QByteArray *errors)
{
    QProcess probe;
    probe.start(QStringLiteral(KORVAIN_LEAK_PROBE), arguments);
    if (!probe.waitForFinished(60000))
        return false;
    *errors = probe.readAllStandardError();
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

void TestLeakCheck::libraryStartupBlocksAreNotReported()
{
    QByteArray errors;
    const bool clean = run({}, &errors);
    QVERIFY2(clean, errors.constData());
    QVERIFY(!errors.contains("LeakSanitizer"));
}

void TestLeakCheck::ourLeakIsStillReported_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("plain") << QStringLiteral("plant");
    // Qt Quick's own leftovers are suppressed by library: a slot of ours that its code signals
    // to has its frames on the stack too.
    QTest::newRow("in a slot Qt Quick signals to") << QStringLiteral("plant-under-quick");
}

void TestLeakCheck::ourLeakIsStillReported()
{
    QFETCH(QString, where);
    QByteArray errors;
    QVERIFY(!run({where}, &errors));
    QVERIFY2(errors.contains("LeakSanitizer"), errors.constData());
    QVERIFY2(errors.contains("4242 byte(s)"), errors.constData());
}

QTEST_GUILESS_MAIN(TestLeakCheck)
#include "tst_leakcheck.moc"
