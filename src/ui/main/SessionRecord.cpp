/*
 * Builds a session record from one JSON object of the server's session list, reading each member
 * by its key through the shared conversion helpers.
 */
#include "ui/main/SessionRecord.h"

#include "common/Helpers.h"

#include <QJsonObject>

SessionRecord::SessionRecord(const QJsonObject &object)
    : sessionId(jsonToString(object.value(QLatin1String("session_id"))))
    , ip(jsonToString(object.value(QLatin1String("ip"))))
    , lastChange(jsonToDateTime(object.value(QLatin1String("last_change"))))
    , deviceOs(jsonToString(object.value(QLatin1String("device_os"))))
    , deviceVersion(jsonToString(object.value(QLatin1String("device_version"))))
{
}
