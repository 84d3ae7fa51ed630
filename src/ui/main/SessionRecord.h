#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

class QJsonObject;

// One session of the user's account as the server lists it; a missing member stays empty
// (or an invalid time).
struct SessionRecord {
    SessionRecord() = default;
    explicit SessionRecord(const QJsonObject &object);

    QString sessionId;
    QString ip;
    QDateTime lastChange;
    QString deviceOs;
    QString deviceVersion; // kept with the record, never shown
};

Q_DECLARE_METATYPE(SessionRecord)
