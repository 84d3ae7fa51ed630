#pragma once

// Stands in for the call peer of a director: no audio, no network; it records what it is asked.
#include <QJsonObject>
#include <QObject>
#include <QStringList>

class FakeCallPeer : public QObject {
    Q_OBJECT
public:
    FakeCallPeer(QJsonObject *iceServers, int serial, QObject *parent)
        : QObject(parent)
        , ice(*iceServers)
        , serial(serial)
    {
    }

    QJsonObject ice;
    int serial;
    QStringList offers;
    QStringList messages;

public slots:
    void callUser(QString inviteId) { offers << inviteId; }
    void handlePeerMessage(QString inviteId, QString data) { messages << inviteId + ' ' + data; }

signals:
    void callSDP(QString inviteId, QString data, QString type);
    void connectionEstablished();
};
