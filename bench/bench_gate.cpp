// NetworkGate: what one reply costs while many commands are pending. The figure at 10,000
// pending commands is read against the one at 1,000: matching must not grow with the count.
#include "core/web/CommandHandler.h"
#include "core/web/NetworkGate.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const QString Name = QStringLiteral("bench.Command");

class BenchCommand : public CommandHandler<int> {
public:
    BenchCommand()
        : CommandHandler(Name)
    {
    }

protected:
    QJsonValue onSerialize() const override { return QJsonObject{{"id", 1}}; }
    ParseResult onDeserialize(const QJsonValue &payload) const override
    {
        return done(payload.toObject().value(QLatin1String("n")).toInt());
    }
};

// One round: a reply arrives for one of the pending commands, picked in a scattered order, and a
// new command takes its place, so that the pending count stays where it was.
void BM_GateReply(benchmark::State &state)
{
    const int pending = int(state.range(0));
    int answered = 0;
    const auto make = [&answered] {
        auto command = std::make_unique<BenchCommand>();
        command->setOnDone([&answered](int) { ++answered; });
        return command;
    };
    NetworkGate gate([](const QString &, const QJsonObject &) {});
    std::vector<int> ids(pending);
    for (int &id : ids)
        id = gate.execute(make());

    quint32 x = 12345;
    for (auto _ : state) {
        x = x * 1664525u + 1013904223u;
        int &id = ids[(x >> 8) % quint32(pending)];
        const QJsonObject reply{{"command", Name},
                                {"actionId", id},
                                {"status", "ok"},
                                {"payload", QJsonObject{{"n", 1}}}};
        gate.onResponse(reply);
        id = gate.execute(make());
    }
    if (answered != int(state.iterations()))
        state.SkipWithError("replies were not matched");
}

} // namespace

BENCHMARK(BM_GateReply)->Arg(1000)->Arg(10000);

int main(int argc, char **argv)
{
    // The gate's time-out timer needs the application's event dispatcher.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
