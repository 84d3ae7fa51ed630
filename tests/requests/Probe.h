/*
 * Turns the callbacks of a command or a notification into lines of a string list, so that a test
 * can compare which callbacks ran, in what order and with which values. The constructors attach
 * the logging lambdas, and a test may replace one afterwards through the matching setter. Both
 * classes parse a reply in the same way. The list belongs to the caller and must outlive the
 * probe.
 */
#pragma once

#include "core/web/CommandHandler.h"
#include "core/web/NotificationHandler.h"

#include <QJsonObject>
#include <QStringList>

// A command that writes every callback it gets into a shared log, as "<label>:<callback> ...".
// Its reply is an object with an integer "n"; anything else is refused by its parser.
class ProbeCommand : public CommandHandler<int> {
public:
    ProbeCommand(const QString &name, const QString &label, QStringList *log,
                 const QJsonValue &params = QJsonObject())
        : CommandHandler(name)
        , label(label)
        , log(log)
        , params(params)
    {
        ++alive;
        setOnDone([this](int n) { record(QStringLiteral("done %1").arg(n)); });
        setOnFail([this](int kind, const QString &text) {
            // An empty text would leave a space at the end, so kind 1 without text is logged as
            // "fail 1".
            record(QStringLiteral("fail %1 %2").arg(kind).arg(text).trimmed());
        });
        setOnFinished([this](bool ok) { record(ok ? "finished true" : "finished false"); });
        setOnAlreadyRunning([this] { record("alreadyRunning"); });
        // -1 asks for no time-out of its own; calling setOnTimeout again also replaces this
        // callback.
        setOnTimeout(-1, [this] { record("timeout"); });
    }
    ~ProbeCommand() override { --alive; }

    // Commands with equal keys repeat each other; without a key a command repeats nothing.
    void setKey(int k) { key = k; }

    inline static int alive = 0; // probes not yet destroyed

protected:
    QJsonValue onSerialize() const override { return params; }
    ParseResult onDeserialize(const QJsonValue &payload) const override
    {
        if (!payload.isObject())
            return fail(QStringLiteral("it is not QJsonObject"));
        // A missing or non-numeric "n" is not refused: toInt() turns it into 0.
        return done(payload.toObject().value(QLatin1String("n")).toInt());
    }
    bool isSameArgs(const ICommandHandler *other) const override
    {
        const auto probe = dynamic_cast<const ProbeCommand *>(other);
        // Key 0 means no key, so two probes left at the default are never equal, even though their
        // keys match.
        return key != 0 && probe && probe->key == key;
    }

private:
    void record(const QString &what) { log->append(label + QLatin1Char(':') + what); }

    QString label;
    QStringList *log;
    QJsonValue params;
    int key = 0;
};

class ProbeNotification : public NotificationHandler<int> {
public:
    ProbeNotification(const QString &name, const QString &label, QStringList *log)
        : NotificationHandler(name)
    {
        setOnDone([label, log](int n) { log->append(label + QStringLiteral(":done %1").arg(n)); });
        setOnFail([label, log](int kind, const QString &text) {
            log->append(label + QStringLiteral(":fail %1 %2").arg(kind).arg(text).trimmed());
        });
    }

protected:
    ParseResult onDeserialize(const QJsonValue &payload) const override
    {
        if (!payload.isObject())
            return fail(QStringLiteral("it is not QJsonObject"));
        return done(payload.toObject().value(QLatin1String("n")).toInt());
    }
};
