#pragma once

#include <QTime>
#include <QWidget>

class QMediaPlayer;
class QMediaPlaylist;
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

    // Makes the sound player and its back end ahead of the first call, which would wait for them.
    void preparePlayer() { soundPlayer(); }

    // Test seams: the talk-time clock, the delayed close after a busy or error notice, and the
    // player with the playlist it was last given.
    QTimer *talkClock() const { return talkTimer; }
    QTimer *pendingClose() const { return closeTimer; }
    QMediaPlayer *mediaPlayer() { return soundPlayer(); }

signals:
    void requestAccept();
    void requestReject();
    void micStateChange(bool state);

public slots:
    void showIncomingCall(int interlocutorId, bool isUsedStreamer);
    void showOutcomingCall(int interlocutorId, bool isUsedStreamer);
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

    void showInterlocutor(int interlocutorId);
    void bringToFront();
    void showError(const QString &text);
    void play(QMediaPlaylist *playlist);
    void stopSound();
    // Made at the first sound: a media player starts GStreamer, which a fresh profile pays for
    // with a scan of every installed plugin.
    QMediaPlayer *soundPlayer();
    void tick();
    // A new call starts with the microphone on; the capture follows the call, not this button.
    void resetMicrophone();
    void microphoneToggled(bool muted);

    Ui_CallWidget *ui;
    QTime talkTime;
    QTimer *talkTimer;
    QMediaPlayer *player = nullptr;
    QMediaPlaylist *ringPlaylist;
    QMediaPlaylist *tonePlaylist;
    QMediaPlaylist *busyPlaylist;
    QMediaPlaylist *callEndPlaylist;
    QTimer *closeTimer;
    bool streamerCall = false;
};

} // namespace Calls
