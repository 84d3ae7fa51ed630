#pragma once

#include "calls/SoundPlayer.h"

#include <QTime>
#include <QWidget>

class QTimer;
class Ui_CallWidget;

namespace Calls {

// The small window of a one-to-one call: who calls or is called, the state of the call and its
// talk time, the answer, hang-up and microphone buttons, and the ring, dial, busy and end sounds.
// It keeps no call state: the call director drives it through the slots, and the user's choices
// leave as signals. Hidden between calls.
class CallWidget : public QWidget {
    Q_OBJECT
public:
    explicit CallWidget(QWidget *parent = nullptr);
    ~CallWidget() override;

    // Test seams: the talk-time clock, the delayed close after a busy or error notice, and the
    // player, with the sound it was last given.
    QTimer *talkClock() const { return talkTimer; }
    QTimer *pendingClose() const { return closeTimer; }
    SoundPlayer *mediaPlayer() const { return player; }

signals:
    void requestAccept();
    void requestReject();
    void micStateChange(bool state);

public slots:
    void showIncomingCall(int interlocutorId, bool isUsedStreamer);
    void showOutcomingCall(int interlocutorId, bool isUsedStreamer);
    // An outgoing call that could not start without a connection, saying so until it closes.
    void showNotStarted(int interlocutorId);
    void connectionEstablished();
    void callEnd();
    void microphoneDetectionError();
    void initConnection();
    void callBusy();
    void streamerNotDetected();
    void faileContactStreamer();
    void streamerReadyToOutcomming();
    void streamerReadyToIncomming();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    Q_DISABLE_COPY(CallWidget)

    void showOutgoing(int interlocutorId, bool isUsedStreamer);
    void showInterlocutor(int interlocutorId);
    void bringToFront();
    void showError(const QString &text);
    void tick();
    // A new call starts with the microphone on; the capture follows the call, not this button.
    void resetMicrophone();
    void microphoneToggled(bool muted);

    Ui_CallWidget *ui;
    QTime talkTime;
    QTimer *talkTimer;
    SoundPlayer *player;
    const SoundPlayer::Sound ringPlaylist{QUrl(QStringLiteral("qrc:/mp3/ring.mp3")), true};
    const SoundPlayer::Sound tonePlaylist{QUrl(QStringLiteral("qrc:/mp3/tone.wav")), true};
    const SoundPlayer::Sound busyPlaylist{QUrl(QStringLiteral("qrc:/mp3/busy.mp3")), true};
    const SoundPlayer::Sound callEndPlaylist{QUrl(QStringLiteral("qrc:/mp3/call_end.mp3")), false};
    QTimer *closeTimer;
    bool streamerCall = false;
};

} // namespace Calls
