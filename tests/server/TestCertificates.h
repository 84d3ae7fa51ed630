#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// Throwaway certificate authorities for tests, made with the openssl command-line tool.
class TestCertificates {
public:
    struct Server {
        QSslCertificate ca;
        QList<QSslCertificate> chain; // the server certificate, then the CA
        QSslKey key;
        bool isNull() const { return chain.isEmpty() || key.isNull(); }
    };

    // A new CA named `caName` in `directory`, and a certificate for localhost and 127.0.0.1
    // signed by it. Null on failure, with the tool's output in `error`.
    static Server makeServer(const QString &directory, const QString &caName,
                             QString *error = nullptr);
};
