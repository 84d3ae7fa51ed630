#pragma once

#include <QObject>
#include <QUrl>

class QThread;

namespace Calls {

// Plays the packed sounds (PackedSounds) on the default audio output, one at a time, from a
// thread of its own: the caller's thread only posts. The thread is started at the first sound;
// a stream is open only while a sound plays. Sounds play in silence, with an error, where no
// output can be opened.
class SoundPlayer : public QObject {
    Q_OBJECT
public:
    enum State { StoppedState, PlayingState };
    Q_ENUM(State)

    // One packed sound ("qrc:/mp3/…") and how it plays: over and over until stopped, or once.
    struct Sound {
        QUrl source;
        bool loop = false;
        bool operator==(const Sound &other) const
        {
            return source == other.source && loop == other.loop;
        }
    };

    explicit SoundPlayer(QObject *parent = nullptr);
    // Stops the sound and ends the thread.
    ~SoundPlayer() override;

    // 0 to 100, a linear factor; 100 at first.
    void setVolume(int volume);
    int volume() const { return level; }
    // Playing from play() until stop(), a newer sound, or the end of a sound played once.
    State state() const { return now; }
    // The sound last given to play(), also once it has ended or was stopped.
    Sound sound() const { return current; }
    // The player's thread, for tests; null before the first sound.
    QThread *playbackThread() const { return thread; }

public slots:
    // The sound from its start, in place of whatever played.
    void play(const Calls::SoundPlayer::Sound &sound);
    void stop();

signals:
    void stateChanged(Calls::SoundPlayer::State state);
    void error(const QString &message);

private:
    class Output;

    void setState(State state);
    // From the thread: the sound of `run` has ended, with `failure` when it could not play.
    void ended(quint64 run, const QString &failure);

    QThread *thread = nullptr;
    Output *output = nullptr; // on the thread, deleted as it ends
    Sound current;
    State now = StoppedState;
    int level = 100;
    quint64 runs = 0; // one per play() and stop(): reports of earlier sounds are stale
};

} // namespace Calls

Q_DECLARE_METATYPE(Calls::SoundPlayer::Sound)
