#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QObject>

namespace CLDeclarations {
Q_NAMESPACE

// A contact's authorisation state; the JSON texts are those of ZD_User::authTypeFromString.
// Fixed to int: a value from outside (the server's number, a stored setting) may be any int.
enum AuthType : int {
    Undefined = 0,
    Authed = 1,
    Requested = 2,
    Temporary = 3,
    Ignore = 4,
    Deleted = 5,
    Readonly = 6,
};
Q_ENUM_NS(AuthType)

enum Status : int {
    Offline = 0,
    Online = 1,
};
Q_ENUM_NS(Status)

// One entry of a conversation's key map. The default value is also what a missing version reads as.
struct GKData {
    QDateTime date;
    bool valid = false; // the key bytes were obtained and are usable
    QByteArray key;     // raw AES-256 key
};

} // namespace CLDeclarations

Q_DECLARE_METATYPE(CLDeclarations::GKData)
