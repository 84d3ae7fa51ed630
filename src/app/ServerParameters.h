#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// What the client knows about the server it talks to and about the current log-in: the limits
// the server announces after connecting, the own id, and the private key with the key that
// protects it. Memory only; nothing is stored on disk.
class ServerParameters {
public:
    static ServerParameters *instance();

    // Reads the update marker at `updateMarkerPath`; instance() passes
    // "<applicationDirPath>/update". Public so that tests can point it elsewhere.
    explicit ServerParameters(const QString &updateMarkerPath);

    // Every announced field is replaced; missing or mistyped keys take their fallbacks.
    void fromJson(const QJsonObject &json);

    QString callHtmlUrl() const { return announced.callHtmlUrl; }
    QString filesUrl() const { return announced.filesUrl; }
    QString landingPage() const { return announced.landingPage; }
    QString bbbUrl() const { return announced.bbbUrl; }
    QString serverVersion() const { return announced.serverVersion; }
    // The remote control address with an "https" scheme turned into "wss".
    QString clientRemoteControlUrl() const;

    bool hiddenLogins() const { return announced.hiddenLogins; }
    bool hiddenCalls() const { return announced.hiddenCalls; }
    bool allowDisablingPasswordRequestOnMinimizing() const
    {
        return announced.allowDisablingPasswordRequestOnMinimizing;
    }
    bool enableAdminInvite() const { return announced.enableAdminInvite; }

    int searchLength() const { return announced.searchLength; }
    int loginLength() const { return announced.loginLength; }
    int usernameLength() const { return announced.usernameLength; }
    qint64 maxFileSize() const { return announced.maxFileSize; }

    // The largest file limit the client takes: exact as a JSON number, and far enough inside
    // qint64 that a file's container and a download's bounds built on it stay there.
    static constexpr qint64 MostFileSize = qint64(1) << 53;
    static constexpr qint64 DefaultMaxFileSize = 104857600;

    int myUserId() const { return userId; }
    void setMyUserId(int id) { userId = id; }
    void clearMyUserId() { userId = 0; }
    bool hasMyUserId() const { return userId > 0; }

    bool isLoggedIn() const { return loggedIn; }
    void setLoggedIn(bool value) { loggedIn = value; }

    QByteArray privateKeyKey() const { return keyOfPrivateKey; }
    void setPrivateKeyKey(const QByteArray &key) { keyOfPrivateKey = key; }
    void clearPrivateKeyKey() { keyOfPrivateKey.clear(); }

    QByteArray privateKey() const { return privateKeyPem; }
    void setPrivateKey(const QByteArray &pem) { privateKeyPem = pem; }

    QString updateMarkerPath() const { return markerPath; }
    QString updateTarget() const { return target; }

private:
    Q_DISABLE_COPY(ServerParameters)

    // The fields of the server's "config"; the defaults are what an empty "config" gives.
    struct Announced {
        QString callHtmlUrl;
        QString filesUrl;
        QString landingPage;
        bool hiddenLogins = false;
        int searchLength = 0;
        int loginLength = 0;
        int usernameLength = 0;
        qint64 maxFileSize = DefaultMaxFileSize;
        QString serverVersion = QStringLiteral("null");
        bool hiddenCalls = false;
        bool allowDisablingPasswordRequestOnMinimizing = false;
        bool enableAdminInvite = false;
        QString bbbUrl;
        QString clientRemoteControlUrl;
    };

    Announced announced;
    int userId = 0;
    bool loggedIn = false;
    // sha256Salted of the password: the AES key under which the private key is stored
    QByteArray keyOfPrivateKey;
    QByteArray privateKeyPem;
    QString markerPath;
    QString target;
};
