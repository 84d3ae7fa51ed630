#pragma once

#include <QJsonValue>
#include <QString>

// The reply side of a command object or a notification handler.
class Response {
public:
    // What went wrong, as handed to onError and to the fail callback.
    enum FailureKind {
        WrongCommand = 0, // the reply names another command
        Failed = 1,       // "status" "failed"
        ErrorStatus = 2,  // "status" "error"; the text is the server's
        OtherStatus = 3,  // any other "status", or none
        ParseError = 4,   // the parser refused the payload; the text is the parser's
    };

    virtual ~Response() = default;

    virtual QString name() const = 0;
    virtual void onResponse(const QJsonValue &payload) = 0;
    virtual void onError(int kind, const QString &text) = 0;
};
