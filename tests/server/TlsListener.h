#pragma once

#include <QSslConfiguration>
#include <QTcpServer>

class QSslSocket;

// Accepts TCP connections on its own and runs the server side of TLS, so that the test server
// can read the WebSocket handshake exactly as it arrived before the WebSocket layer takes over.
class TlsListener : public QTcpServer {
    Q_OBJECT
public:
    explicit TlsListener(QObject *parent = nullptr);

    void setSslConfiguration(const QSslConfiguration &configuration) { tls = configuration; }

signals:
    // The socket is encrypted and still owned by the listener until someone reparents it.
    void encrypted(QSslSocket *socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QSslConfiguration tls;
};
