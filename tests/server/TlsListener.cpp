#include "TlsListener.h"

#include <QSslSocket>

TlsListener::TlsListener(QObject *parent)
    : QTcpServer(parent)
{
}

void TlsListener::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Small replies go out at once rather than waiting for the client's delayed ACK.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSslConfiguration(tls);
    connect(socket, &QSslSocket::encrypted, this, [this, socket] { emit encrypted(socket); });
    // A client that rejects our certificate leaves; so does one that never finishes TLS.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}
