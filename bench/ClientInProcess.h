#pragma once

// What the benchmarks that run the client's main window in a process of their own share: the
// process set-up main() does, with the test server's demo accounts served in the same process
// or by whatever serves them elsewhere, the log-in through the window, and the parent that runs
// one road a child process, each run with settings, data and runtime directories of its own and a
// cache shared by all, and gathers the children's figures (ms, or whatever unit the figure has)
// by name.
#include "CallBenchTools.h"
#include "KorvainTestServer.h"

#include "app/Application.h"
#include "app/BuiltIns.h"
#include "app/QuickBackend.h"
#include "app/Settings.h"
#include "calls/AudioOutput.h"
#include "calls/RsaKeyStorage.h"
#include "core/web/TrustedRoots.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/MainWindow.h"
#include "ui/main/Wnd_Auth.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSurfaceFormat>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace ClientBench {

// The demo fixture's callee, and how long any step may take.
constexpr int Bob = 1002;
constexpr int TimeoutMs = 60000;

inline const char *&programName()
{
    static const char *name = "bench";
    return name;
}

[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "%s: %s\n", programName(), what);
    std::exit(1);
}

// The process's first top-level widget of the kind, or none.
template <typename T>
T *topLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(widget))
            return found;
    return nullptr;
}

// Shows the window and logs it in; the application page is current when it returns.
inline void logIn(MainWindow &window, const QString &login, const QString &password,
                  int timeoutMs = TimeoutMs)
{
    window.resize(1000, 700);
    window.show();
    if (!CallBench::waitFor([&window] { return window.currentPage() == window.authorisationPage(); },
                            timeoutMs))
        fail("no log-in page");
    emit window.authorisationPage()->loginData(login, password);
    if (!CallBench::waitFor(
            [&window] {
                return window.sessionState() == MainWindow::ApplicationShown &&
                       window.applicationPage() && window.currentPage() == window.applicationPage();
            },
            timeoutMs))
        fail("no log-in");
}

inline void writeFigures(const QString &out, const QJsonArray &figures)
{
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        fail("cannot write the run's figures");
    file.write(QJsonDocument(figures).toJson());
}

// The call director's RSA pair is the fixture's: making one takes seconds of CPU on a worker
// thread, which these figures are not about.
inline void useFixtureKeyPair()
{
    QFile publicKey(KorvainTestServer::fixturePath(QStringLiteral("keys/alice.pub.pem")));
    QFile privateKey(KorvainTestServer::fixturePath(QStringLiteral("keys/alice.pem")));
    if (!publicKey.open(QIODevice::ReadOnly) || !privateKey.open(QIODevice::ReadOnly))
        fail("no fixture key pair");
    const Calls::RsaKeyStorage::RsaKeyPair pair{publicKey.readAll(), privateKey.readAll()};
    Calls::RsaKeyStorage::setGeneratorForTesting([pair] { return pair; });
}

// The test server on the demo fixture, speaking the protocol, recording nothing.
inline bool startDemoServer(KorvainTestServer &server)
{
    if (!server.state().load(KorvainTestServer::fixturePath(QStringLiteral("demo.json"))) ||
        !server.listen())
        return false;
    server.setSpeaksProtocol(true);
    server.setRecordFrames(false);
    return true;
}

// A child: the client's process set-up as main() does it, the client pointed at the server
// address `serve` gives once the application exists (what serves it is a child of `owner`, which
// outlives the client), then the road; its figures ({"name", "ms"} objects) go into the file
// `out`.
inline int runClient(int argc, char **argv, const QString &out,
                     const std::function<QString(QObject *owner)> &serve,
                     const std::function<QJsonArray()> &road)
{
    QSurfaceFormat format;
    format.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    QApplication app(argc, argv);
    QuickBackend::apply();
    QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.8.7"));
    // Per-frame info lines would only measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*.info=false\ndefault.debug=false"));
    useFixtureKeyPair();

    QObject owner;
    const QString address = serve(&owner);
    if (address.isEmpty())
        fail("the test server did not start");
    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    settings->addServer(address);
    settings->setLastConnectedServer(QStringLiteral("wss://") + address);

    Application::registerQmlTypes();
    QJsonArray results;
    {
        Application application;
        results = road();
    }
    writeFigures(out, results);
    AudioOutput::finishAll();
    TrustedRoots::finish();
    return 0;
}

// runClient with the test server's demo accounts served in the same process.
inline int runChild(int argc, char **argv, const QString &out,
                    const std::function<QJsonArray(KorvainTestServer &)> &road)
{
    KorvainTestServer *server = nullptr;
    return runClient(
        argc, argv, out,
        [&server](QObject *owner) {
            server = new KorvainTestServer(owner);
            return startDemoServer(*server) ? server->address() : QString();
        },
        [&server, &road] { return road(*server); });
}

// The road a child runs, from its arguments ("--NAME=FILE"), or an empty name in the parent.
inline QString roadOf(int argc, char **argv, const QStringList &roads, QString *out)
{
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        for (const QString &road : roads)
            if (arg.startsWith(QStringLiteral("--%1=").arg(road))) {
                *out = arg.mid(road.size() + 3);
                return road;
            }
    }
    return QString();
}

// The parent: each of `runs` runs starts every road in a process of its own, the road
// `warmUp` names (if any) once before them, untimed but for what `warmedUp` takes of it. Returns
// every figure's runs by name.
inline QMap<QString, std::vector<double>> runChildren(
    const QStringList &roads, int runs, const QString &warmUp = QString(),
    const std::function<void(const QString &name, double value)> &warmedUp = {})
{
    const QString scratch = qEnvironmentVariable("KORVAIN_BENCH_SCRATCH");
    QMap<QString, std::vector<double>> figures;
    // The processes share one cache, as the starts of one user do.
    const QString cache = scratch + QStringLiteral("/cache");
    for (int r = warmUp.isEmpty() ? 0 : -1; r < runs; ++r) {
        for (const QString &road : roads) {
            if (r < 0 && road != warmUp)
                continue;
            const QString home = QStringLiteral("%1/run-%2-%3").arg(scratch).arg(r + 1).arg(road);
            for (const char *dir : {"config", "data", "runtime"})
                QDir().mkpath(home + QLatin1Char('/') + QLatin1String(dir));
            QDir().mkpath(cache);
            QFile::setPermissions(home + QStringLiteral("/runtime"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
            env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
            env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/runtime"));
            env.insert(QStringLiteral("KORVAIN_GUARD_KEY"),
                       QStringLiteral("KorvainBench%1").arg(QCoreApplication::applicationPid()));
            const QString out = home + QStringLiteral("/figures.json");
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--%1=%2").arg(road, out)});
            if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit ||
                child.exitCode() != 0)
                fail("a run failed");
            QFile file(out);
            if (!file.open(QIODevice::ReadOnly))
                fail("a run left no figures");
            for (const QJsonValue &v : QJsonDocument::fromJson(file.readAll()).array()) {
                const QString name = v.toObject().value("name").toString();
                const double value = v.toObject().value("ms").toDouble();
                if (r >= 0)
                    figures[name].push_back(value);
                else if (warmedUp)
                    warmedUp(name, value);
            }
        }
    }
    return figures;
}

// The figures as the report ratios.py reads, into the file --benchmark_out names.
inline void writeReport(const QString &path, const QMap<QString, std::vector<double>> &figures)
{
    QJsonArray benchmarks;
    for (auto it = figures.cbegin(); it != figures.cend(); ++it)
        for (const QJsonValue &v : CallBench::aggregate(it.key(), "ms", it.value()))
            benchmarks.append(v);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail("cannot write the report");
    file.write(QJsonDocument(QJsonObject{{"benchmarks", benchmarks}}).toJson());
}

} // namespace ClientBench
