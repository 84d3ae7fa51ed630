/*
 * Makes a two-number version string, from the kernel release on Linux and from Qt's system version
 * elsewhere.
 */
#include "platform/OsVersion.h"

#include <QOperatingSystemVersion>
#include <QRegularExpression>
#include <QSysInfo>

QString OsVersion::systemVersion()
{
#ifdef Q_OS_LINUX
    return fromKernelRelease(QSysInfo::kernelVersion());
#else
    const QOperatingSystemVersion version = QOperatingSystemVersion::current();
    return QStringLiteral("%1.%2").arg(version.majorVersion()).arg(version.minorVersion());
#endif
}

QString OsVersion::fromKernelRelease(const QString &release)
{
    // The minor part is optional: "5-rc1" captures 5 and an empty second group, giving "5.0".
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch match = pattern.match(release.trimmed());
    if (!match.hasMatch())
        return QStringLiteral("0.0");
    const QString minor = match.captured(2);
    // Going through int drops leading zeros: "5.04" becomes "5.4".
    return QStringLiteral("%1.%2")
        .arg(match.captured(1).toInt())
        .arg(minor.isEmpty() ? 0 : minor.toInt());
}
