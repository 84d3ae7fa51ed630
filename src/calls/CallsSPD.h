#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <memory>

class ZD_Crypt;

namespace Calls {

class ChatCallKeyStorage;

// Protects the signalling of one call leg: agrees on the call key under RSA (our public key
// out, the call key back wrapped under it) and then carries every peer message encrypted with
// that key. Lives on the GUI thread; the own key pair is taken from the pool in the background.
class CallsSPD : public QObject {
    Q_OBJECT
public:
    struct SDPItem {
        QString inviteId;
        QString data; // the plain peer message
        QString type;
    };
    struct RSAPair {
        QByteArray publicKey;  // PKCS#1 PEM
        QByteArray privateKey; // PKCS#1 PEM
    };

    // A null storage makes the leg its own; a group call passes the one all its legs share.
    explicit CallsSPD(QObject *parent = nullptr,
                      QSharedPointer<ChatCallKeyStorage> keyStorage = {});
    ~CallsSPD() override;

    void setInviteId(const QString &inviteId);
    // The peer has asked us for the key of a running call that we wait for ourselves.
    bool owesCallKey() const { return callKeyOwed; }

public slots:
    void sendOwnPublicKey();
    void handleIncomingCallSDP(QJsonObject *json);
    void handleOutcomingCallSDP(QString inviteId, QString data, QString type);
    void processGenRSAKey();

signals:
    void sendCallSDP(QString inviteId, QString data, QString type, QString key);
    void sendPeerMessageToWebRTC(QString inviteId, QString data);
    void needCreateOffer(QString inviteId);
    void initConnection();
    // No call key can be agreed with the peer (our pair failed, its public key is unusable,
    // its call key does not decrypt); the owner ends the call.
    void keyExchangeFailed(QString inviteId);

private:
    RSAPair RSAKeyPair() const;
    void updateRSAKeyPair();
    QByteArray encryptOutData(const QString &data);
    void processSDPItems();
    void onKeyChanged();
    void onKeyNoLongerExpected();
    // Stores a fresh call key unless the storage has one; false when none could be made.
    bool makeCallKey();
    void sendCallKey();

    void ownPairArrived(quint64 update, const RSAPair &pair);
    void sendPublicKeyNow();
    void acceptCallKey(const QJsonObject &json);

    ZD_Crypt *crypt;
    QString inviteId;
    QByteArray peerPublicKey;
    RSAPair ownKeyPair;
    QList<SDPItem> pendingItems;
    QSharedPointer<ChatCallKeyStorage> keyStorage;

    // The pair comes from a pool thread; until it is here, a requested public key and any
    // "call_key" item wait for it instead of blocking the GUI thread.
    bool ownPairReady = false;
    quint64 currentUpdate = 0;
    bool publicKeyRequested = false;
    QList<QJsonObject> callKeysWaitingForPair;
    // While the storage waits for the key of a running call: a companion's public key to answer
    // and its peer messages, all taken up once the key is here.
    bool callKeyOwed = false;
    QList<QJsonObject> peerMessagesWaitingForKey;
    // The private half of the public key we actually sent: a pair replaced afterwards must not
    // be used for the peer's answer to the old one.
    QByteArray sentPrivateKey;
    // The update a waiting pool thread serves must still be this one; 0 once the leg is gone,
    // so that an update waiting for the pool gives up instead of taking a pair for nobody.
    std::shared_ptr<std::atomic<quint64>> liveUpdate;
};

} // namespace Calls
