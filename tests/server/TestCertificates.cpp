/*
 * Runs the openssl command-line tool to make a self-signed CA and a server certificate signed by
 * it, then loads the PEM files into Qt's TLS types. makeServer() writes a configuration file into
 * the given directory, and the tool runs with that directory as its working directory, so the bare
 * file names in the arguments meet there. The commands must run in order, because the last signs
 * the second's request with the first's CA files. The first failing command ends the sequence with
 * a null Server.
 */
#include "TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Succeeds only when the tool exits normally with code 0 within 60 seconds. Otherwise `error`,
// which may be null, gets the arguments and the output.
bool run(const QString &directory, const QStringList &arguments, QString *error)
{
    QProcess openssl;
    openssl.setWorkingDirectory(directory);
    // Merged, so that readAll() below also returns stderr, where openssl reports its errors.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit &&
        openssl.exitCode() == 0)
        return true;
    if (error)
        *error = QStringLiteral("openssl %1: %2")
                     .arg(arguments.join(QLatin1Char(' ')),
                          QString::fromLocal8Bit(openssl.readAll()) + openssl.errorString());
    return false;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TestCertificates::Server TestCertificates::makeServer(const QString &directory,
                                                      const QString &caName, QString *error)
{
    QDir dir(directory);
    QFile config(dir.filePath(QStringLiteral("openssl.cnf")));
    if (!config.open(QIODevice::WriteOnly))
        return Server();
    config.write("[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = test\n"
                 "[ca_ext]\nbasicConstraints = critical, CA:TRUE\n"
                 "keyUsage = critical, keyCertSign, cRLSign\nsubjectKeyIdentifier = hash\n"
                 "[server_ext]\nbasicConstraints = critical, CA:FALSE\n"
                 "keyUsage = critical, digitalSignature, keyEncipherment\n"
                 "extendedKeyUsage = serverAuth\n"
                 "subjectAltName = DNS:localhost, IP:127.0.0.1\n"
                 "subjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n");
    // Closed before the tool starts, so that the buffered text is on disk when openssl reads it.
    config.close();

    // -nodes leaves both keys unencrypted, so the tool asks for no passphrase and QSslKey needs
    // none.
    const QStringList steps[] = {
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "2", "-config",
         "openssl.cnf", "-extensions", "ca_ext", "-subj", "/CN=" + caName, "-keyout", "ca.key",
         "-out", "ca.pem"},
        {"req", "-new", "-newkey", "rsa:2048", "-nodes", "-config", "openssl.cnf", "-subj",
         "/CN=localhost", "-keyout", "server.key", "-out", "server.csr"},
        {"x509", "-req", "-sha256", "-days", "2", "-in", "server.csr", "-CA", "ca.pem", "-CAkey",
         "ca.key", "-set_serial", "1", "-extfile", "openssl.cnf", "-extensions", "server_ext",
         "-out", "server.pem"},
    };
    for (const QStringList &step : steps) {
        if (!run(directory, step, error))
            return Server();
    }

    Server server;
    server.ca = QSslCertificate(readAll(dir.filePath(QStringLiteral("ca.pem"))), QSsl::Pem);
    server.chain << QSslCertificate(readAll(dir.filePath(QStringLiteral("server.pem"))), QSsl::Pem)
                 << server.ca;
    server.key = QSslKey(readAll(dir.filePath(QStringLiteral("server.key"))), QSsl::Rsa, QSsl::Pem);
    return server;
}
