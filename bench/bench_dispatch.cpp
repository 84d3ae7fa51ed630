// The incoming dispatcher: frames dispatched per second, for a mix of messages, presence
// notices and commands it does not know, read against parsing the same frames alone.
#include "app/BuiltIns.h"
#include "core/web/WSClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Half messages, a quarter presence notices, a quarter replies of the request layer; sizes as
// they come from a server (a message carries an encrypted text in Base64).
QStringList frames()
{
    QStringList list;
    const QString body = QString(240, QLatin1Char('Q'));
    for (int i = 0; i < 1000; ++i) {
        QJsonObject json;
        switch (i % 4) {
        case 0:
        case 1:
            json = {{"command", "newmsg"},
                    {"from", 1000 + i % 50},
                    {"to", 42},
                    {"id", 100000 + i},
                    {"key_version", 3},
                    {"msg", body},
                    {"date", "2024-03-01 12:00:00"},
                    {"type", "text"}};
            break;
        case 2:
            json = {{"command", "presence"}, {"id", 1000 + i % 50}, {"status", "online"}};
            break;
        default:
            json = {{"command", "ou.getTree"},
                    {"actionId", i},
                    {"status", "ok"},
                    {"payload", QJsonObject{{"units", QJsonArray{1, 2, 3}}}}};
        }
        list << QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    }
    return list;
}

void BM_DispatchFrames(benchmark::State &state)
{
    const QStringList list = frames();
    WSClient *client = WSClient::instance();
    // Receivers as the program has them: direct, copying what they keep.
    int messages = 0;
    int responses = 0;
    QObject receiver;
    QObject::connect(client, &WSClient::messageReceived, &receiver, [&messages](QJsonObject *json) {
        const QJsonObject kept = *json;
        messages += kept.size() > 0;
    });
    QObject::connect(client, &WSClient::response, &receiver,
                     [&responses](const QJsonObject &json) { responses += json.size() > 0; });
    for (auto _ : state) {
        for (const QString &frame : list)
            client->injectFrame(frame);
    }
    if (messages != int(state.iterations()) * 500 || responses != int(state.iterations()) * 500)
        state.SkipWithError("frames were not dispatched");
    state.SetItemsProcessed(state.iterations() * list.size());
}

void BM_DispatchBaselineParse(benchmark::State &state)
{
    const QStringList list = frames();
    for (auto _ : state) {
        for (const QString &frame : list) {
            const QJsonDocument document = QJsonDocument::fromJson(frame.toUtf8());
            benchmark::DoNotOptimize(document);
        }
    }
    state.SetItemsProcessed(state.iterations() * list.size());
}

} // namespace

BENCHMARK(BM_DispatchFrames);
BENCHMARK(BM_DispatchBaselineParse);

int main(int argc, char **argv)
{
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(sandbox.path()));
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));

    // The two figures are only comparable when measured under the same machine load: run their
    // repetitions shuffled together unless the command line says otherwise (a later flag wins).
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int benchArgc = int(args.size());
    benchmark::Initialize(&benchArgc, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
