// What an idle client costs the processor: the client process's user and system time over IDLE
// seconds with nothing to do, once after the log-in and once after two calls have ended, the
// second being the one after which a client used to keep more checks running. The client is the
// main window logged in as bob to the test server, which runs in a process of its own so that
// only the client is counted; alice calls him from a director on a plain connection in the
// server's process, bob takes the call from his call window, they talk for two seconds and alice
// hangs up; alice is gone before the second window is measured.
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
#include <QProcess>
#include <QSocketNotifier>

#include <memory>
#include <unistd.h>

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

    // Alice calls and, once bob has taken it, they talk and she hangs up.
    void call()
    {
        const int before = established;
        director.createRequestCallInvite(Bob);
        if (!waitFor([&] { return established > before; }, TimeoutMs))
            fail("the call did not connect");
        waitFor([] { return false; }, TalkMs);
        const int endedBefore = ended;
        director.createRequestCallReject();
        if (!waitFor([&] { return ended > endedBefore; }, TimeoutMs))
            fail("the call did not end");
    }
};

// The server's process: the test server and, when asked, alice. It reads one word a line from
// its input ("alice": she logs in; "call": she calls bob; "bye": she leaves), answers each with
// a line when it is done, and ends with its input.
int serverChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.*.info=false\ndefault.debug=false"));
    ClientBench::useFixtureKeyPair();
    KorvainTestServer server;
    if (!ClientBench::startDemoServer(server))
        fail("the test server did not start");
    const auto answer = [](const QByteArray &line) {
        std::fputs(line.constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    answer(server.address().toUtf8());

    std::unique_ptr<Caller> alice;
    QByteArray input;
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        input.append(buffer, int(n));
        for (int end = input.indexOf('\n'); end >= 0; end = input.indexOf('\n')) {
            const QByteArray word = input.left(end);
            input.remove(0, end + 1);
            if (word == "alice") {
                alice = std::make_unique<Caller>(server.port());
            } else if (word == "call" && alice) {
                alice->call();
            } else if (word == "bye") {
                alice.reset();
            } else {
                fail("the server's process was asked what it does not know");
            }
            answer(word);
        }
    });
    const int status = app.exec();
    alice.reset();
    return status;
}

// The client's end of the server's process, which lives until the client is gone.
class ServerProcess {
public:
    // Starts it; the address the client types.
    QString start(QObject *owner)
    {
        process = new QProcess(owner);
        // Ends with its input, before the process object goes.
        QObject::connect(owner, &QObject::destroyed, process, [this] {
            process->closeWriteChannel();
            process->waitForFinished(TimeoutMs);
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Alice's settings are her own.
        const QString home = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/server");
        QDir().mkpath(home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral("/proc/self/exe"), {QStringLiteral("--serve")});
        return line();
    }

    // Asks for one step and waits until it is done.
    void ask(const QByteArray &word)
    {
        process->write(word + '\n');
        if (line() != QString::fromLatin1(word))
            fail("the server's process did not do what it was asked");
    }

    // Asks for a call; callDone() holds once alice has hung up.
    void startCall()
    {
        calling = true;
        process->write("call\n");
    }
    bool callDone()
    {
        if (calling && process->canReadLine()) {
            if (process->readLine().trimmed() != "call")
                fail("the server's process answered something else");
            calling = false;
        }
        return !calling;
    }

private:
    QString line()
    {
        if (!waitFor(
                [this] {
                    return process->canReadLine() || process->state() == QProcess::NotRunning;
                },
                TimeoutMs) ||
            !process->canReadLine())
            fail("the server's process stopped or went silent");
        return QString::fromUtf8(process->readLine().trimmed());
    }

    QProcess *process = nullptr;
    bool calling = false;
};

// Alice calls, bob takes it from his window, they talk, alice hangs up.
void takeCall(ServerProcess &server)
{
    server.startCall();
    Calls::CallWidget *window = nullptr;
    if (!waitFor(
            [&window] {
                window = topLevel<Calls::CallWidget>();
                return window && window->isVisible();
            },
            TimeoutMs))
        fail("bob's call window did not show");
    emit window->requestAccept();
    if (!waitFor([&] { return server.callDone() && !window->isVisible(); }, TimeoutMs))
        fail("the call did not end");
    settle(1000);
}

QJsonObject figure(const QString &name, double ms)
{
    return QJsonObject{{"name", name}, {"ms", ms}};
}

QJsonArray clientRoad(ServerProcess &server)
{
    MainWindow window;
    ClientBench::logIn(window, QStringLiteral("bob"), QStringLiteral("bob-demo-1"), TimeoutMs);
    settle(QuietMs);
    const double afterLogIn = idleCpu();
    server.ask("alice");
    for (int i = 0; i < CallCount; ++i)
        takeCall(server);
    server.ask("bye");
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
    if (argc == 2 && qstrcmp(argv[1], "--serve") == 0)
        return serverChild(argc, argv);
    const QStringList roads = {QStringLiteral("client"), QStringLiteral("bare")};
    QString out;
    const QString road = ClientBench::roadOf(argc, argv, roads, &out);
    if (road == QLatin1String("bare"))
        return bareChild(argc, argv, out);
    if (!road.isEmpty()) {
        ServerProcess server;
        return ClientBench::runClient(
            argc, argv, out, [&server](QObject *owner) { return server.start(owner); },
            [&server] { return clientRoad(server); });
    }

    if (!CallBench::restartInScratch(argv, "korvain-bench-idle"))
        return 1;
    QCoreApplication app(argc, argv);
    const CallBench::Flags flags = CallBench::readFlags(argc, argv);
    ClientBench::writeReport(flags.out, ClientBench::runChildren(roads, flags.runs));
    CallBench::removeScratch("korvain-bench-idle");
    return 0;
}
