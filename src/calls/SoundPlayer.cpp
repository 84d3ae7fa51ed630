#include "calls/SoundPlayer.h"

#include "calls/PackedSounds.h"
#include "calls/SoundSource.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QLoggingCategory>
#include <QThread>

#include <atomic>

Q_LOGGING_CATEGORY(lcSoundPlayer, "korvain.calls.sounds.player", QtInfoMsg)

namespace Calls {

namespace {
// The output's buffer: short enough that a sound starts at once, long enough for a busy machine.
constexpr qint64 BufferUs = 200000;
} // namespace

// The player's side on its thread: one output at a time, closed when its sound is over.
class SoundPlayer::Output : public QObject {
public:
    explicit Output(SoundPlayer *player)
        : player(player)
    {
    }

    // Sounds posted to this object may still come while the output goes: they find it whole, and
    // start nothing.
    ~Output() override
    {
        ending = true;
        close();
    }

    void start(const Sound &sound, int volume, quint64 run)
    {
        // A newer sound or a stop was asked for meanwhile, also while the output went.
        if (run != wanted)
            return;
        close();
        if (ending || run != wanted)
            return;
        playing = run;
        const std::shared_ptr<const DecodedSound> decoded = PackedSounds::decoded(sound.source);
        if (!decoded) {
            finish(run, QStringLiteral("the sound cannot be decoded"));
            return;
        }
        const QAudioDeviceInfo device = QAudioDeviceInfo::defaultOutputDevice();
        if (device.isNull()) {
            finish(run, QStringLiteral("no audio output"));
            return;
        }
        const int buffer = decoded->format.bytesForDuration(BufferUs);
        auto *out = new QAudioOutput(device, decoded->format, this);
        out->setBufferSize(buffer);
        out->setVolume(volume / 100.0);
        // A sound played once is followed by silence as long as the buffer: the output runs dry
        // only once the sound itself has been heard to its end.
        auto *source = new SoundSource(decoded->pcm, sound.loop, sound.loop ? 0 : buffer, out);
        source->open(QIODevice::ReadOnly);
        audio = out;
        connect(out, &QAudioOutput::stateChanged, this, [this, out, source, run](QAudio::State s) {
            // A loop runs dry only when the machine was too busy to feed it: it goes on.
            if (s == QAudio::IdleState && source->atEnd())
                finishLater(run, QString());
            else if (s == QAudio::StoppedState && out->error() != QAudio::NoError)
                finishLater(run, QStringLiteral("audio output error %1").arg(out->error()));
        });
        out->start(source);
        // A stream that cannot be opened leaves the output stopped, without a word.
        if (audio == out && out->state() == QAudio::StoppedState)
            finishLater(run, QStringLiteral("the audio output cannot be opened"));
    }

    // Nothing plays and no stream stays open. The output runs this thread's events as it goes:
    // whatever they start finds it gone.
    void close()
    {
        playing = 0;
        QAudioOutput *out = audio;
        if (!out)
            return;
        audio = nullptr;
        out->disconnect(this);
        // Stopped first: a feed of the output's still queued must find it so, not find its
        // stream gone as the output's destructor runs this thread's events.
        out->stop();
        delete out;
    }

    // The run of the newest play() or stop(), set on the player's thread as it asks.
    std::atomic<quint64> wanted{0};

private:
    void finish(quint64 run, const QString &failure)
    {
        close();
        SoundPlayer *to = player;
        // The player waits for this thread before it goes: it is there to take the report.
        QMetaObject::invokeMethod(
            to, [to, run, failure] { to->ended(run, failure); }, Qt::QueuedConnection);
    }

    // From the output's own signal, which must not see it deleted: once that has returned, and
    // only if no other sound has come since.
    void finishLater(quint64 run, const QString &failure)
    {
        QMetaObject::invokeMethod(
            this,
            [this, run, failure] {
                if (run == playing && !ending)
                    finish(run, failure);
            },
            Qt::QueuedConnection);
    }

    SoundPlayer *const player;
    QAudioOutput *audio = nullptr;
    quint64 playing = 0; // the run of the sound the output plays
    bool ending = false;
};

SoundPlayer::SoundPlayer(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<Calls::SoundPlayer::Sound>();
    qRegisterMetaType<Calls::SoundPlayer::State>();
}

SoundPlayer::~SoundPlayer()
{
    if (!thread)
        return;
    // The output goes as the thread finishes, on that thread, its stream with it.
    thread->quit();
    thread->wait();
    delete thread;
}

void SoundPlayer::setVolume(int volume)
{
    level = qBound(0, volume, 100);
}

void SoundPlayer::play(const Sound &sound)
{
    current = sound;
    const quint64 run = ++runs;
    if (!thread) {
        thread = new QThread;
        thread->setObjectName(QStringLiteral("sounds"));
        output = new Output(this);
        output->moveToThread(thread);
        connect(thread, &QThread::finished, output, &QObject::deleteLater);
        thread->start();
    }
    output->wanted = run;
    QMetaObject::invokeMethod(
        output, [to = output, sound, volume = level, run] { to->start(sound, volume, run); },
        Qt::QueuedConnection);
    setState(PlayingState);
}

void SoundPlayer::stop()
{
    const quint64 run = ++runs;
    if (output) {
        output->wanted = run;
        QMetaObject::invokeMethod(
            output, [to = output] { to->close(); }, Qt::QueuedConnection);
    }
    setState(StoppedState);
}

void SoundPlayer::ended(quint64 run, const QString &failure)
{
    if (run != runs)
        return;
    if (!failure.isEmpty()) {
        qCWarning(lcSoundPlayer) << "sound failed:" << current.source.toString() << failure;
        emit error(failure);
    }
    setState(StoppedState);
}

void SoundPlayer::setState(State state)
{
    if (now == state)
        return;
    now = state;
    emit stateChanged(state);
}

} // namespace Calls
