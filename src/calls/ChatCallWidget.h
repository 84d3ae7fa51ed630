#pragma once

#include <QQuickWidget>
#include <QString>
#include <QTime>
#include <QVariant>

class QMediaPlayer;
class QMediaPlaylist;
class QTimer;

namespace Calls {

// The window of a group call: the QML page qrc:/qml/CallQuickWidget.qml, which calls back
// through the context property "controller". Knows nothing of the call itself; the main window
// connects it to the group call director.
class ChatCallWidget : public QQuickWidget {
    Q_OBJECT
public:
    ChatCallWidget();
    ~ChatCallWidget() override;

    // The round icon's text for a chat name.
    static QString initials(const QString &name);

    // Makes the sound player and its back end ahead of the first call, which would wait for them.
    void preparePlayer() { soundPlayer(); }

    // Test seams.
    QMediaPlayer *player() { return soundPlayer(); }
    QMediaPlaylist *ringPlaylist() const { return ring; }
    QMediaPlaylist *dialTonePlaylist() const { return dialTone; }
    QMediaPlaylist *endPlaylist() const { return endSound; }
    QTimer *talkTimer() const { return timer; }
    bool microphoneOn() const { return micOn; }

public slots:
    void showIncomingCall(int interlocutorId, bool isUsedStreamer);
    void showOutcomingCall(int interlocutorId, bool isUsedStreamer);
    void connectionEstablished();
    void callEnd();
    void updateConnectionState(int userId, QString state);
    void handleAcceptButtonClick();
    void handleHangupButtonClick();
    void handleMicButtonClick();

signals:
    void requestAccept();
    void requestReject();
    void micStateChange(bool state);

private:
    void showCall(int chatId, bool incoming);
    void tick();
    void callPage(const char *function, const QVariantList &arguments = {});
    void play(QMediaPlaylist *playlist);
    void stopSound();
    // Made at the first sound, so that GStreamer is not started with the main window.
    QMediaPlayer *soundPlayer();

    QMediaPlayer *mediaPlayer = nullptr;
    QMediaPlaylist *ring;
    QMediaPlaylist *dialTone;
    QMediaPlaylist *endSound;
    QTime talkTime;
    QTimer *timer;
    bool micOn = false;
};

} // namespace Calls
