#pragma once

// What the call tests between client processes share: each client's sound (a tone of its own
// pitch as its microphone, a null sink as its speaker, what the speaker played recorded from its
// monitor), the judging of that sound by its spectrum, the opening of a dialog from the list
// wherever it stands, the client's call windows and the check that no log holds call secrets.

#include "AudioTestTools.h"
#include "ClientHarness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <map>
#include <memory>
#include <vector>

namespace CallClients {

struct Sound {
    double hz = 0;
    int source = -1;
    int sink = -1;
    std::unique_ptr<OwnedProcess> tone;
    std::unique_ptr<OwnedProcess> recorder;
    QByteArray pcm;

    // Named for this run, so that modules another run left behind are never taken for ours.
    static QString named(const QString &what, const QString &client)
    {
        return QStringLiteral("%1_%2_%3").arg(what, client).arg(QCoreApplication::applicationPid());
    }
    QString sourceName(const QString &client) const { return named(QStringLiteral("mic"), client); }
    QString sinkName(const QString &client) const
    {
        return named(QStringLiteral("speaker"), client);
    }

    // The microphone is a pipe source fed in real time by tone_source.py: it gives its tone
    // moments after capture starts and steadily after that, as a sound card does. (The server's
    // sine source holds two seconds and hands them over in one piece: every call would begin
    // with two seconds of silence and go on in bursts.)
    bool load(const QString &client)
    {
        const QString fifo = QDir::temp().filePath(sourceName(client) + QStringLiteral(".fifo"));
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"),
                    {QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                     QStringLiteral("source_name=") + sourceName(client),
                     QStringLiteral("file=") + fifo, QStringLiteral("format=s16le"),
                     QStringLiteral("rate=48000"), QStringLiteral("channels=2")});
        if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
            return false;
        source = pactl.readAllStandardOutput().trimmed().toInt();
        tone = std::make_unique<OwnedProcess>();
        tone->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tone->start(QStringLiteral("python3"),
                    {QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/tone_source.py"), fifo,
                     QString::number(hz)});
        if (!tone->waitForStarted())
            return false;
        sink = AudioTest::loadNullSink(sinkName(client));
        return source >= 0 && sink >= 0;
    }

    // The client's settings lines that make these its microphone and speaker.
    QStringList settings(const QString &client) const
    {
        return {QStringLiteral("prefferedAudioInput=") + sourceName(client),
                QStringLiteral("prefferedAudioOutput=") + sinkName(client)};
    }

    void unload()
    {
        stopRecording();
        if (tone) {
            tone->kill();
            tone->waitForFinished(5000);
            tone.reset();
        }
        for (int *module : {&source, &sink}) {
            if (*module >= 0)
                AudioTest::unloadModule(*module);
            *module = -1;
        }
    }

    bool record(const QString &client)
    {
        stopRecording();
        recorder = std::make_unique<OwnedProcess>();
        // Only the last second is kept, however long nobody looks.
        QObject::connect(recorder.get(), &QProcess::readyReadStandardOutput, recorder.get(),
                         [this] { latest(); });
        recorder->start(
            QStringLiteral("parec"),
            {QStringLiteral("--device=") + sinkName(client) + QStringLiteral(".monitor"),
             QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
             QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=50")});
        return recorder->waitForStarted();
    }

    void stopRecording()
    {
        if (!recorder)
            return;
        recorder->terminate();
        if (!recorder->waitForFinished(5000))
            recorder->kill();
        recorder.reset();
    }

    // The last second played, as far as recorded now.
    QByteArray latest()
    {
        if (recorder)
            pcm += recorder->readAllStandardOutput();
        // Older sound is never judged again; whole frames go, so that samples stay aligned.
        if (pcm.size() > 48000 * 4)
            pcm.remove(0, (pcm.size() - 48000 * 4) / 4 * 4);
        return pcm;
    }
};

// Why calls between client processes cannot be tested here; empty when they can.
inline QString whyNoCallClients()
{
    if (!ClientHarness::available())
        return QStringLiteral("needs Xvfb and xdotool (scripts/deps.sh installs them)");
    if (!AudioTest::soundServerRuns() ||
        QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        return QStringLiteral(
            "needs the test run's PulseAudio server and parec (scripts/test.sh starts one)");
    return QString();
}

// Gives each client a microphone of its own pitch and a speaker of its own, in its settings.
// The pitches lie apart from each other and from their harmonics, each on a 10 Hz bin.
inline QString giveSounds(std::map<QString, Sound> &sounds,
                          const std::vector<ClientHarness::Client *> &clients)
{
    static const std::map<QString, double> pitches{
        {"alice", 600}, {"bob", 1000}, {"carol", 1400}};
    for (ClientHarness::Client *client : clients) {
        Sound &sound = sounds[client->name];
        sound.hz = pitches.at(client->name);
        if (!sound.load(client->name))
            return client->name;
        client->settings << sound.settings(client->name);
    }
    return QString();
}

// The spectrum of the fullest 100 ms of the PCM: a busy machine plays a call with gaps of
// silence, which only lower the level.
inline AudioTest::Spectrum loudest(const QByteArray &pcm)
{
    const std::vector<double> left = AudioTest::leftChannel(pcm);
    const int window = 4800;
    if (int(left.size()) < window)
        return AudioTest::Spectrum();
    int best = 0;
    double bestEnergy = -1;
    for (int offset = 0; offset + window <= int(left.size()); offset += window / 4) {
        double energy = 0;
        for (int i = offset; i < offset + window; ++i)
            energy += left[size_t(i)] * left[size_t(i)];
        if (energy > bestEnergy) {
            bestEnergy = energy;
            best = offset;
        }
    }
    if (bestEnergy <= 0)
        return AudioTest::Spectrum();
    return AudioTest::spectrum(left, best, window, 48000);
}

// Whether the tone of `hz` stands well above every other bin there.
inline bool holdsTone(const AudioTest::Spectrum &spectrum, double hz)
{
    return !spectrum.magnitude.empty() && spectrum.strongestHz() == hz && spectrum.dominance() > 20;
}

// How far the bin of each tone stands above the mean of the bins away from all of them; 0 for
// a tone whose bin is not there.
inline std::vector<double> toneLevels(const AudioTest::Spectrum &spectrum,
                                      const std::vector<double> &tones)
{
    std::vector<double> levels(tones.size(), 0.0);
    if (spectrum.magnitude.empty() || spectrum.binHz <= 0)
        return levels;
    std::vector<int> bins;
    for (double hz : tones)
        bins.push_back(int(std::lround(hz / spectrum.binHz)));
    double rest = 0;
    int counted = 0;
    for (int k = 1; k < int(spectrum.magnitude.size()); ++k) {
        bool near = false;
        for (int bin : bins)
            near = near || std::abs(k - bin) <= 2;
        if (!near) {
            rest += spectrum.magnitude[size_t(k)];
            ++counted;
        }
    }
    rest = counted > 0 ? rest / counted : 0;
    for (size_t i = 0; i < bins.size(); ++i) {
        if (bins[i] > 0 && bins[i] < int(spectrum.magnitude.size()))
            levels[i] = rest > 0 ? spectrum.magnitude[size_t(bins[i])] / rest : 1e9;
    }
    return levels;
}

// Whether every RSA key pair the client has set out to make is made. Each call leg takes a pair
// of the client's pool, which a sanitised client on a busy machine fills only seconds after it
// starts; calls placed before that wait for them.
inline bool keyPairsMade(const ClientHarness::Client &client)
{
    const QString log = client.log();
    const int started = log.count(QLatin1String("RsaKeyStorage::generateMore()\n"));
    return started > 0 && log.count(QLatin1String("RsaKeyStorage::generateMore() done")) == started;
}

// A shown window of the client's other than its main window; empty when there is none.
inline QString otherWindow(const ClientHarness &harness, const ClientHarness::Client &client)
{
    const QString pid = QString::number(client.process->processId());
    const QStringList windows =
        harness.xdotool({"search", "--onlyvisible", "--class", "korvain"}).split('\n');
    for (const QString &window : windows) {
        if (!window.isEmpty() && window != client.window &&
            harness.xdotool({"getwindowpid", window}) == pid)
            return window;
    }
    return QString();
}

// The client's call window moved to `at` (over its own main window) and raised, so that no other
// covers it. Its id, empty when none shows.
inline QString placeCallWindow(ClientHarness &harness, const ClientHarness::Client &client,
                               QPoint at)
{
    QString window;
    if (!harness.waitUntil([&] { return !(window = otherWindow(harness, client)).isEmpty(); }))
        return QString();
    harness.xdotool(
        {"windowmove", "--sync", window, QString::number(at.x()), QString::number(at.y())});
    harness.xdotool({"windowraise", window});
    return window;
}

// A click at `point` of the call window, placed at `at` first.
inline bool clickInCallWindow(ClientHarness &harness, const ClientHarness::Client &client,
                              QPoint at, QPoint point)
{
    if (placeCallWindow(harness, client, at).isEmpty())
        return false;
    harness.click(at.x() + point.x(), at.y() + point.y());
    return true;
}

// The pages the client has opened, each "dialog N" for its dialog with N or "chat" for a chat,
// as the development server's log tells by the histories asked for.
inline QStringList pagesOpened(const ClientHarness &harness, const ClientHarness::Client &client)
{
    const QRegularExpression page(
        QStringLiteral("^client %1(?: reads the dialog with (\\d+)|: historyChatLoad)$")
            .arg(harness.connectionOf(client)),
        QRegularExpression::MultilineOption);
    QStringList pages;
    for (auto it = page.globalMatch(harness.serverLog()); it.hasNext();) {
        const QString peer = it.next().captured(1);
        pages << (peer.isEmpty() ? QStringLiteral("chat") : QStringLiteral("dialog ") + peer);
    }
    return pages;
}

// The pages the client has opened once it has stopped opening any: no new one for a second
// and a half (a page that is open reads its history again by itself, after a call for one).
inline QStringList settledPages(const ClientHarness &harness, const ClientHarness::Client &client)
{
    QStringList pages = pagesOpened(harness, client);
    QElapsedTimer quiet, waited;
    quiet.start();
    waited.start();
    while (quiet.elapsed() < 1500 && waited.elapsed() < 60000) {
        QTest::qWait(100);
        const QStringList now = pagesOpened(harness, client);
        if (now.size() != pages.size()) {
            pages = now;
            quiet.restart();
        }
    }
    return pages;
}

// Opens the client's dialog with the peer from its list of conversations, its main window at x
// `left`. The list puts the newest conversation first, and each call is a record of its dialog,
// so the peer's row is wherever the latest calls and messages left it: rows are clicked from the
// top until the page open is the peer's dialog. A page may take its time (a dialog without a key
// makes one first), and the open page may read its history again by itself: after each click
// the last page read, once reading has settled, is the one open. A busy machine may draw the
// list late, so the rows are gone through twice.
inline bool openDialogWith(const ClientHarness &harness, const ClientHarness::Client &client,
                           int left, int peerId)
{
    static const QList<int> rowHeights{190, 258, 326, 394, 462, 530};
    const QString peer = QStringLiteral("dialog %1").arg(peerId);
    QStringList pages = settledPages(harness, client);
    if (!pages.isEmpty() && pages.constLast() == peer)
        return true;
    for (int pass = 0; pass < 2; ++pass) {
        for (int height : rowHeights) {
            const int opened = pages.size();
            harness.click(left + 110, height);
            if (!harness.waitUntil([&] { return pagesOpened(harness, client).size() > opened; }))
                continue;
            pages = settledPages(harness, client);
            if (pages.constLast() == peer)
                return true;
        }
    }
    return false;
}

// Which call secrets a client's log shows: SDP lines, candidates and ICE credentials; RSA public
// keys (PEM or bare DER in Base64); a signalling item's fields with a value; any long Base64
// run, the form keys, wrapped keys and sealed descriptions travel in. Only what was found and
// where is named, never the text around it.
inline QStringList callSecretsIn(const QString &log)
{
    const QStringList forbidden{
        QStringLiteral("ice-pwd"),          QStringLiteral("ice-ufrag"),
        QStringLiteral("candidate:"),       QStringLiteral("a=fingerprint"),
        QStringLiteral("a=rtpmap"),         QStringLiteral("v=0\\r\\n"),
        QStringLiteral("BEGIN PUBLIC KEY"), QStringLiteral("MIIBIjAN"),
        QStringLiteral("MIICIjAN"),         QStringLiteral("\"pub_key\":\""),
        QStringLiteral("\"call_key\":\""),  QStringLiteral("\"sdp\":\""),
        QStringLiteral("\"payload\":\"")};
    QStringList found;
    for (const QString &text : forbidden) {
        if (log.contains(text))
            found << text;
    }
    const QRegularExpression blob(QStringLiteral("[A-Za-z0-9+/]{80,}"));
    const QRegularExpressionMatch match = blob.match(log);
    if (match.hasMatch())
        found << QStringLiteral("a Base64 run at %1").arg(match.capturedStart());
    return found;
}

} // namespace CallClients
