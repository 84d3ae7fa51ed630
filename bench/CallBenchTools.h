#pragma once

// What the call benchmarks share: the re-start into a scratch environment, an event loop that
// sleeps between events, a pair of the call library's peers through the client's bridge, and
// the JSON aggregates ratios.py reads.
#include "calls/PionFacade.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace CallBench {

inline QJsonObject *noServers()
{
    static QJsonObject servers{{"iceServers", QJsonArray()}};
    return &servers;
}

inline double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const int i = std::max(0, int(std::ceil(q * v.size())) - 1);
    return v.at(i);
}

// The library reads its loopback switch when the process loads it, so the program starts
// itself again with it set; settings and logs go to a scratch home rather than the user's.
// Returns false in the parent when that fails; in the child it returns true.
inline bool restartInScratch(char **argv, const char *prefix)
{
    if (!qEnvironmentVariableIsEmpty("KORVAIN_BENCH_SCRATCH"))
        return true;
    QByteArray scratch = QByteArray("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(scratch.data())) {
        std::perror("mkdtemp");
        return false;
    }
    setenv("KORVAIN_PEERLIB_LOOPBACK_ONLY", "1", 1);
    setenv("XDG_DATA_HOME", scratch.constData(), 1);
    setenv("XDG_CONFIG_HOME", scratch.constData(), 1);
    setenv("KORVAIN_BENCH_SCRATCH", scratch.constData(), 1);
    execv("/proc/self/exe", argv);
    std::perror("execv");
    return false;
}

inline void removeScratch(const char *prefix)
{
    const QByteArray scratch = qgetenv("KORVAIN_BENCH_SCRATCH");
    if (scratch.startsWith(QByteArray("/tmp/") + prefix + "-"))
        QDir(QString::fromLocal8Bit(scratch)).removeRecursively();
}

// The flags scripts/bench.sh passes: where the JSON goes and how many runs make a figure.
struct Flags {
    QString out;
    int runs = 3;
};

inline Flags readFlags(int argc, char **argv)
{
    Flags flags;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg.startsWith("--benchmark_out="))
            flags.out = QString::fromLocal8Bit(arg.mid(int(std::strlen("--benchmark_out="))));
        else if (arg.startsWith("--runs="))
            flags.runs = std::max(1, arg.mid(7).toInt());
    }
    return flags;
}

// Runs the event loop until done() holds or the time is up. It sleeps between events: a
// polling loop would be counted in the CPU figures.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    bool expired = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &deadline, [&expired] { expired = true; });
    deadline.start(timeoutMs);
    while (!done()) {
        if (expired)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets queued work (deletions, late callbacks) run for a while, untimed.
inline void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.start(10);
    waitFor([&clock, ms] { return clock.elapsed() >= ms; }, ms + 1000);
}

// Two facades crossing their descriptions and candidates as signalling would.
struct Pair {
    std::unique_ptr<PionFacade> caller = std::make_unique<PionFacade>(noServers(), 0);
    std::unique_ptr<PionFacade> callee = std::make_unique<PionFacade>(noServers(), 0);
    bool callerConnected = false;
    bool calleeConnected = false;

    // Offer and answer; the connection follows on the event loop.
    void start()
    {
        QString offer;
        QString answer;
        // The description reaches the host before Offer/Answer return, on the library's thread.
        const auto offered = QObject::connect(
            caller.get(), &PionFacade::answerReply, caller.get(),
            [&offer](const QString &text) { offer = text; }, Qt::DirectConnection);
        const auto answered = QObject::connect(
            callee.get(), &PionFacade::answerReply, callee.get(),
            [&answer](const QString &text) { answer = text; }, Qt::DirectConnection);
        QObject::connect(caller.get(), &PionFacade::iceCandidate, callee.get(),
                         &PionFacade::addIceCandidate);
        QObject::connect(callee.get(), &PionFacade::iceCandidate, caller.get(),
                         &PionFacade::addIceCandidate);
        QObject::connect(caller.get(), &PionFacade::stateChanged, caller.get(),
                         [this](int state) { callerConnected |= state == 3; });
        QObject::connect(callee.get(), &PionFacade::stateChanged, callee.get(),
                         [this](int state) { calleeConnected |= state == 3; });
        caller->offer();
        callee->answer(offer);
        caller->setAnswer(answer);
        QObject::disconnect(offered);
        QObject::disconnect(answered);
    }

    bool connected() const { return callerConnected && calleeConnected; }

    bool connect(int timeoutMs = 20000)
    {
        start();
        return waitFor([this] { return connected(); }, timeoutMs);
    }
};

// The median and the spread (cv) of the runs as Google Benchmark aggregates; the runs printed,
// in `shown` when the figure is no time (ratios.py then prints it by its own unit).
inline QJsonArray aggregate(const QString &name, const char *unit, const std::vector<double> &runs,
                            const char *shown = nullptr)
{
    double mean = 0;
    for (double v : runs)
        mean += v;
    mean /= runs.size();
    double sq = 0;
    for (double v : runs)
        sq += (v - mean) * (v - mean);
    const double cv = runs.size() > 1 && mean != 0 ? std::sqrt(sq / (runs.size() - 1)) / mean : 0;
    const double median = quantile(runs, 0.5);
    std::printf("%-32s median %.2f %s, cv %.0f%%, runs", qPrintable(name), median,
                shown ? shown : unit, cv * 100);
    for (double v : runs)
        std::printf(" %.2f", v);
    std::printf("\n");
    std::fflush(stdout);
    const auto entry = [&](const char *aggregateName, double value) {
        return QJsonObject{{"name", QStringLiteral("%1_%2").arg(name, aggregateName)},
                           {"run_name", name},
                           {"run_type", "aggregate"},
                           {"aggregate_name", aggregateName},
                           {"real_time", value},
                           {"time_unit", unit}};
    };
    return QJsonArray{entry("median", median), entry("cv", cv)};
}

} // namespace CallBench
