/*
 * Keeps the state of a one-to-one call and moves it on as server events, user requests and
 * streamer results arrive. An outgoing call runs from createRequestCallInvite through
 * requestPerformCall, which stores the server's id, to performCall, which starts the key exchange;
 * an incoming one runs from answerRequestCall to createRequestCallAccept. Signalling passes
 * between a CallsSPD and a peer object that reset() builds as a pair, so a call without the
 * streamer needs an ICE server list first. With the streamer, a session from StreamerChannel is
 * used instead. inCall guards nearly every step, and inviteId tells this call's events from those
 * of others.
 */
#include "calls/CallsDirector.h"

#include "app/Settings.h"
#include "calls/AudioInput.h"
#include "calls/CallsSPD.h"
#include "calls/StreamerChannel.h"
#include "calls/WebRTC.h"
#include "common/Helpers.h"
#include "ui/widgets/UnsentNotice.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcCallsDirector, "korvain.calls.director", QtInfoMsg)

QString inviteIdOf(const QJsonObject &json)
{
    return jsonToString(json.value(QLatin1String("invite_id")));
}

// The call events carry no key material; the streamer's session is left out all the same.
QJsonObject loggable(const QJsonObject *json)
{
    // A null pointer is logged as an empty object. The field is removed from a copy, so the
    // caller's json keeps its session.
    QJsonObject shown = json ? *json : QJsonObject();
    shown.remove(QStringLiteral("stream_session"));
    return shown;
}
} // namespace

namespace Calls {

CallsDirector::CallsDirector(AudioInput *audio, CallInProgressFun callInProgressFun,
                             QObject *parent)
    : QObject(parent)
    , streamerChannel(new StreamerChannel(this))
    , audio(audio)
    , inProgress(std::move(callInProgressFun))
    , peerFactory([](AudioInput *input, QJsonObject *iceServers, QObject *owner) -> QObject * {
        return new WebRTC(input, iceServers, owner);
    })
{
    qCInfo(lcCallsDirector) << "Calls::CallsDirector::CallsDirector(AudioInput*, "
                               "Calls::CallsDirector::CallInProgressFun, QObject*)";
    // First of all receivers: the window may start a new call from its busy state.
    connect(this, &CallsDirector::callBusy, this, &CallsDirector::onBusy, Qt::DirectConnection);
    // handleCallSDP is a signal used as an entry point: emitting it hands signalling to
    // forwardCallSdp, which drops what belongs to another call.
    connect(this, &CallsDirector::handleCallSDP, this, &CallsDirector::forwardCallSdp);
    connect(streamerChannel, &StreamerChannel::failSend, this,
            &CallsDirector::faileContactStreamer);
    connect(streamerChannel, &StreamerChannel::timeout, this, &CallsDirector::streamerNotDetected);
    connect(streamerChannel, &StreamerChannel::streamerReady, this, &CallsDirector::streamerReady);
    connect(streamerChannel, &StreamerChannel::microphoneDetectionError, this,
            &CallsDirector::microphoneDetectionError);
    connect(streamerChannel, &StreamerChannel::connectionEstablished, this,
            &CallsDirector::connectionEstablished);
    connect(streamerChannel, &StreamerChannel::initConnection, this,
            &CallsDirector::initConnection);
}

CallsDirector::~CallsDirector()
{
    webRtc.reset();
    callsSpd.reset();
}

void CallsDirector::checkStreamerInfo()
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::checkStreamerInfo()";
    const KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    // Read as a call starts, after the checks that none is running, so usedStreamer keeps its
    // value for the whole call even if the setting changes meanwhile.
    usedStreamer = settings->isUsedStreamer();
    streamerDirPath = settings->streamerSharedDirPath();
    streamerChannel->setSharedDirPath(streamerDirPath);
}

void CallsDirector::initStreamer()
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::initStreamer()";
    streamerChannel->checkStreamer(KorvainSettings::Settings::instance()->currentServer());
}

void CallsDirector::createRequestCallInvite(int interlocutorId)
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::createRequestCallInvite(int)"
                            << interlocutorId;
    if (inCall)
        return;
    // inCall covers this director's own call; the callback also covers group calls.
    if (inProgress && inProgress())
        return;
    // The invitation would go nowhere: the call would wait for an answer that never comes, and
    // hold back every later one.
    if (!UnsentNotice::canSend()) {
        emit callNotStarted(interlocutorId);
        return;
    }
    checkStreamerInfo();
    // callsSpd is null until setIceServers has led to the first reset(). The streamer path does
    // not use it and may go on without.
    if (!usedStreamer && !callsSpd) {
        qCWarning(lcCallsDirector) << "no ICE servers yet; the call is not started";
        return;
    }
    inCall = true;
    outgoing = true;
    peerId = interlocutorId;
    inviteId.clear();
    emit outcomingCall(interlocutorId, usedStreamer);
    if (usedStreamer) {
        initStreamer();
        streamerOutgoing = true;
        // A non-zero value marks an invitation that is still held back; streamerReady sends it
        // together with the session and sets this to 0.
        pendingInterlocutorId = interlocutorId;
        return;
    }
    emit requestCallInvite(interlocutorId, QString());
}

void CallsDirector::streamerReady(QString session)
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::streamerReady(QString)";
    // A session the program found after the call ended belongs to nobody.
    if (!inCall || !usedStreamer)
        return;
    streamerSession = session;
    if (streamerOutgoing) {
        if (!inviteId.isEmpty() || pendingInterlocutorId == 0)
            return; // the invitation went out already
        emit requestCallInvite(pendingInterlocutorId, session);
        pendingInterlocutorId = 0;
        emit streamerReadyToOutcomming();
    } else {
        emit streamerReadyToIncomming();
    }
}

void CallsDirector::requestPerformCall(QJsonObject *json)
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::requestPerformCall(QJsonObject*)"
                            << loggable(json);
    const QString id = inviteIdOf(*json);
    // Only the invitation this side sent and the server has not named yet gets an id.
    const QJsonValue to = json->value(QLatin1String("to"));
    // A missing "to" is accepted, but one naming somebody else is not: with peerId 7, a "to" of 9
    // leaves the call without an id. A repeated event is ignored too, because inviteId is filled
    // by then.
    if (!inCall || !outgoing || !inviteId.isEmpty() || id.isEmpty() ||
        (!to.isUndefined() && jsonToInt(to) != peerId)) {
        qCInfo(lcCallsDirector) << "ignoring..."
                                << "no invitation waits for an id";
        return;
    }
    awaitingAccept = true;
    inviteId = id;
    if (!usedStreamer)
        callsSpd->setInviteId(inviteId);
    // The user's earlier hang-up can leave now that there is an id to reject. inCall stays set;
    // the call is cleared when the reject comes back through hendleCallReject.
    if (hangUpPending) {
        hangUpPending = false;
        emit callReject(inviteId);
    }
}

void CallsDirector::answerRequestCall(QJsonObject *json)
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::answerRequestCall(QJsonObject*)";
    const QString id = inviteIdOf(*json);
    if (id.isEmpty()) {
        qCWarning(lcCallsDirector) << "an invitation without an id; ignored";
        return;
    }
    // This has to come before the busy check below, or a repeated invitation would make us reject
    // the very call it belongs to.
    if (inCall && id == inviteId)
        return; // ours, heard twice
    // One call at a time: a second invitation is turned down and the current call goes on.
    if (inCall || (inProgress && inProgress())) {
        emit callReject(id);
        return;
    }
    const int from = jsonToInt(json->value(QLatin1String("from")));
    if (from <= 0) {
        qCWarning(lcCallsDirector) << "an invitation from nobody; turned down";
        emit callReject(id);
        return;
    }
    checkStreamerInfo();
    if (!usedStreamer && !callsSpd) {
        qCWarning(lcCallsDirector) << "no ICE servers yet; the invitation is turned down";
        emit callReject(id);
        return;
    }
    inCall = true;
    outgoing = false;
    accepted = false;
    awaitingAccept = false;
    peerId = from;
    inviteId = id;
    if (usedStreamer)
        initStreamer();
    else
        callsSpd->setInviteId(inviteId);
    // Emitted last, because a slot that accepts or rejects straight away needs inCall, outgoing
    // and inviteId to be set already.
    emit incomingCall(from, usedStreamer);
}

void CallsDirector::createRequestCallAccept()
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::createRequestCallAccept()";
    // Only the called side can accept, and accepted lets that happen once per call, so a second
    // request sends nothing.
    if (!inCall || outgoing || accepted)
        return;
    accepted = true;
    emit callAccept(inviteId, usedStreamer ? streamerSession : QString());
}

void CallsDirector::performCall(QJsonObject *json)
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::performCall(QJsonObject*)"
                            << loggable(json);
    // Only the caller waits for an acceptance, so only the caller starts the key exchange.
    if (!awaitingAccept || !concernsThisCall(*json)) {
        qCInfo(lcCallsDirector) << "ignoring...";
        return;
    }
    // Cleared at the first acceptance, so that a repeated one does not send the public key again.
    awaitingAccept = false;
    if (!usedStreamer)
        callsSpd->sendOwnPublicKey();
}

void CallsDirector::createRequestCallReject()
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::createRequestCallReject()";
    if (!inCall)
        return;
    // Without an id there is nothing the server could match a reject to. Either the invitation is
    // still held back and the call ends locally, or it is on its way and the hang-up waits for
    // requestPerformCall.
    if (outgoing && inviteId.isEmpty()) {
        if (streamerOutgoing && pendingInterlocutorId != 0) {
            // The invitation never left: nobody else knows of this call.
            endCall();
            return;
        }
        hangUpPending = true;
        return;
    }
    // The state is left alone here: the call ends when the server's reject arrives, or with
    // connectionLost if the connection goes first.
    emit callReject(inviteId);
}

void CallsDirector::hendleCallReject(QJsonObject *json)
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::hendleCallReject(QJsonObject*)"
                            << loggable(json);
    if (!inCall)
        return;
    if (!concernsThisCall(*json)) {
        qCInfo(lcCallsDirector) << "ignoring..."
                                << "a reject of another call";
        return;
    }
    endCall();
}

// Matches first by id, then by person. An event without an id passes the first test and the people
// decide: with peerId 7, "from" 3 and "to" 7 match, while 3 and 4 do not. Both fields are tried
// because the interlocutor may be on either side of the event. Before the server has named the
// call, nothing matches.
bool CallsDirector::concernsThisCall(const QJsonObject &json) const
{
    if (inviteId.isEmpty() || peerId <= 0)
        return false;
    const QString id = inviteIdOf(json);
    if (!id.isEmpty() && id != inviteId)
        return false;
    return jsonToInt(json.value(QLatin1String("from"))) == peerId ||
           jsonToInt(json.value(QLatin1String("to"))) == peerId;
}

void CallsDirector::endCall()
{
    const bool peerUsed = !usedStreamer;
    inCall = false;
    outgoing = false;
    awaitingAccept = false;
    accepted = false;
    hangUpPending = false;
    inviteId.clear();
    peerId = 0;
    streamerSession = QString();
    streamerOutgoing = false;
    pendingInterlocutorId = 0;
    if (peerUsed && audio)
        audio->stop();
    // A used pair holds the key of the call that just ended, so the next call gets a new one.
    // After a streamer call the pair was not used and is kept, unless a newer ICE list is waiting.
    if (peerUsed || resetPending)
        reset();
    // Comes after all the state is cleared, so a slot that starts a new call from here is not
    // refused by inCall.
    emit callEnd();
}

// Clears an outgoing call without emitting callEnd, since callBusy itself tells the receivers how
// the call went. A busy event during an incoming call, or with no call at all, changes nothing.
void CallsDirector::onBusy()
{
    if (!inCall || !outgoing)
        return;
    // The callee talks already: the invitation is gone, nothing of it is kept.
    inCall = false;
    outgoing = false;
    awaitingAccept = false;
    hangUpPending = false;
    inviteId.clear();
    peerId = 0;
    streamerOutgoing = false;
    pendingInterlocutorId = 0;
    if (resetPending)
        reset();
}

void CallsDirector::connectionLost()
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::connectionLost()";
    if (inCall)
        endCall();
}

void CallsDirector::onKeyExchangeFailed(const QString &id)
{
    // The failure must name the current call, so one reported for an earlier invitation cannot end
    // this one.
    if (!inCall || id.isEmpty() || id != inviteId)
        return;
    qCWarning(lcCallsDirector) << "no call key agreed; the call ends";
    emit callReject(id);
    // Ends at once instead of waiting for the server; a reject that comes back later finds inCall
    // false and is ignored.
    endCall();
}

void CallsDirector::forwardCallSdp(QJsonObject *json)
{
    // Stricter than concernsThisCall: signalling without an id is dropped as well, because an
    // empty id never equals the non-empty inviteId.
    if (!callsSpd || !inCall || inviteId.isEmpty() || inviteIdOf(*json) != inviteId) {
        qCInfo(lcCallsDirector) << "ignoring..."
                                << "signalling of another call";
        return;
    }
    callsSpd->handleIncomingCallSDP(json);
}

void CallsDirector::processUpdateRSAKey()
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::processUpdateRSAKey()";
    // Counted even when there is no CallsSPD yet to pass the update to.
    ++keyUpdates;
    if (callsSpd)
        callsSpd->processGenRSAKey();
}

void CallsDirector::setIceServers(QJsonObject iceServers)
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::setIceServers(QJsonObject)";
    if (inCall) {
        // The running peer would go with its connection; the list waits for the call's end.
        pendingIce = iceServers;
        // If several lists arrive during one call, each overwrites pendingIce and the last one is
        // used. endCall and onBusy both look at this flag.
        resetPending = true;
        return;
    }
    ice = iceServers;
    reset();
}

void CallsDirector::reset()
{
    qCInfo(lcCallsDirector) << "void Calls::CallsDirector::reset()";
    // The waiting list must move into ice before the new peer is made below, since the factory is
    // given a pointer to ice.
    if (resetPending) {
        ice = pendingIce;
        pendingIce = QJsonObject();
        resetPending = false;
    }
    // The old pair may be the sender that ended the call: it goes once its signal is done and
    // says nothing more to the director meanwhile.
    for (QObject *old : {static_cast<QObject *>(callsSpd.data()), webRtc.data()}) {
        // Both directions are cut: the first call drops the old object's signals to the director,
        // the second the director's signals to the old object.
        if (old) {
            old->disconnect(this);
            disconnect(old);
        }
    }
    // deleteLater matters because reset() can run inside a signal of the old CallsSPD, as when
    // keyExchangeFailed leads through onKeyExchangeFailed to endCall. Deleting it at once would
    // destroy the sender in the middle of its own emit.
    callsSpd.reset(new CallsSPD(this), &QObject::deleteLater);
    webRtc.reset(peerFactory(audio, &ice, this), &QObject::deleteLater);

    CallsSPD *spd = callsSpd.data();
    QObject *rtc = webRtc.data();
    connect(spd, &CallsSPD::sendCallSDP, this, &CallsDirector::sendCallSDP);
    connect(spd, &CallsSPD::initConnection, this, &CallsDirector::initConnection);
    connect(spd, &CallsSPD::keyExchangeFailed, this, &CallsDirector::onKeyExchangeFailed);
    // The peer is whatever the factory made; its signals and slots are matched by signature.
    const bool wired =
        connect(spd, SIGNAL(sendPeerMessageToWebRTC(QString, QString)), rtc,
                SLOT(handlePeerMessage(QString, QString))) &&
        connect(rtc, SIGNAL(callSDP(QString, QString, QString)), spd,
                SLOT(handleOutcomingCallSDP(QString, QString, QString))) &&
        connect(spd, SIGNAL(needCreateOffer(QString)), rtc, SLOT(callUser(QString))) &&
        connect(rtc, SIGNAL(connectionEstablished()), this, SIGNAL(connectionEstablished()));
    // The connects above are chained with &&, so the first that fails also leaves those after it
    // unmade. String-based connects are checked at run time, so a factory's mismatch shows up here
    // and not when building.
    if (!wired)
        qCCritical(lcCallsDirector) << "the call peer lacks the signals or slots of a peer";
}

} // namespace Calls
