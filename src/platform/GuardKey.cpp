#include "platform/GuardKey.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

QString GuardKey::key()
{
    const QString override = qEnvironmentVariable("KORVAIN_GUARD_KEY");
    if (!override.isEmpty())
        return override;
#ifdef Q_OS_UNIX
    return QStringLiteral("KorvainGuard_%1").arg(::getuid());
#else
    // The named segment is per user session there already.
    return QStringLiteral("KorvainGuard");
#endif
}
