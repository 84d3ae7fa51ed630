#pragma once

#include "calls/SoundPlayer.h"

#include <QQuickWidget>
#include <QString>
#include <QTime>
#include <QVariant>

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

    // Test seams.
    SoundPlayer *player() const { return mediaPlayer; }
    SoundPlayer::Sound ringPlaylist() const { return ring; }
    SoundPlayer::Sound dialTonePlaylist() const { return dialTone; }
    SoundPlayer::Sound endPlaylist() const { return endSound; }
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

    SoundPlayer *mediaPlayer;
    const SoundPlayer::Sound ring{QUrl(QStringLiteral("qrc:/mp3/ring.mp3")), true};
    const SoundPlayer::Sound dialTone{QUrl(QStringLiteral("qrc:/mp3/tone.wav")), true};
    const SoundPlayer::Sound endSound{QUrl(QStringLiteral("qrc:/mp3/call_end.mp3")), false};
    QTime talkTime;
    QTimer *timer;
    bool micOn = false;
};

} // namespace Calls
