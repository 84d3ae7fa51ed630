// What an idle client costs the processor: the process's user and system time over IDLE seconds
// with nothing to do, once after the log-in and once after two calls have ended, the second
// being the one after which a client used to keep more checks running. The client is the main
// window logged in as bob to the test server in this process; alice calls him from a director
// on a plain connection of the server's own, bob takes the call from his call window, they talk
// for two seconds and alice hangs up; alice is gone before the second window is measured.
// Beside it, in a process of its own, a bare Qt program idle as long, before and after it has
// played two seconds through a QAudioOutput and recorded two seconds through a QAudioInput,
// twice, on the same sound server.
// The windows are measured in an event loop that sleeps: nothing of the benchmark wakes it.
#include "ClientInProcess.h"
#include "DirectorOverPeer.h"
#include "ServerPeer.h"

#include "calls/AudioInput.h"
#include "calls/CallWidget.h"
#include "calls/CallsDirector.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QAudioOutput>
#include <QBuffer>

#include <sys/resource.h>

using CallBench::settle;
using CallBench::waitFor;
using ClientBench::Bob;
using ClientBench::fail;
using ClientBench::TimeoutMs;
using ClientBench::topLevel;

namespace {

const int TalkMs = 2000;
const int CallCount = 2;
// What the client does after the log-in (history, presence, work put off until it is idle) is
// over before the first window.
const int QuietMs = 5000;

int idleMs()
{
    const int seconds = qEnvironmentVariableIntValue("KORVAIN_BENCH_IDLE_SECONDS");
    return (seconds > 0 ? seconds : 30) * 1000;
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// CPU of the whole process over the idle window, in ms; the loop only waits for the deadline.
double idleCpu()
{
    const double before = cpuMs();
    waitFor([] { return false; }, idleMs());
    return cpuMs() - before;
}

// Alice: a logged-in connection and a director with a microphone of its own.
struct Caller {
    ServerTest::Peer connection;
    AudioInput microphone;
    Calls::CallsDirector director{&microphone, [this] { return director.callInProgress(); }};
    int established = 0;
    int ended = 0;

    explicit Caller(quint16 port)
    {
        if (!connection.start(port, QStringLiteral("alice")))
            fail("the caller did not log in");
        connection.settle();
        using D = Calls::CallsDirector;
        QObject::connect(&director, &D::connectionEstablished, [this] { ++established; });
        QObject::connect(&director, &D::callEnd, [this] { ++ended; });
        ServerTest::wireDirector(director, connection);
        director.setIceServers(*CallBench::noServers());
    }

    // Alice calls, bob takes it from his window, they talk, alice hangs up.
    void call()
    {
        const int before = established;
        director.createRequestCallInvite(Bob);
        Calls::CallWidget *window = nullptr;
        if (!waitFor(
                [&window] {
                    window = topLevel<Calls::CallWidget>();
                    return window && window->isVisible();
                },
                TimeoutMs))
            fail("bob's call window did not show");
        emit window->requestAccept();
        if (!waitFor([&] { return established > before; }, TimeoutMs))
            fail("the call did not connect");
        waitFor([] { return false; }, TalkMs);
        const int endedBefore = ended;
        director.createRequestCallReject();
        if (!waitFor([&] { return ended > endedBefore && !window->isVisible(); }, TimeoutMs))
            fail("the call did not end");
        settle(1000);
    }
};

QJsonObject figure(const QString &name, double ms)
{
    return QJsonObject{{"name", name}, {"ms", ms}};
}

QJsonArray clientRoad(KorvainTestServer &server)
{
    MainWindow window;
    ClientBench::logIn(window, QStringLiteral("bob"), QStringLiteral("bob-demo-1"), TimeoutMs);
    settle(QuietMs);
    const double afterLogIn = idleCpu();
    {
        Caller alice(server.port());
        for (int i = 0; i < CallCount; ++i)
            alice.call();
    }
    settle(QuietMs);
    const double afterCalls = idleCpu();
    std::printf("client idle %.0f ms after the log-in, %.0f ms after %d calls, over %d s\n",
                afterLogIn, afterCalls, CallCount, idleMs() / 1000);
    std::fflush(stdout);
    return {figure(QStringLiteral("BM_IdleAfterLogIn"), afterLogIn),
            figure(QStringLiteral("BM_IdleAfterCalls"), afterCalls)};
}

// Plays silence and records for TalkMs at once, as a call does, through bare Qt Multimedia.
void bareSound()
{
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(1);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    QByteArray silence(48000 * 2 * TalkMs / 1000, '\0');
    QBuffer played(&silence);
    played.open(QIODevice::ReadOnly);
    QAudioOutput output(QAudioDeviceInfo::defaultOutputDevice(), format);
    QAudioInput input(QAudioDeviceInfo::defaultInputDevice(), format);
    output.start(&played);
    QIODevice *recorded = input.start();
    if (recorded)
        QObject::connect(recorded, &QIODevice::readyRead, recorded, [recorded] { recorded->readAll(); });
    waitFor([] { return false; }, TalkMs);
    output.stop();
    input.stop();
}

int bareChild(int argc, char **argv, const QString &out)
{
    QApplication app(argc, argv);
    settle(1000);
    const double before = idleCpu();
    for (int i = 0; i < CallCount; ++i) {
        bareSound();
        settle(1000);
    }
    settle(QuietMs);
    const double after = idleCpu();
    std::printf("bare idle %.0f ms before, %.0f ms after %d sounds, over %d s\n", before, after,
                CallCount, idleMs() / 1000);
    std::fflush(stdout);
    ClientBench::writeFigures(out, {figure(QStringLiteral("BM_IdleBare"), before),
                                    figure(QStringLiteral("BM_IdleBareAfterSound"), after)});
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    ClientBench::programName() = "bench_idle";
    const QStringList roads = {QStringLiteral("client"), QStringLiteral("bare")};
    QString out;
    const QString road = ClientBench::roadOf(argc, argv, roads, &out);
    if (road == QLatin1String("bare"))
        return bareChild(argc, argv, out);
    if (!road.isEmpty())
        return ClientBench::runChild(argc, argv, out, clientRoad);

    if (!CallBench::restartInScratch(argv, "korvain-bench-idle"))
        return 1;
    QCoreApplication app(argc, argv);
    const CallBench::Flags flags = CallBench::readFlags(argc, argv);
    ClientBench::writeReport(flags.out, ClientBench::runChildren(roads, flags.runs));
    CallBench::removeScratch("korvain-bench-idle");
    return 0;
}
