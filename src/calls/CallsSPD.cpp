/*
 * Agrees on a call key with one peer and encrypts the peer messages that follow. The caller's
 * sendOwnPublicKey sends a "pub_key"; the other side makes the call key and returns it wrapped as
 * "call_key", and acceptCallKey unwraps it and asks for an offer. The key lives in a
 * ChatCallKeyStorage, whose signals tell each leg on it when to go on. Whatever arrives too early
 * is queued: call keys until the own RSA pair is there, outgoing messages until there is a call
 * key, and incoming ones while a key is expected.
 */
#include "calls/CallsSPD.h"

#include "calls/ChatCallKeyStorage.h"
#include "calls/RsaKeyStorage.h"
#include "common/Helpers.h"
#include "core/crypto/ZD_Crypt.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcCallsSdp, "korvain.calls.sdp")

namespace Calls {

namespace {

// In bytes: 32 times 8 gives the 256 bits that AES256 in encryptOutData needs.
constexpr int CallKeySize = 32;

// Each of these two names serves both as the value of "type" and as the name of the field that
// carries the key.
const QString PubKeyType = QStringLiteral("pub_key");
const QString CallKeyType = QStringLiteral("call_key");

// Strict: a damaged item is refused rather than decoded into different bytes.
QByteArray fromBase64(const QJsonValue &value)
{
    const auto result = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    return result ? *result : QByteArray();
}

} // namespace

CallsSPD::CallsSPD(QObject *parent, QSharedPointer<ChatCallKeyStorage> storage)
    : QObject(parent)
    , crypt(ZD_Crypt::instance())
    , keyStorage(std::move(storage))
    , liveUpdate(std::make_shared<std::atomic<quint64>>(0))
{
    qCInfo(lcCallsSdp) << "Calls::CallsSPD::CallsSPD(QObject*, "
                          "QSharedPointer<Calls::ChatCallKeyStorage>)"
                       << static_cast<void *>(keyStorage.data());
    RsaKeyStorage::startGeneration();
    // The storage must exist before the connects below and before any item is handled, as
    // keyStorage is used without a null check from here on.
    if (!keyStorage)
        keyStorage = QSharedPointer<ChatCallKeyStorage>::create();
    connect(keyStorage.data(), &ChatCallKeyStorage::keyChanged, this, &CallsSPD::onKeyChanged);
    connect(keyStorage.data(), &ChatCallKeyStorage::keyNoLongerExpected, this,
            &CallsSPD::onKeyNoLongerExpected);
    processGenRSAKey();
}

CallsSPD::~CallsSPD()
{
    // Updates are numbered from 1, so 0 matches none of them and a pool thread still waiting for a
    // pair gives up.
    liveUpdate->store(0);
}

void CallsSPD::setInviteId(const QString &id)
{
    inviteId = id;
}

void CallsSPD::processGenRSAKey()
{
    qCInfo(lcCallsSdp) << "void Calls::CallsSPD::processGenRSAKey()";
    updateRSAKeyPair();
}

CallsSPD::RSAPair CallsSPD::RSAKeyPair() const
{
    return ownPairReady ? ownKeyPair : RSAPair();
}

void CallsSPD::updateRSAKeyPair()
{
    ownKeyPair = RSAPair();
    ownPairReady = false;
    const quint64 update = ++currentUpdate;
    // Cancels an older wait: if update 1 is still waiting when this stores 2, its check finds 2 !=
    // 1 and it stops without taking a pair.
    liveUpdate->store(update);
    const QPointer<CallsSPD> self(this);
    const std::shared_ptr<std::atomic<quint64>> live = liveUpdate;
    QThreadPool::globalInstance()->start([self, live, update] {
        RsaKeyStorage::RsaKeyPair pair;
        // The wait may last a whole generation: let the global pool use this thread meanwhile.
        QThreadPool::globalInstance()->releaseThread();
        const bool taken =
            RsaKeyStorage::getKeyPair(&pair, [&live, update] { return live->load() != update; });
        QThreadPool::globalInstance()->reserveThread();
        if (!taken)
            return;
        // Back to the GUI thread; a leg destroyed meanwhile is never touched and the pair is
        // dropped with the call.
        const RSAPair own{pair.publicKey, pair.privateKey};
        // The application object is the context because the leg may be gone by now. self is looked
        // at only inside the queued call, which runs in the application's thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, update, own] {
                if (self)
                    self->ownPairArrived(update, own);
            },
            Qt::QueuedConnection);
    });
}

void CallsSPD::ownPairArrived(quint64 update, const RSAPair &pair)
{
    // Needed besides liveUpdate: an older pair may already have been queued for this thread when
    // the newer update began.
    if (update != currentUpdate)
        return; // a newer update replaces this one
    qCInfo(lcCallsSdp) << "void Calls::CallsSPD::ownPairArrived()";
    ownKeyPair = pair;
    // Means that the background work is over, not that the pair is usable; sendPublicKeyNow still
    // checks for empty keys.
    ownPairReady = true;
    if (publicKeyRequested)
        sendPublicKeyNow();
    // The list is copied and emptied first, because acceptCallKey emits signals whose slots may
    // come back into this object.
    const QList<QJsonObject> waiting = callKeysWaitingForPair;
    callKeysWaitingForPair.clear();
    for (const QJsonObject &item : waiting)
        acceptCallKey(item);
}

void CallsSPD::sendOwnPublicKey()
{
    qCInfo(lcCallsSdp) << "void Calls::CallsSPD::sendOwnPublicKey()";
    if (inviteId.isEmpty())
        return;
    emit initConnection();
    // If the pair is still being fetched, the request is remembered and ownPairArrived sends the
    // key.
    if (ownPairReady)
        sendPublicKeyNow();
    else
        publicKeyRequested = true;
}

void CallsSPD::sendPublicKeyNow()
{
    publicKeyRequested = false;
    const RSAPair own = RSAKeyPair();
    if (own.publicKey.isEmpty() || own.privateKey.isEmpty()) {
        qCCritical(lcCallsSdp) << "no own RSA key pair; the key exchange can't start";
        emit keyExchangeFailed(inviteId);
        return;
    }
    sentPrivateKey = own.privateKey;
    emit sendCallSDP(inviteId, QString(), PubKeyType,
                     QString::fromLatin1(own.publicKey.toBase64()));
}

void CallsSPD::handleIncomingCallSDP(QJsonObject *json)
{
    qCInfo(lcCallsSdp) << "void Calls::CallsSPD::handleIncomingCallSDP(QJsonObject*)";
    if (!json)
        return;
    const QString type = json->value(QLatin1String("type")).toString();
    if (type == PubKeyType) {
        emit initConnection();
        peerPublicKey = fromBase64(json->value(PubKeyType));
        // Another participant is to supply the key, so the answer is put off until onKeyChanged,
        // or until onKeyNoLongerExpected makes a key here.
        if (keyStorage->keyExpected()) {
            // A key of our own would split the call in two: answer with the call's key.
            callKeyOwed = true;
            return;
        }
        if (!makeCallKey())
            return;
        sendCallKey();
    } else if (type == CallKeyType) {
        // Waits only if nothing could open the item yet. With a key already stored there is
        // nothing to unwrap, and sentPrivateKey opens the answer to a public key sent earlier even
        // while a new pair is being fetched.
        if (!keyStorage->hasKey() && sentPrivateKey.isEmpty() && !ownPairReady) {
            callKeysWaitingForPair.append(*json);
            return;
        }
        acceptCallKey(*json);
    } else {
        const QString messageInviteId = jsonToString(json->value(QLatin1String("invite_id")));
        const QByteArray key = keyStorage->key();
        if (key.isEmpty() && keyStorage->keyExpected()) {
            // A companion keyed before us already offers.
            peerMessagesWaitingForKey.append(*json);
            return;
        }
        if (key.isEmpty()) {
            qCWarning(lcCallsSdp) << "peer message before the call key; dropped";
            return;
        }
        QByteArray plain = ZD_Crypt::decrypt(fromBase64(json->value(QLatin1String("data"))), key);
        // Cuts the text at the first zero byte: "abc" followed by two zero bytes has its first
        // zero at index 3 and becomes "abc". A text that starts with a zero byte becomes empty and
        // is dropped below.
        const int zero = plain.indexOf('\0');
        if (zero >= 0)
            plain.truncate(zero);
        if (plain.isEmpty()) {
            qCWarning(lcCallsSdp) << "peer message that does not decrypt; dropped";
            return;
        }
        emit sendPeerMessageToWebRTC(messageInviteId, QString::fromUtf8(plain));
    }
}

bool CallsSPD::makeCallKey()
{
    // An existing key is kept, so that all legs sharing the storage use the same one.
    if (keyStorage->hasKey())
        return true;
    const QByteArray key = ZD_Crypt::randomBytes(CallKeySize);
    if (key.size() != CallKeySize) {
        qCCritical(lcCallsSdp) << "no random data for the call key";
        emit keyExchangeFailed(inviteId);
        return false;
    }
    // Sends every pending item of every leg on this storage before our "call_key".
    keyStorage->setKeyIfEmpty(key);
    return true;
}

void CallsSPD::sendCallKey()
{
    // Cleared before the attempt, so a failed wrap is reported once and not tried again at the
    // next keyChanged.
    callKeyOwed = false;
    const QByteArray wrapped = ZD_Crypt::rsaPublicEncrypt(keyStorage->key(), peerPublicKey);
    if (wrapped.isEmpty()) {
        qCWarning(lcCallsSdp) << "the peer's public key is unusable; no call key sent";
        emit keyExchangeFailed(inviteId);
        return;
    }
    emit sendCallSDP(inviteId, QString(), CallKeyType, QString::fromLatin1(wrapped.toBase64()));
}

void CallsSPD::onKeyChanged()
{
    // Messages held back for lack of a key go out first, then an owed call key, and only then are
    // the peer's waiting messages read.
    processSDPItems();
    if (!keyStorage->hasKey())
        return;
    if (callKeyOwed)
        sendCallKey();
    const QList<QJsonObject> waiting = peerMessagesWaitingForKey;
    peerMessagesWaitingForKey.clear();
    for (QJsonObject item : waiting)
        handleIncomingCallSDP(&item);
}

void CallsSPD::onKeyNoLongerExpected()
{
    // The key goes out from the storage's keyChanged, to every leg that owes it.
    if (callKeyOwed)
        makeCallKey();
}

void CallsSPD::acceptCallKey(const QJsonObject &json)
{
    if (!keyStorage->hasKey()) {
        // The private key has to belong to the public key the peer used; the current pair serves
        // only if this leg has sent none.
        const QByteArray privateKey =
            sentPrivateKey.isEmpty() ? RSAKeyPair().privateKey : sentPrivateKey;
        const QByteArray key =
            ZD_Crypt::rsaPrivateDecrypt(fromBase64(json.value(CallKeyType)), privateKey);
        // The length check catches a failed decryption as well as a key of the wrong size, such as
        // 16 bytes.
        if (key.size() != CallKeySize) {
            qCWarning(lcCallsSdp) << "the peer's call key does not decrypt; no offer made";
            emit keyExchangeFailed(inviteId);
            return;
        }
        keyStorage->setKeyIfEmpty(key);
    }
    // Emitted also when the storage had a key before; the received one is then ignored. The key is
    // stored first so that the offer can be encrypted at once.
    emit needCreateOffer(inviteId);
}

void CallsSPD::handleOutcomingCallSDP(QString id, QString data, QString type)
{
    qCInfo(lcCallsSdp) << "void Calls::CallsSPD::handleOutcomingCallSDP(QString, QString, QString)";
    if (!keyStorage->hasKey()) {
        // Queued as plain text with its own id and type; processSDPItems encrypts it once the
        // storage has a key.
        pendingItems.append({id, data, type});
        return;
    }
    const QByteArray encrypted = encryptOutData(data);
    if (encrypted.isEmpty()) {
        qCCritical(lcCallsSdp) << "peer message could not be encrypted; not sent";
        return;
    }
    emit sendCallSDP(id, QString::fromLatin1(encrypted.toBase64()), type, QString());
}

QByteArray CallsSPD::encryptOutData(const QString &data)
{
    qCInfo(lcCallsSdp) << "QByteArray Calls::CallsSPD::encryptOutData(QString)" << data.size();
    return ZD_Crypt::encrypt(data.toLatin1(), keyStorage->key(), AES256, PKCS7);
}

void CallsSPD::processSDPItems()
{
    if (!keyStorage->hasKey())
        return;
    while (!pendingItems.isEmpty()) {
        // Taken off the list before the emit, so a slot that comes back here does not send it
        // twice. Items leave in the order they came, and one that cannot be encrypted is dropped
        // without holding up the rest.
        const SDPItem item = pendingItems.takeFirst();
        const QByteArray encrypted = encryptOutData(item.data);
        if (encrypted.isEmpty()) {
            qCCritical(lcCallsSdp) << "peer message could not be encrypted; not sent";
            continue;
        }
        emit sendCallSDP(item.inviteId, QString::fromLatin1(encrypted.toBase64()), item.type,
                         QString());
    }
}

} // namespace Calls
