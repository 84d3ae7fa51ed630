/*
 * Points TZ at the system's zone file when it is unset or empty.
 */
#include "platform/LocalZone.h"

#include <QByteArray>
#include <QtGlobal>

namespace LocalZone {

void readOnce()
{
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
}

} // namespace LocalZone
