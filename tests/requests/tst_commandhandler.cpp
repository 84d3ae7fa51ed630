/*
 * Checks command and notification handlers on their own, without a gate: a test calls the entry
 * points of a handler directly and compares what its callbacks wrote to a local log. A payload
 * given to onResponse goes through the class's own parser, which leads to the done or the fail
 * callback; onError skips the parser and goes to the fail callback. In the outcome tests a data
 * row holds the input and the exact log expected from it, so the order and the number of callbacks
 * are checked together.
 */
#include "Probe.h"

#include <QtTest>

#include <QJsonArray>

namespace {

// A command whose reply carries nothing: done() takes no value and the done callback no argument.
class VoidCommand : public CommandHandler<void> {
public:
    explicit VoidCommand(QStringList *log)
        : CommandHandler(QStringLiteral("test.Void"))
    {
        setOnDone([log] { log->append("done"); });
        setOnFail([log](int kind, const QString &text) {
            log->append(QStringLiteral("fail %1 %2").arg(kind).arg(text));
        });
        setOnFinished([log](bool ok) { log->append(ok ? "finished true" : "finished false"); });
    }

protected:
    QJsonValue onSerialize() const override { return QJsonValue(); }
    ParseResult onDeserialize(const QJsonValue &payload) const override
    {
        // Only an array is refused, so a null payload counts as a good reply.
        return payload.isArray() ? fail(QStringLiteral("it is not QJsonArray")) : done();
    }
};

// Nothing attached: every outcome must pass without effect.
class BareCommand : public CommandHandler<QJsonArray> {
public:
    BareCommand()
        : CommandHandler(QStringLiteral("test.Bare"))
    {
    }

protected:
    QJsonValue onSerialize() const override { return QJsonObject(); }
    ParseResult onDeserialize(const QJsonValue &payload) const override
    {
        if (!payload.isArray())
            return fail(QStringLiteral("it is not QJsonArray"));
        return done(payload.toArray());
    }
};

} // namespace

using Action = std::function<void(Response *)>;
// Qt Test keeps row values in QVariant, which needs this declaration before a function can be used
// as a column.
Q_DECLARE_METATYPE(Action)

class TestCommandHandler : public QObject {
    Q_OBJECT
private slots:
    void commandOutcomes_data();
    void commandOutcomes();
    void voidResult_data();
    void voidResult();
    void unsetCallbacksAreSkipped();
    void notificationOutcomes_data();
    void notificationOutcomes();
    void isSame_data();
    void isSame();
    void defaults();
};

void TestCommandHandler::commandOutcomes_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("accepted and parsed")
        << Action([](Response *r) { r->onResponse(QJsonObject{{"n", 5}}); })
        << QStringList{"c:done 5", "c:finished true"};
    // An array fails the probe's isObject() check; the refusal arrives as kind 4 with the parser's
    // own text.
    QTest::newRow("parser refuses")
        << Action([](Response *r) { r->onResponse(QJsonArray{1}); })
        << QStringList{"c:fail 4 it is not QJsonObject", "c:finished false"};
    // The kind and the text given to onError reach the fail callback unchanged: ErrorStatus shows
    // as 2.
    QTest::newRow("refused by the router")
        << Action([](Response *r) { r->onError(Response::ErrorStatus, "E1: x"); })
        << QStringList{"c:fail 2 E1: x", "c:finished false"};
}

// The done or fail callback comes first, the finished callback last, each exactly once.
void TestCommandHandler::commandOutcomes()
{
    QFETCH(Action, action);
    QFETCH(QStringList, expected);

    QStringList log;
    ProbeCommand command("test.Command", "c", &log);
    action(&command);
    QCOMPARE(log, expected);
}

void TestCommandHandler::voidResult_data()
{
    QTest::addColumn<QJsonValue>("payload");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("done") << QJsonValue(QJsonObject()) << QStringList{"done", "finished true"};
    QTest::newRow("null payload") << QJsonValue() << QStringList{"done", "finished true"};
    QTest::newRow("fail") << QJsonValue(QJsonArray())
                          << QStringList{"fail 4 it is not QJsonArray", "finished false"};
}

void TestCommandHandler::voidResult()
{
    QFETCH(QJsonValue, payload);
    QFETCH(QStringList, expected);

    QStringList log;
    VoidCommand command(&log);
    command.onResponse(payload);
    QCOMPARE(log, expected);
}

void TestCommandHandler::unsetCallbacksAreSkipped()
{
    BareCommand command;
    // These calls cover, in turn, a parsed reply, a refused one, an error, a time-out and a
    // repeat. A handler that called an unset callback without a check would break here.
    command.onResponse(QJsonArray{1});
    command.onResponse(QJsonObject());
    command.onError(Response::Failed, QString());
    command.onTimeout();
    command.onAlreadyRunning();
    QCOMPARE(command.request(), QJsonValue(QJsonObject()));
}

void TestCommandHandler::notificationOutcomes_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("parsed") << Action([](Response *r) { r->onResponse(QJsonObject{{"n", 3}}); })
                            << QStringList{"n:done 3"};
    // The literal becomes a JSON string, which the probe's parser refuses.
    QTest::newRow("parser refuses") << Action([](Response *r) { r->onResponse("x"); })
                                    << QStringList{"n:fail 4 it is not QJsonObject"};
    // The empty text leaves "fail 3 ", which the probe trims to "fail 3".
    QTest::newRow("refused by the router")
        << Action([](Response *r) { r->onError(Response::OtherStatus, QString()); })
        << QStringList{"n:fail 3"};
}

// A notification has no finished step: it stays subscribed after every message.
void TestCommandHandler::notificationOutcomes()
{
    QFETCH(Action, action);
    QFETCH(QStringList, expected);

    QStringList log;
    ProbeNotification notification("test.Notify", "n", &log);
    action(&notification);
    QCOMPARE(log, expected);
}

void TestCommandHandler::isSame_data()
{
    QTest::addColumn<QString>("otherName");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("otherKey");
    QTest::addColumn<bool>("same");

    QTest::newRow("same name, same arguments") << "test.Command" << 1 << 1 << true;
    QTest::newRow("same name, other arguments") << "test.Command" << 1 << 2 << false;
    // Names are compared here with case, unlike the gate's match of a reply to its command, which
    // ignores it.
    QTest::newRow("name differs in case") << "TEST.command" << 1 << 1 << false;
    QTest::newRow("other name") << "test.Other" << 1 << 1 << false;
}

void TestCommandHandler::isSame()
{
    QFETCH(QString, otherName);
    QFETCH(int, key);
    QFETCH(int, otherKey);
    QFETCH(bool, same);

    QStringList log;
    ProbeCommand pending("test.Command", "p", &log);
    pending.setKey(key);
    ProbeCommand other(otherName, "o", &log);
    other.setKey(otherKey);
    QCOMPARE(pending.isSame(&other), same);
    // There is nothing to compare with null, so it counts as different and must not crash.
    QVERIFY(!pending.isSame(nullptr));
    // The comparison itself runs no callback on either command.
    QVERIFY(log.isEmpty());
}

void TestCommandHandler::defaults()
{
    BareCommand command;
    QCOMPARE(command.name(), QStringLiteral("test.Bare"));
    // -1 stands for no time-out of its own; the handler reports it as it is and the gate picks the
    // real wait.
    QCOMPARE(command.timeout(), -1);
    // The seconds and the callback are set together, so an empty lambda will do here.
    command.setOnTimeout(5, [] {});
    QCOMPARE(command.timeout(), 5);

    // Without its own isSameArgs a class never repeats another command.
    BareCommand other;
    QVERIFY(!command.isSame(&other));
}

QTEST_GUILESS_MAIN(TestCommandHandler)
#include "tst_commandhandler.moc"
