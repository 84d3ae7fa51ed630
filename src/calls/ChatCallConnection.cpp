/*
 * Carries the signalling between a call peer, its protector and the server. What the peer produces
 * goes to the protector, comes back through sendData and leaves for the companion; what the
 * companion sends enters at handlePayload, passes the protector and reaches the peer. The
 * constructor only wires these up, and the key exchange starts later from the event loop. An
 * initiator opens it by sending its public key, the other side waits for one. Progress texts are
 * held back while the peer is connected.
 */
#include "calls/ChatCallConnection.h"

#include "calls/CallsSPD.h"
#include "calls/ChatCallKeyStorage.h"
#include "calls/WebRTC.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "core/web/WSClient.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcChatCallConnection, "korvain.chatcalls.connection", QtInfoMsg)

namespace Calls {

namespace {

constexpr int connectedState = 3;

ChatCallConnection::PeerFactory &peerFactory()
{
    static ChatCallConnection::PeerFactory factory;
    return factory;
}

QObject *makePeer(AudioInput *audio, QJsonObject *iceServers, QObject *parent)
{
    if (peerFactory())
        return peerFactory()(audio, iceServers, parent);
    return new WebRTC(audio, iceServers, parent);
}

} // namespace

// Affects only links made afterwards; an empty function brings the WebRTC peer back.
void ChatCallConnection::setPeerFactory(PeerFactory factory)
{
    peerFactory() = std::move(factory);
}

QString ChatCallConnection::groupInviteId()
{
    return QStringLiteral("some_random_string_doesn't_matter");
}

QString ChatCallConnection::peerStateText(int state)
{
    // Built on first use, so that it is translated into the language chosen by then.
    static const QHash<int, QString> texts{
        {2, tr("соединение устанавливается")}, {3, tr("соединение установлено")},
        {4, tr("соединение разорвано")},       {5, tr("соединение не удалось")},
        {6, tr("соединение закрыто")},
    };
    return texts.value(state);
}

ChatCallConnection::ChatCallConnection(WSClient *client, AudioInput *audio,
                                       QSharedPointer<ChatCallKeyStorage> keyStorage, int chatId,
                                       int companionId, QJsonObject *iceServers, bool initiator)
    : client(client)
    , chatId(chatId)
    , companionId(companionId)
    , initiator(initiator)
{
    const ZD_User *me = ContactList::currentUser();
    // Without a current user the id is 0, and the messages to the server carry that as the sender.
    ownId = me ? me->id() : 0;
    // The initiator asks its companion for the key of the running call; from now on the other
    // links wait for that key.
    if (initiator && keyStorage)
        keyStorage->expectKey();
    // The storage is moved away here, so expectKey has to be called before this line; afterwards
    // the local pointer is null.
    spd = QSharedPointer<CallsSPD>(new CallsSPD(this, std::move(keyStorage)));
    // The peer also gets this link as its parent. The destructor resets the shared pointer before
    // QObject deletes its children, and a deleted child leaves its parent's list, so the peer is
    // deleted once.
    peer = QSharedPointer<QObject>(makePeer(audio, iceServers, this));

    qCInfo(lcChatCallConnection)
        << "Calls::ChatCallConnection::ChatCallConnection(WSClient*, AudioInput*, "
           "QSharedPointer<Calls::ChatCallKeyStorage>, int, int, QJsonObject*, bool)"
        << chatId << companionId << (initiator ? "true" : "false");

    connect(spd.data(), &CallsSPD::sendCallSDP, this, &ChatCallConnection::sendData);
    connect(spd.data(), &CallsSPD::keyExchangeFailed, this, [this] { emit keyExchangeFailed(); });
    // The peer is known only as a QObject, so these connections go by signature text. A mismatch
    // is not caught by the compiler; it shows as a warning at run time and the link stays mute.
    connect(spd.data(), SIGNAL(sendPeerMessageToWebRTC(QString, QString)), peer.data(),
            SLOT(handlePeerMessage(QString, QString)));
    connect(peer.data(), SIGNAL(callSDP(QString, QString, QString)), spd.data(),
            SLOT(handleOutcomingCallSDP(QString, QString, QString)));
    connect(spd.data(), SIGNAL(needCreateOffer(QString)), peer.data(), SLOT(callUser(QString)));
    // The text goes out before the report.
    connect(peer.data(), SIGNAL(stateChanged(int)), this, SLOT(onPeerState(int)));

    // After the director has registered the link and forwards its texts.
    QTimer::singleShot(0, this, &ChatCallConnection::beginKeyExchange);
}

ChatCallConnection::~ChatCallConnection()
{
    // The director disposes of links with deleteLater, so this text goes out from the event loop,
    // when the director has already dropped the link from its map.
    emit stateChanged(tr("соединение завершено"));
    peer.reset();
    spd.reset();
    client.clear();
}

void ChatCallConnection::beginKeyExchange()
{
    // Set before the role is looked at: from here on askForCallKey has to send the key itself.
    started = true;
    // Has to precede sendPublicKey, whose message the protector would otherwise not send.
    spd->setInviteId(groupInviteId());
    if (initiator) {
        sendPublicKey();
    } else {
        qCInfo(lcChatCallConnection) << "awayting public key...";
        showProgress(tr("ожидается публичный ключ"));
    }
}

void ChatCallConnection::sendPublicKey()
{
    setConnectionState(QStringLiteral("sending_data"));
    spd->sendOwnPublicKey();
    showProgress(tr("публичный ключ отправлен"));
}

// Turns a waiting link into the asking one. Before the deferred start only the role changes, and
// beginKeyExchange then sends the public key; after it the key is sent here, so it goes out once
// either way. The storage needs no new expectKey, as the director calls this only while the key is
// still expected.
void ChatCallConnection::askForCallKey()
{
    qCInfo(lcChatCallConnection) << "void Calls::ChatCallConnection::askForCallKey()"
                                 << companionId;
    if (initiator)
        return;
    initiator = true;
    if (started)
        sendPublicKey();
}

bool ChatCallConnection::owesCallKey() const
{
    return spd->owesCallKey();
}

void ChatCallConnection::sendData(const QString &inviteId, const QString &data, const QString &type,
                                  const QString &key)
{
    // The id is the same for every group link; the chat and user ids address the message instead.
    Q_UNUSED(inviteId)
    qCInfo(lcChatCallConnection) << "void Calls::ChatCallConnection::sendData(const QString&, "
                                    "const QString&, const QString&, const QString&)"
                                 << companionId << type;
    if (type != QLatin1String("candidate"))
        showProgress(type + tr(" отправлен"));
    // The client is a guarded pointer that turns null when the client is destroyed; the item is
    // then dropped, though its progress text has been shown.
    if (!client)
        return;
    // Key and data share the one payload field, the key winning when it isn't empty; the kind
    // tells the receiver which it got.
    client->sendServerMessage(QStringLiteral("chatCall.SendPayloadToUser"),
                              QJsonObject{{QStringLiteral("chat_id"), chatId},
                                          {QStringLiteral("kind"), type},
                                          {QStringLiteral("to_user_id"), companionId},
                                          {QStringLiteral("from_user_id"), ownId},
                                          {QStringLiteral("payload"), key.isEmpty() ? data : key}});
}

void ChatCallConnection::handlePayload(const QString &kind, const QString &payload)
{
    qCInfo(lcChatCallConnection)
        << "void Calls::ChatCallConnection::handlePayload(const QString&, const QString&)" << kind
        << payload.size();
    showProgress(kind + tr(" получен"));
    // Undoes the sharing of the payload field: a "pub_key" with payload "abc" becomes type
    // "pub_key" and pub_key "abc", while a "candidate" gets its payload under "data".
    QString field = QStringLiteral("data");
    if (kind == QLatin1String("pub_key") || kind == QLatin1String("call_key"))
        field = kind;
    QJsonObject item{{QStringLiteral("type"), kind}, {field, payload}};
    // The item lives on the stack, so the protector must not keep the pointer beyond this call.
    spd->handleIncomingCallSDP(&item);
}

void ChatCallConnection::setConnectionState(const QString &state)
{
    qCInfo(lcChatCallConnection)
        << "void Calls::ChatCallConnection::setConnectionState(const QString&)" << companionId
        << state;
    if (!client)
        return;
    client->sendServerMessage(QStringLiteral("chatCall.SetP2PConnectionState"),
                              QJsonObject{{QStringLiteral("chat_id"), chatId},
                                          {QStringLiteral("state"), state},
                                          {QStringLiteral("to_user_id"), companionId},
                                          {QStringLiteral("from_user_id"), ownId}});
}

void ChatCallConnection::showProgress(const QString &text)
{
    if (!connected)
        emit stateChanged(text);
}

void ChatCallConnection::onPeerState(int state)
{
    // Updated before the text goes out. Any state other than 3 clears it, so progress texts show
    // again after a broken connection. The state's own text skips showProgress and is emitted even
    // when empty.
    connected = state == connectedState;
    emit stateChanged(peerStateText(state));
    setConnectionState(QStringLiteral("READY"));
}

} // namespace Calls
