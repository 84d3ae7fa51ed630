// The system version the handshake announces: on Linux the kernel's major.minor.
#include "platform/OsVersion.h"

#include <QFile>
#include <QtTest>

// The table test feeds fixed strings to the parser and needs no particular system; the other
// compares against the live kernel.
class TestOsVersion : public QObject {
    Q_OBJECT

private slots:
    void fromKernelRelease_data();
    void fromKernelRelease();
    void linuxReportsTheRunningKernel();
};

void TestOsVersion::fromKernelRelease_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("version");
    QTest::newRow("Debian") << "6.1.0-18-amd64"
                            << "6.1";
    QTest::newRow("WSL") << "5.15.153.1-microsoft-standard-WSL2"
                         << "5.15";
    QTest::newRow("two parts") << "4.19"
                               << "4.19";
    // A missing minor part counts as 0.
    QTest::newRow("major only") << "7"
                                << "7.0";
    // Leading zeros are dropped from both parts.
    QTest::newRow("leading zeros") << "06.01.2"
                                   << "6.1";
    // Text without a leading number gives 0.0, not an empty string.
    QTest::newRow("no number") << "unknown"
                               << "0.0";
    QTest::newRow("empty") << ""
                           << "0.0";
}

void TestOsVersion::fromKernelRelease()
{
    QFETCH(QString, release);
    QFETCH(QString, version);
    QCOMPARE(OsVersion::fromKernelRelease(release), version);
}

void TestOsVersion::linuxReportsTheRunningKernel()
{
#ifndef Q_OS_LINUX
    // QSKIP returns from the function, so procfs is not touched on other systems.
    QSKIP("Linux only");
#endif
    QFile file(QStringLiteral("/proc/sys/kernel/osrelease"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> parts = file.readAll().trimmed().split('.');
    // Guards the parts[1] access below.
    QVERIFY(parts.size() >= 2);
    // A suffix can cling to the minor part: 6.1-custom splits into 6 and 1-custom, and section()
    // cuts the rejoined text at the hyphen, leaving 6.1.
    QCOMPARE(OsVersion::systemVersion(),
             QString::fromLatin1(parts[0] + '.' + parts[1]).section('-', 0, 0));
}

QTEST_GUILESS_MAIN(TestOsVersion)

#include "tst_osversion.moc"
