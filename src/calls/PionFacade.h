#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

// The Qt face of one peer connection of the call library: slots drive it, its callbacks come
// back as signals of the facade whose id they carry (queued when they arrive on the library's
// threads). Facade ids are never reused, so a late callback of a gone facade reaches nobody.
class PionFacade : public QObject {
    Q_OBJECT
public:
    PionFacade(QJsonObject *iceServers, int sdpSemantics, QObject *parent = nullptr);
    ~PionFacade() override;

    void setIceServers(const QJsonObject &iceServers);

    // The library's callbacks, reached through the entry points of PeerLibraryCallbacks.
    static void OnAnswerSpd(qint32 facadeId, char *text, qint32 length);
    static void OnIceCandidate(qint32 facadeId, char *text, qint32 length);
    static void OnConnectionStateChanged(qint32 facadeId, qint32 state);
    static void OnAudioStream(qint32 facadeId, char *data, qint32 length);
    static void OnVideoStream(qint32 facadeId, char *data, qint32 length);
    static void OnLog(qint32 facadeId, char *text, qint32 length);

    int getFacadeId() const { return facadeId; }
    int getConnectionId() const { return connectionId; }
    // The configuration as the library receives it.
    QByteArray renderedConfig() const;
    // Whether sendAudio queues packets in the library's pipe (the default) rather than calling
    // it per packet; off, every packet takes the direct call, as when the pipe is full.
    static void setAudioQueued(bool queued);

public slots:
    void offer();
    void answer(QString caller);
    void setAnswer(QString caller);
    void addIceCandidate(QString candidate);
    void sendAudio(QByteArray data);
    void sendVideo(QByteArray data);

signals:
    void answerReply(QString str);
    void iceCandidate(QString str);
    void stateChanged(int state);
    void audioReceived(QByteArray chunk);

private:
    template <typename Emit> static void withFacade(qint32 facadeId, Emit emitOn);

    int connectionId = -1;
    int facadeId = -1;
    QJsonObject config;

    static QHash<int, PionFacade *> facades;
    static QReadWriteLock facadesLock;
    static int nextFacadeId; // under facadesLock
};
