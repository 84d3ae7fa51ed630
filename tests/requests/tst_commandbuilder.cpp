/*
 * Checks how a CommandBuilder hands a command over to the gate, or refuses it because an equal one
 * is still pending. Each test makes probes that write to the shared log, passes them through a
 * builder and compares the flags, the action ids, the log or the sent requests. A builder works on
 * the caller's unique_ptr: it is empty after a hand-over and still full after a refusal. init
 * makes a new gate for each test, and cleanup destroys it and checks that no probe is left.
 */
#include "Probe.h"

#include "core/web/CommandBuilder.h"
#include "core/web/NetworkGate.h"

#include <QtTest>

class TestCommandBuilder : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void handOverGivesTheCommandToTheGate();
    void neverRefusedWithoutIsSameArgs();
    void refusedWhileAnEqualCommandIsPending();
    void onlyTheOldestPendingCommandIsCompared();
    void refusedBuilderMayTryAgain();

private:
    // Hands a probe over; the probe stays in `command` when refused.
    CommandBuilder handOver(std::unique_ptr<ProbeCommand> &command);
    std::unique_ptr<ProbeCommand> probe(const QString &label, int key = 0);

    QStringList log;
    QStringList sent; // "<command> <actionId>"
    std::unique_ptr<NetworkGate> gate;
};

void TestCommandBuilder::init()
{
    log.clear();
    sent.clear();
    // The sender only notes the request; nothing is really sent, so replies are fed in by hand
    // through onResponse.
    gate = std::make_unique<NetworkGate>([this](const QString &command, const QJsonObject &json) {
        sent << command + QLatin1Char(' ') + QString::number(json.value("actionId").toInt());
    });
}

void TestCommandBuilder::cleanup()
{
    // The gate owns the commands still pending, so it must go before the probes are counted.
    gate.reset();
    QCOMPARE(ProbeCommand::alive, 0);
}

CommandBuilder TestCommandBuilder::handOver(std::unique_ptr<ProbeCommand> &command)
{
    // The builder gets the caller's pointer itself, not a copy; that is how a test can see
    // afterwards who owns the probe.
    CommandBuilder builder(command);
    builder.execute();
    return builder;
}

std::unique_ptr<ProbeCommand> TestCommandBuilder::probe(const QString &label, int key)
{
    auto command = std::make_unique<ProbeCommand>("test.Command", label, &log);
    command->setKey(key);
    return command;
}

void TestCommandBuilder::handOverGivesTheCommandToTheGate()
{
    auto command = probe("a");
    const CommandBuilder builder = handOver(command);
    QVERIFY(builder.executed());
    QVERIFY(!builder.alreadyRunning());
    QVERIFY(!command);
    QVERIFY(builder.actionId() >= 1);
    QCOMPARE(sent, QStringList{QStringLiteral("test.Command %1").arg(builder.actionId())});
    QCOMPARE(ProbeCommand::alive, 1);

    gate->onResponse({{"command", "test.Command"}, {"actionId", builder.actionId()},
                      {"status", "ok"}, {"payload", QJsonObject{{"n", 1}}}});
    QCOMPARE(log, (QStringList{"a:done 1", "a:finished true"}));
    QCOMPARE(ProbeCommand::alive, 0);
}

void TestCommandBuilder::neverRefusedWithoutIsSameArgs()
{
    // The default key 0 equals nothing, so all three run side by side under one name.
    for (const char *label : {"a", "b", "c"}) {
        auto command = probe(label);
        QVERIFY(handOver(command).executed());
    }
    QCOMPARE(sent.size(), 3);
    QVERIFY(log.isEmpty());
}

void TestCommandBuilder::refusedWhileAnEqualCommandIsPending()
{
    auto first = probe("a", 1);
    const int firstId = handOver(first).actionId();

    auto second = probe("b", 1);
    const CommandBuilder builder = handOver(second);
    QVERIFY(!builder.executed());
    QVERIFY(builder.alreadyRunning());
    QCOMPARE(builder.actionId(), 0);
    QVERIFY(second); // still the caller's
    QCOMPARE(sent.size(), 1);
    QCOMPARE(log, QStringList{"b:alreadyRunning"});

    // The refused command never hears of the reply or the time-out of the one that ran.
    gate->onResponse({{"command", "test.Command"}, {"actionId", firstId}, {"status", "ok"},
                      {"payload", QJsonObject{{"n", 2}}}});
    // At the latest possible time every deadline has passed, so a command still waiting would time
    // out here.
    gate->setClock([] { return NetworkGate::Clock::time_point::max(); });
    gate->checkTimeouts();
    QCOMPARE(log, (QStringList{"b:alreadyRunning", "a:done 2", "a:finished true"}));

    // The refused probe never reached the gate and is freed by the test itself.
    second.reset();
    QCOMPARE(ProbeCommand::alive, 0);
}

void TestCommandBuilder::onlyTheOldestPendingCommandIsCompared()
{
    auto first = probe("a", 1);
    handOver(first);
    auto second = probe("b", 2);
    handOver(second);

    // Equal to the second pending command, but only the first one is asked.
    auto third = probe("c", 2);
    QVERIFY(handOver(third).executed());
    QCOMPARE(sent.size(), 3);

    // Key 1 matches the oldest pending command, so this one is refused.
    auto fourth = probe("d", 1);
    QVERIFY(handOver(fourth).alreadyRunning());
    QCOMPARE(log, QStringList{"d:alreadyRunning"});
}

void TestCommandBuilder::refusedBuilderMayTryAgain()
{
    auto first = probe("a", 1);
    const int firstId = handOver(first).actionId();
    auto second = probe("b", 1);
    CommandBuilder builder(second);
    builder.execute();
    QVERIFY(builder.alreadyRunning());

    // Cancelling removes the only pending command with key 1, so the same builder finds no repeat
    // the second time.
    QVERIFY(gate->cancel(firstId));
    builder.execute();
    QVERIFY(builder.executed());
    QVERIFY(!second);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.last(), QStringLiteral("test.Command %1").arg(builder.actionId()));
}

QTEST_GUILESS_MAIN(TestCommandBuilder)
#include "tst_commandbuilder.moc"
