/*
 * Drives a NetworkGate from both ends: commands and subscriptions go in through its public calls,
 * replies are passed to onResponse or emitted as a signal, and the tests compare the callbacks in
 * the log, the recorded requests and the number of live probes. The gate built by init reads its
 * time from the field now, so deadlines are reached by moving that field instead of waiting. An
 * action id ties a reply to its command, while notifications are found by name. A finished,
 * timed-out or cancelled command is destroyed by the gate; cleanup checks that no probe outlives
 * the gate itself.
 */
#include "Probe.h"

#include "core/web/CommandBuilder.h"
#include "core/web/NetworkGate.h"
#include "core/web/WSClient.h"

#include <QtTest>

#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

const QString Name = QStringLiteral("test.Command");

// Stands in for the connection's reply signal.
class ReplySource : public QObject {
    Q_OBJECT
signals:
    void response(const QJsonObject &json);
};

QJsonObject ok(int actionId, int n)
{
    return {{"command", Name}, {"actionId", actionId}, {"status", "ok"},
            {"payload", QJsonObject{{"n", n}}}};
}

} // namespace

using IdOf = std::function<QJsonValue(int)>;
Q_DECLARE_METATYPE(IdOf)

class TestNetworkGate : public QObject {
    Q_OBJECT
private slots:
    // Runs first: the action id counter is process-wide and never reset.
    void actionIdsAreSharedAndNeverReset();

    void initTestCase();
    void init();
    void cleanup();

    void request_data();
    void request();
    void reply_data();
    void reply();
    void unmatchedReplyIsDropped_data();
    void unmatchedReplyIsDropped();
    void timeout_data();
    void timeout();
    void timeoutsRunInIdOrderAndMayHandOver();
    void gateChecksDeadlinesByItself();
    void deadlineTimerRunsOnlyWhileSomethingWaits();
    void cancel();
    void findPendingFindsTheOldest();
    void callbackMayCancelItselfAndHandOver();
    void notificationByName();
    void notificationWithoutStatusStaysSubscribed();
    void notificationNamesAreUniqueIgnoringCase();
    void unsubscribe();
    void destroyedGateRunsNoCallback();
    void repliesArriveThroughTheSignal();
    void connectionCarriesRequestsAndReplies();

private:
    // Hands a probe over and returns its action id.
    int run(const QString &label, int timeout = -1, const QJsonValue &params = QJsonObject());
    // The gate's clock reads this field on each call, so adding to it moves the gate's time at
    // once.
    NetworkGate::Clock::time_point now;

    QStringList log;
    QList<QPair<QString, QJsonObject>> sent;
    std::unique_ptr<NetworkGate> gate;
    QTemporaryDir settingsDir;
};

// The numbers 1 to 4 hold only while no earlier test has taken an id; the gate that init has
// already built takes none.
void TestNetworkGate::actionIdsAreSharedAndNeverReset()
{
    QStringList log;
    {
        NetworkGate gate([](const QString &, const QJsonObject &) {});
        QCOMPARE(gate.execute(std::make_unique<ProbeCommand>(Name, "a", &log)), 1);
        // Commands and subscriptions draw from the same counter, so the subscription sits at 2
        // between two commands.
        QCOMPARE(gate.subscribe(std::make_shared<ProbeNotification>("test.Notify", "n", &log)), 2);
        QCOMPARE(gate.execute(std::make_unique<ProbeCommand>(Name, "b", &log)), 3);
    }
    NetworkGate next([](const QString &, const QJsonObject &) {});
    QCOMPARE(next.execute(std::make_unique<ProbeCommand>(Name, "c", &log)), 4);
    QVERIFY(log.isEmpty());
}

void TestNetworkGate::initTestCase()
{
    // The connection reads the settings store; keep it away from the user's.
    QVERIFY(settingsDir.isValid());
    // The path has to be set before the connection makes its QSettings object, as existing ones
    // are not affected.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
}

void TestNetworkGate::init()
{
    log.clear();
    sent.clear();
    now = NetworkGate::Clock::time_point(1h);
    gate = std::make_unique<NetworkGate>(
        [this](const QString &command, const QJsonObject &json) { sent.append({command, json}); });
    gate->setClock([this] { return now; });
}

void TestNetworkGate::cleanup()
{
    // Callbacks and probes point into this object's fields, and the gate owns the waiting ones, so
    // it goes first and the count can then reach 0.
    gate.reset();
    QCOMPARE(ProbeCommand::alive, 0);
}

int TestNetworkGate::run(const QString &label, int timeout, const QJsonValue &params)
{
    auto command = std::make_unique<ProbeCommand>(Name, label, &log, params);
    // This replaces the time-out callback set by the probe's constructor; it writes the same text
    // but lets the caller choose the seconds.
    command->setOnTimeout(timeout, [this, label] { log << label + ":timeout"; });
    return gate->execute(std::move(command));
}

void TestNetworkGate::request_data()
{
    QTest::addColumn<QJsonValue>("params");
    QTest::addColumn<QJsonObject>("expected"); // without "actionId"

    QTest::newRow("object") << QJsonValue(QJsonObject{{"id", 7}, {"name", "x"}})
                            << QJsonObject{{"id", 7}, {"name", "x"}};
    // The gate's own id overwrites a field of the same name, so 99 never goes out.
    QTest::newRow("own actionId replaced")
        << QJsonValue(QJsonObject{{"actionId", 99}, {"id", 7}}) << QJsonObject{{"id", 7}};
    // Parameters that are no object add nothing: the request is then an object with just the
    // action id.
    QTest::newRow("null") << QJsonValue() << QJsonObject();
    QTest::newRow("array") << QJsonValue(QJsonArray{1, 2}) << QJsonObject();
}

void TestNetworkGate::request()
{
    QFETCH(QJsonValue, params);
    QFETCH(QJsonObject, expected);

    const int id = run("a", -1, params);
    QCOMPARE(sent.size(), 1); // sent before execute returns
    QCOMPARE(sent[0].first, Name);
    expected.insert("actionId", id);
    QCOMPARE(sent[0].second, expected);
    // The id goes out as a JSON number and not as text; a reply must use a number too.
    QVERIFY(sent[0].second.value("actionId").isDouble());
    QVERIFY(gate->findPending(Name));
}

void TestNetworkGate::reply_data()
{
    QTest::addColumn<QJsonObject>("reply"); // the matching "actionId" is added
    QTest::addColumn<QStringList>("expected");

    const QJsonObject payload{{"n", 7}};
    const QStringList done{"a:done 7", "a:finished true"};
    QTest::newRow("ok") << QJsonObject{{"command", Name}, {"status", "ok"}, {"payload", payload}}
                        << done;
    QTest::newRow("OK") << QJsonObject{{"command", Name}, {"status", "OK"}, {"payload", payload}}
                        << done;
    QTest::newRow("Ok") << QJsonObject{{"command", Name}, {"status", "Ok"}, {"payload", payload}}
                        << done;
    QTest::newRow("name in other case")
        << QJsonObject{{"command", "TEST.command"}, {"status", "ok"}, {"payload", payload}}
        << done;
    QTest::newRow("parser refuses")
        << QJsonObject{{"command", Name}, {"status", "ok"}, {"payload", "text"}}
        << QStringList{"a:fail 4 it is not QJsonObject", "a:finished false"};
    // The id matches but the name does not: the command ends with kind 0 instead of being left
    // waiting.
    QTest::newRow("other command")
        << QJsonObject{{"command", "test.Other"}, {"status", "ok"}, {"payload", payload}}
        << QStringList{"a:fail 0", "a:finished false"};
    QTest::newRow("no command") << QJsonObject{{"status", "ok"}, {"payload", payload}}
                                << QStringList{"a:fail 0", "a:finished false"};
    QTest::newRow("failed") << QJsonObject{{"command", Name}, {"status", "failed"}}
                            << QStringList{"a:fail 1", "a:finished false"};
    QTest::newRow("FAILED") << QJsonObject{{"command", Name}, {"status", "FAILED"}}
                            << QStringList{"a:fail 1", "a:finished false"};
    QTest::newRow("error with code")
        << QJsonObject{{"command", Name}, {"status", "error"}, {"error", "x"}, {"error_code", "E1"}}
        << QStringList{"a:fail 2 E1: x", "a:finished false"};
    // A code is put before the text only when it is a non-empty string; the number 17 is left out.
    QTest::newRow("error with numeric code")
        << QJsonObject{{"command", Name}, {"status", "Error"}, {"error", "x"}, {"error_code", 17}}
        << QStringList{"a:fail 2 x", "a:finished false"};
    QTest::newRow("error with empty code")
        << QJsonObject{{"command", Name}, {"status", "error"}, {"error", "x"}, {"error_code", ""}}
        << QStringList{"a:fail 2 x", "a:finished false"};
    // Text from the reply must not act as a format: with chained arg() calls the %1 or %2 in it
    // could be replaced by the other part.
    QTest::newRow("error text with a placeholder")
        << QJsonObject{{"command", Name}, {"status", "error"}, {"error", "%1 x"},
                       {"error_code", "E%2"}}
        << QStringList{"a:fail 2 E%2: %1 x", "a:finished false"};
    QTest::newRow("no status") << QJsonObject{{"command", Name}, {"payload", payload}}
                               << QStringList{"a:fail 3", "a:finished false"};
    QTest::newRow("other status") << QJsonObject{{"command", Name}, {"status", "done"}}
                                  << QStringList{"a:fail 3", "a:finished false"};
    QTest::newRow("status not text") << QJsonObject{{"command", Name}, {"status", 1}}
                                     << QStringList{"a:fail 3", "a:finished false"};

    // The legacy notes commands: result under "value", no name check.
    QTest::newRow("getNode without status")
        << QJsonObject{{"command", "getNode"}, {"value", payload}, {"payload", "ignored"}} << done;
    QTest::newRow("changeNode ok")
        << QJsonObject{{"command", "changeNode"}, {"status", "ok"}, {"value", payload}} << done;
    // Only the failure statuses stop these commands; a missing or unknown one such as "queued"
    // still delivers the value.
    QTest::newRow("getNode other status")
        << QJsonObject{{"command", "getNode"}, {"status", "queued"}, {"value", payload}} << done;
    QTest::newRow("getNode bad value")
        << QJsonObject{{"command", "getNode"}, {"status", "ok"}}
        << QStringList{"a:fail 4 it is not QJsonObject", "a:finished false"};
    // Their failures are failures, not results.
    QTest::newRow("getNode error")
        << QJsonObject{{"command", "getNode"}, {"status", "error"}, {"error", "x"},
                       {"error_code", "E1"}, {"value", payload}}
        << QStringList{"a:fail 2 E1: x", "a:finished false"};
    QTest::newRow("changeNode failed")
        << QJsonObject{{"command", "changeNode"}, {"status", "failed"}, {"value", payload}}
        << QStringList{"a:fail 1", "a:finished false"};
    // The special names are matched with case. "getnode" gets the usual name check, differs from
    // "test.Command" and ends with kind 0.
    QTest::newRow("getnode is not legacy")
        << QJsonObject{{"command", "getnode"}, {"value", payload}}
        << QStringList{"a:fail 0", "a:finished false"};
}

// Every outcome: its callbacks in order, then the command is forgotten and a repeated reply
// finds nothing.
void TestNetworkGate::reply()
{
    QFETCH(QJsonObject, reply);
    QFETCH(QStringList, expected);

    const int id = run("a");
    reply.insert("actionId", id);
    gate->onResponse(reply);
    QCOMPARE(log, expected);
    QCOMPARE(ProbeCommand::alive, 0);
    QVERIFY(!gate->findPending(Name));
    QVERIFY(!gate->cancel(id));

    gate->onResponse(reply);
    QCOMPARE(log, expected);
}

void TestNetworkGate::unmatchedReplyIsDropped_data()
{
    QTest::addColumn<IdOf>("actionIdOf"); // the reply's "actionId" for the command's id

    QTest::newRow("none") << IdOf([](int) { return QJsonValue(QJsonValue::Undefined); });
    QTest::newRow("unknown id") << IdOf([](int id) { return QJsonValue(id + 1000); });
    QTest::newRow("id as text") << IdOf([](int id) { return QJsonValue(QString::number(id)); });
    // Cutting off the fraction would turn id + 0.5 into the waiting id, so the gate must accept
    // whole numbers only.
    QTest::newRow("fraction") << IdOf([](int id) { return QJsonValue(id + 0.5); });
    // Adding 2 to the power of 32 leaves the low 32 bits unchanged: id 5 becomes 4294967301, which
    // a plain cut to 32 bits would turn back into 5.
    QTest::newRow("beyond int") << IdOf([](int id) { return QJsonValue(id + 4294967296.0); });
}

void TestNetworkGate::unmatchedReplyIsDropped()
{
    QFETCH(IdOf, actionIdOf);

    const int id = run("a");
    QJsonObject reply = ok(id, 1);
    const QJsonValue actionId = actionIdOf(id);
    if (actionId.isUndefined())
        reply.remove("actionId");
    else
        reply.insert("actionId", actionId);
    gate->onResponse(reply);

    QVERIFY(log.isEmpty());
    // A dropped reply leaves the command waiting, so the right reply can still finish it.
    QVERIFY(gate->findPending(Name));
    gate->onResponse(ok(id, 1));
    QCOMPARE(log, (QStringList{"a:done 1", "a:finished true"}));
}

void TestNetworkGate::timeout_data()
{
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("seconds");

    // -1 and 0 both select the gate's own wait of 30 seconds.
    QTest::newRow("default") << -1 << 30;
    QTest::newRow("zero") << 0 << 30;
    QTest::newRow("own") << 5 << 5;
    QTest::newRow("long") << 100 << 100;
    // About 68 years. The deadline has to be worked out in a wide type, as the same span in
    // milliseconds no longer fits an int.
    QTest::newRow("largest") << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
}

void TestNetworkGate::timeout()
{
    QFETCH(int, timeout);
    QFETCH(int, seconds);

    const auto sentAt = now;
    const int id = run("a", timeout);
    // One nanosecond short of the deadline nothing may happen; at the deadline itself the command
    // is due. With 5 seconds that is 4.999999999 s against 5 s.
    now = sentAt + std::chrono::seconds(seconds) - 1ns;
    gate->checkTimeouts();
    QVERIFY(log.isEmpty());

    now = sentAt + std::chrono::seconds(seconds);
    gate->checkTimeouts();
    QCOMPARE(log, QStringList{"a:timeout"});
    QCOMPARE(ProbeCommand::alive, 0);

    // Too late: dropped, and nothing runs twice.
    gate->onResponse(ok(id, 1));
    gate->checkTimeouts();
    QCOMPARE(log, QStringList{"a:timeout"});
}

void TestNetworkGate::timeoutsRunInIdOrderAndMayHandOver()
{
    // Counted from the start, a is due at 10 s, b, handed over at 5 s, also at 10 s, and d at 25
    // s.
    run("a", 10);
    now += 5s;
    auto handsOver = std::make_unique<ProbeCommand>(Name, "b", &log);
    handsOver->setOnTimeout(5, [this] {
        log << "b:timeout";
        run("c", 1); // sent now, due a second later
    });
    gate->execute(std::move(handsOver));
    run("d", 20);

    now += 5s;
    gate->checkTimeouts();
    // a and b fall due in the same check and run in id order. c has just been added with a
    // deadline at 11 s, so this pass must leave it alone.
    QCOMPARE(log, (QStringList{"a:timeout", "b:timeout"}));
    QCOMPARE(sent.size(), 4);
    QCOMPARE(ProbeCommand::alive, 2);

    now += 1s;
    gate->checkTimeouts();
    QCOMPARE(log, (QStringList{"a:timeout", "b:timeout", "c:timeout"}));
}

// The only test that waits: the gate's own timer must run the check, about once a second.
void TestNetworkGate::gateChecksDeadlinesByItself()
{
    run("a", 5);
    now += 5s;
    // The fake clock is already at the deadline; this only runs the event loop until the gate's
    // real timer fires, with 20 seconds as the limit.
    QTRY_COMPARE_WITH_TIMEOUT(log, QStringList{"a:timeout"}, 20000);
}

void TestNetworkGate::deadlineTimerRunsOnlyWhileSomethingWaits()
{
    QVERIFY(!gate->isWatchingDeadlines());
    const int answered = run("a");
    const int cancelled = run("b");
    QVERIFY(gate->isWatchingDeadlines());
    gate->onResponse(ok(answered, 1));
    QVERIFY(gate->isWatchingDeadlines());
    QVERIFY(gate->cancel(cancelled));
    QVERIFY(!gate->isWatchingDeadlines());

    run("c", 5);
    QVERIFY(gate->isWatchingDeadlines());
    now += 5s;
    gate->checkTimeouts();
    QCOMPARE(log.last(), QStringLiteral("c:timeout"));
    QVERIFY(!gate->isWatchingDeadlines());

    // A subscription waits for nothing.
    QVERIFY(gate->subscribe(std::make_shared<ProbeNotification>("test.Notify", "n", &log)));
    QVERIFY(!gate->isWatchingDeadlines());
}

void TestNetworkGate::cancel()
{
    const int id = run("a");
    const int other = run("b");
    // Cancelling destroys the command without any callback: a never shows up in the log below.
    QVERIFY(gate->cancel(id));
    QCOMPARE(ProbeCommand::alive, 1);
    QVERIFY(!gate->cancel(id));
    QVERIFY(!gate->cancel(0));

    gate->onResponse(ok(id, 1));
    now += 1h;
    gate->checkTimeouts();
    QCOMPARE(log, QStringList{"b:timeout"});
    QVERIFY(!gate->cancel(other));
}

// Commands answered out of order, many more than remain pending, must not confuse the search
// for the oldest one.
void TestNetworkGate::findPendingFindsTheOldest()
{
    std::vector<std::pair<int, ICommandHandler *>> commands;
    for (int i = 0; i < 300; ++i) {
        auto command = std::make_unique<ProbeCommand>(Name, QString::number(i), &log);
        // The pointer is taken before the command is moved away and is used only to compare
        // identity with what findPending returns.
        ICommandHandler *handler = command.get();
        commands.emplace_back(gate->execute(std::move(command)), handler);
    }
    gate->execute(std::make_unique<ProbeCommand>("test.Other", "other", &log));

    // Answers the commands from the newest down and skips each index that leaves 2 when divided by
    // 3: 298, 297, 295, 294 and so on to 1. That finishes 199 commands and leaves 99 in the
    // middle, besides the first, the last and the one with the other name.
    for (int i = 298; i >= 1; i -= (i % 3 == 0) ? 2 : 1)
        gate->onResponse(ok(commands[i].first, 0));
    QCOMPARE(gate->findPending(Name), commands[0].second);
    // Many of these are already answered and cancel returns false for them, so the result is not
    // checked; the 99 skipped ones go here.
    for (int i = 1; i < 299; ++i)
        gate->cancel(commands[i].first);

    QVERIFY(gate->cancel(commands[0].first));
    QCOMPARE(gate->findPending(Name), commands[299].second);
    QVERIFY(gate->findPending("test.Other"));
    QVERIFY(gate->cancel(commands[299].first));
    QVERIFY(!gate->findPending(Name));
    QCOMPARE(ProbeCommand::alive, 1);
}

// A callback may hand over new commands and even cancel the command it runs in.
void TestNetworkGate::callbackMayCancelItselfAndHandOver()
{
    auto command = std::make_unique<ProbeCommand>(Name, "a", &log);
    int id = 0;
    int next = 0;
    // This replaces the probe's own done callback. id is captured by reference because it gets its
    // value only when execute returns, before the reply is fed in.
    command->setOnDone([&](int n) {
        log << QStringLiteral("a:done %1").arg(n);
        // The command still counts as pending inside its own callback, so cancel succeeds, but the
        // gate has to keep it alive: its finished callback still follows, once.
        QVERIFY(gate->cancel(id));
        auto follow = std::make_unique<ProbeCommand>(Name, "b", &log);
        CommandBuilder builder(follow);
        builder.execute();
        next = builder.actionId();
    });
    id = gate->execute(std::move(command));

    gate->onResponse(ok(id, 1));
    QCOMPARE(log, (QStringList{"a:done 1", "a:finished true"}));
    QCOMPARE(next, id + 1);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[1].second.value("actionId").toInt(), next);
    QCOMPARE(ProbeCommand::alive, 1);
}

void TestNetworkGate::notificationByName()
{
    const int id = run("a");
    const int subscription =
        gate->subscribe(std::make_shared<ProbeNotification>("test.Notify", "n", &log));
    QVERIFY(subscription > id);

    // Its name wins over an "actionId" that belongs to a pending command.
    gate->onResponse({{"command", "test.Notify"}, {"actionId", id}, {"status", "ok"},
                      {"payload", QJsonObject{{"n", 4}}}});
    QCOMPARE(log, QStringList{"n:done 4"});
    QVERIFY(gate->findPending(Name));

    // The name is matched exactly.
    gate->onResponse({{"command", "TEST.notify"}, {"status", "ok"}, {"payload", QJsonObject()}});
    QCOMPARE(log, QStringList{"n:done 4"});

    gate->onResponse(ok(id, 5));
    QCOMPARE(log, (QStringList{"n:done 4", "a:done 5", "a:finished true"}));
}

void TestNetworkGate::notificationWithoutStatusStaysSubscribed()
{
    gate->subscribe(std::make_shared<ProbeNotification>("test.Notify", "n", &log));
    // A message without a status is kind 3, one the parser refuses is kind 4, and neither ends the
    // subscription: the third message still arrives.
    gate->onResponse({{"command", "test.Notify"}, {"payload", QJsonObject{{"n", 1}}}});
    gate->onResponse({{"command", "test.Notify"}, {"status", "ok"}, {"payload", "x"}});
    gate->onResponse({{"command", "test.Notify"}, {"status", "ok"}, {"payload", QJsonObject{{"n", 2}}}});
    QCOMPARE(log, (QStringList{"n:fail 3", "n:fail 4 it is not QJsonObject", "n:done 2"}));
}

void TestNetworkGate::notificationNamesAreUniqueIgnoringCase()
{
    QVERIFY(gate->subscribe(std::make_shared<ProbeNotification>("test.Notify", "n", &log)) > 0);
    // A second handler is refused even though delivery tells the two spellings apart; 0 reports
    // that, as it does for null.
    QCOMPARE(gate->subscribe(std::make_shared<ProbeNotification>("TEST.notify", "m", &log)), 0);
    QCOMPARE(gate->subscribe(nullptr), 0);

    gate->onResponse({{"command", "test.Notify"}, {"status", "ok"}, {"payload", QJsonObject()}});
    QCOMPARE(log, QStringList{"n:done 0"});
}

void TestNetworkGate::unsubscribe()
{
    auto handler = std::make_shared<ProbeNotification>("test.Notify", "n", &log);
    const int subscription = gate->subscribe(handler);
    QCOMPARE(int(handler.use_count()), 2);
    // cancel works on commands only; a subscription id is left to unsubscribe.
    QVERIFY(!gate->cancel(subscription));

    QVERIFY(gate->unsubscribe(subscription));
    QCOMPARE(int(handler.use_count()), 1);
    QVERIFY(!gate->unsubscribe(subscription));
    gate->onResponse({{"command", "test.Notify"}, {"status", "ok"}, {"payload", QJsonObject()}});
    QVERIFY(log.isEmpty());

    // The name is free again; a handler may also leave from inside its own callback.
    auto leaving = std::make_shared<ProbeNotification>("test.Notify", "l", &log);
    int id = 0;
    leaving->setOnDone([&](int) {
        log << "l:done";
        QVERIFY(gate->unsubscribe(id));
    });
    id = gate->subscribe(leaving);
    QVERIFY(id > 0);
    // The gate now holds the last reference. Unsubscribing inside the callback would destroy the
    // running lambda with its handler, unless the gate keeps the handler until the callback
    // returns.
    leaving.reset();
    gate->onResponse({{"command", "test.Notify"}, {"status", "ok"}, {"payload", QJsonObject()}});
    gate->onResponse({{"command", "test.Notify"}, {"status", "ok"}, {"payload", QJsonObject()}});
    QCOMPARE(log, QStringList{"l:done"});
}

void TestNetworkGate::destroyedGateRunsNoCallback()
{
    QVERIFY(commandManager == gate.get());
    run("a");
    run("b", 1);
    auto handler = std::make_shared<ProbeNotification>("test.Notify", "n", &log);
    gate->subscribe(handler);

    gate.reset();
    QVERIFY(log.isEmpty());
    QCOMPARE(ProbeCommand::alive, 0);
    QCOMPARE(int(handler.use_count()), 1);
    QVERIFY(!commandManager);
}

void TestNetworkGate::repliesArriveThroughTheSignal()
{
    ReplySource source;
    // This takes the place of the gate from init and runs on the gate's default clock, as setClock
    // is not called on it.
    gate = std::make_unique<NetworkGate>(
        &source, &ReplySource::response,
        [this](const QString &command, const QJsonObject &json) { sent.append({command, json}); });
    const int id = run("a");
    // The log is checked with no event loop in between, so the signal must reach the gate
    // directly, not through a queue.
    emit source.response(ok(id, 3));
    QCOMPARE(log, (QStringList{"a:done 3", "a:finished true"}));

    const int late = run("b");
    gate.reset();
    // The signal source outlives the gate here; the connection must have ended with the gate, or
    // this would call into a destroyed object.
    emit source.response(ok(late, 4));
    QCOMPARE(log, (QStringList{"a:done 3", "a:finished true"}));
}

// The real path: requests leave as frames of the connection, replies come from its signal.
void TestNetworkGate::connectionCarriesRequestsAndReplies()
{
    WSClient *client = WSClient::instance();
    QStringList frames;
    client->setFrameTap([&frames](const QString &frame) { frames << frame; });
    gate = std::make_unique<NetworkGate>(client);

    const int id = run("a", -1, QJsonObject{{"x", "y"}});
    // A frame is the name, an equals sign and compact JSON; QJsonObject writes its keys in sorted
    // order, so actionId comes before x.
    QCOMPARE(frames, QStringList{QStringLiteral("test.Command={\"actionId\":%1,\"x\":\"y\"}").arg(id)});
    emit client->response(ok(id, 6));
    QCOMPARE(log, (QStringList{"a:done 6", "a:finished true"}));

    const int late = run("b");
    gate.reset();
    emit client->response(ok(late, 7));
    QCOMPARE(log, (QStringList{"a:done 6", "a:finished true"}));
    // The tap holds a reference to the local list frames, so it is removed before that list goes
    // out of scope.
    client->setFrameTap({});
}

QTEST_GUILESS_MAIN(TestNetworkGate)
#include "tst_networkgate.moc"
