/*
 * Joins one pion connection to the Opus codec pair, a playback and the shared microphone. Remote
 * sound runs from pion through the decoder to audioOutput; captured sound runs from input through
 * the encoder to pion, and is hooked up only at the connected state. callUser asks for an offer
 * and handlePeerMessage feeds in the remote side's messages, and both open the playback through
 * begin. Descriptions go out as soon as pion reports them, while candidates are held until an
 * offer or answer has been handed to pion.
 */
#include "calls/WebRTC.h"

#include "app/Settings.h"
#include "calls/AudioDeviceList.h"
#include "calls/AudioInput.h"
#include "calls/AudioOutput.h"
#include "calls/OpusDecoderFacade.h"
#include "calls/OpusEncoderFacade.h"
#include "calls/PionFacade.h"

#include <QAudioDeviceInfo>
#include <QJsonDocument>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcWebRtc, "korvain.calls.webrtc", QtInfoMsg)

constexpr int connectedState = 3;

QAudioDeviceInfo chooseOutputDevice()
{
    // The shared listing: a group call builds a peer per companion at once.
    return AudioDeviceList::byName(QAudio::AudioOutput,
                                   KorvainSettings::Settings::instance()->preferredAudioOutput());
}

// Text that is not a JSON object, or has no type, gives an empty string, which handlePeerMessage
// passes on as a candidate.
QString messageType(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("type")).toString();
}
} // namespace

namespace Calls {

WebRTC::WebRTC(AudioInput *input, QJsonObject *iceServers, QObject *parent)
    : QObject(parent)
    , input(input)
{
    qCInfo(lcWebRtc) << "Calls::WebRTC::WebRTC(AudioInput*, QJsonObject*, QObject*)";
    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    pion = std::make_shared<PionFacade>(iceServers, settings->sdpSemantics());
    opusDecoder = new OpusDecoderFacade;
    opusEncoder = new OpusEncoderFacade;

    connect(pion.get(), &PionFacade::answerReply, this, &WebRTC::onLocalDescription);
    connect(pion.get(), &PionFacade::iceCandidate, this, &WebRTC::onLocalCandidate);
    connect(settings, &KorvainSettings::Settings::preferredAudioOutputChanged, this,
            &WebRTC::rebuildOutput);
    // begun is still false here, so this wires the output without opening a device.
    createOutput();

    connect(pion.get(), &PionFacade::audioReceived, opusDecoder, &OpusDecoderFacade::decode);
    connect(opusEncoder, &OpusEncoderFacade::encoded, pion.get(), &PionFacade::sendAudio);
    connect(pion.get(), &PionFacade::stateChanged, this, &WebRTC::onState);
}

WebRTC::~WebRTC()
{
    qCInfo(lcWebRtc) << "Calls::WebRTC::~WebRTC()";
    // The output is only deleted later, so its signals to this object are cut now.
    audioOutput->disconnect(this);
    audioOutput->deleteLater();
    delete opusDecoder;
    delete opusEncoder;
    pion.reset();
}

void WebRTC::createOutput()
{
    audioOutput = new AudioOutput;
    connect(opusDecoder, &OpusDecoderFacade::decoded, audioOutput, &AudioOutput::write);
    // Emitted on the playback thread; the rebuild runs here.
    connect(audioOutput, &AudioOutput::outputChanged, this, &WebRTC::rebuildOutput,
            Qt::QueuedConnection);
    // A rebuild during a call must reopen the device at once; before the call it stays closed.
    if (begun)
        audioOutput->start(chooseOutputDevice(), 0);
}

void WebRTC::begin()
{
    if (begun)
        return;
    begun = true;
    audioOutput->start(chooseOutputDevice(), 0);
}

void WebRTC::rebuildOutput()
{
    qCInfo(lcWebRtc) << "rebuilding the audio output";
    audioOutput->disconnect();
    // The old output lives on until the event loop deletes it, and without this cut it would still
    // be given decoded sound beside the new one.
    disconnect(opusDecoder, nullptr, audioOutput, nullptr);
    audioOutput->deleteLater();
    createOutput();
}

void WebRTC::callUser(QString inviteId)
{
    qCInfo(lcWebRtc) << "void Calls::WebRTC::callUser(QString)" << inviteId;
    // Stored before pion is asked for anything, because the description and candidates it reports
    // go out under this id.
    this->inviteId = inviteId;
    begin();
    pion->offer();
}

void WebRTC::handlePeerMessage(QString inviteId, QString data)
{
    qCInfo(lcWebRtc) << "void Calls::WebRTC::handlePeerMessage(QString, QString)" << inviteId;
    this->inviteId = inviteId;
    begin();
    const QString type = messageType(data);
    if (type == QLatin1String("offer")) {
        pion->answer(data);
        // Comes after pion has been given the remote description: this sends what was held and
        // lets later candidates straight through.
        flushCandidates();
    } else if (type == QLatin1String("answer")) {
        pion->setAnswer(data);
        flushCandidates();
    } else {
        pion->addIceCandidate(data);
    }
}

void WebRTC::onLocalDescription(const QString &text)
{
    qCInfo(lcWebRtc) << "local description for" << inviteId;
    const QString type = messageType(text);
    QString kind;
    if (type == QLatin1String("offer"))
        kind = type;
    else if (type == QLatin1String("answer"))
        kind = type;
    emit callSDP(inviteId, text, kind);
}

void WebRTC::onLocalCandidate(const QString &text)
{
    qCInfo(lcWebRtc) << "local candidate for" << inviteId
                     << (remoteDescriptionApplied ? "sent" : "held");
    if (remoteDescriptionApplied)
        emit callSDP(inviteId, text, QStringLiteral("candidate"));
    else
        pendingCandidates << text;
}

void WebRTC::flushCandidates()
{
    // The list is emptied and the flag set before the first emit, so a later offer or answer finds
    // nothing to send again.
    const QStringList candidates = pendingCandidates;
    pendingCandidates.clear();
    remoteDescriptionApplied = true;
    for (const QString &candidate : candidates)
        emit callSDP(inviteId, candidate, QStringLiteral("candidate"));
}

void WebRTC::onState(int state)
{
    emit stateChanged(state);
    if (state != connectedState)
        return;
    emit connectionEstablished();
    // The QPointer is null without a microphone object or once it is deleted; the peer then sends
    // no captured sound.
    if (!input)
        return;
    // A second report of the connected state must not feed each captured chunk twice.
    if (!captureConnection)
        captureConnection =
            connect(input, &AudioInput::recorded, opusEncoder, &OpusEncoderFacade::encode);
    input->start();
}

} // namespace Calls
