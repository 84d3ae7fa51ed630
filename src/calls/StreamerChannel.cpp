/*
 * Runs the exchange with the streamer over one SharedDirChannel, made when the first directory is
 * set. checkStreamer stores the url, starts the reply timer and sends a check; the answer stops
 * the timer and sends getSession with that url, whose reply goes out as streamerReady. Event
 * commands become signals whenever they arrive. Without a channel checkStreamer does nothing and
 * emits nothing, so setSharedDirPath has to come first.
 */
#include "calls/StreamerChannel.h"

#include "calls/SharedDirChannel.h"

#include <QTimer>

namespace {
const int ReplyTime = 5000; // ms for the program to answer the check
} // namespace

namespace Calls {

StreamerChannel::StreamerChannel(QObject *parent)
    : QObject(parent)
    , replyTimer(new QTimer(this))
{
    replyTimer->setSingleShot(true);
    connect(replyTimer, &QTimer::timeout, this, &StreamerChannel::onTimeout);
}

void StreamerChannel::setSharedDirPath(QString dirPath)
{
    if (channel) {
        // A new path goes to the existing channel, so the connections below are made only once.
        if (channel->sharedDirPath() != dirPath)
            channel->setSharedDirPath(dirPath);
        return;
    }
    channel = new SharedDirChannel(this, dirPath, QStringLiteral("in"), QStringLiteral("out"));
    connect(channel, &SharedDirChannel::receive, this, &StreamerChannel::onReceive);
    connect(channel, &SharedDirChannel::failSend, this, &StreamerChannel::onFailSend);
}

void StreamerChannel::checkStreamer(QString url)
{
    if (!channel)
        return;
    this->url = url;
    // Started first: a failed send stops it again.
    replyTimer->start(ReplyTime);
    channel->send(QJsonObject{{QStringLiteral("command"), QStringLiteral("checkStreamer")}});
}

void StreamerChannel::onReceive(QJsonObject reply)
{
    const QString command = reply.value(QStringLiteral("command")).toString();
    if (command == QLatin1String("checkStreamer")) {
        // The timer covers only this first answer; the reply to getSession is awaited without a
        // limit.
        replyTimer->stop();
        channel->send(QJsonObject{{QStringLiteral("command"), QStringLiteral("getSession")},
                                  {QStringLiteral("url"), url}});
    } else if (command == QLatin1String("getSession")) {
        emit streamerReady(reply.value(QStringLiteral("streamerSession")).toString());
    } else if (command == QLatin1String("microphoneDetectionError")) {
        emit microphoneDetectionError();
    } else if (command == QLatin1String("connectionEstablished")) {
        emit connectionEstablished();
    } else if (command == QLatin1String("initConnection")) {
        emit initConnection();
    }
}

void StreamerChannel::onTimeout()
{
    replyTimer->stop();
    url.clear();
    emit timeout();
}

void StreamerChannel::onFailSend()
{
    // Either send can lead here; after a failed getSession the timer is already stopped, and
    // stopping it again does nothing.
    replyTimer->stop();
    url.clear();
    emit failSend();
}

} // namespace Calls
