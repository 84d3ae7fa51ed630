#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class QTimer;

namespace Calls {

class SharedDirChannel;

// The command protocol with the streamer program over the shared directory: a handshake that
// must be answered within 5000 ms, the request for a streaming session for the server, and the
// program's events as signals.
class StreamerChannel : public QObject {
    Q_OBJECT
public:
    explicit StreamerChannel(QObject *parent = nullptr);

    void setSharedDirPath(QString dirPath);
    void checkStreamer(QString url);

    // Test seams: the transport (null before the first directory) and the reply timer.
    SharedDirChannel *transport() const { return channel; }
    QTimer *timer() const { return replyTimer; }

signals:
    void streamerReady(QString streamerSession);
    void timeout();
    void failSend();
    void initConnection();
    void connectionEstablished();
    void microphoneDetectionError();

private slots:
    void onReceive(QJsonObject reply);
    void onTimeout();
    void onFailSend();

private:
    SharedDirChannel *channel = nullptr;
    QTimer *replyTimer;
    QString url;
};

} // namespace Calls
