#include "calls/PionFacade.h"

#include "calls/PeerLibraryCallbacks.h"
#include "platform/LogDirectory.h"

#include "libcallcore.h"

#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/uio.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPionFacade, "korvain.calls.pionFacade", QtInfoMsg)

QHash<int, PionFacade *> PionFacade::facades;
QReadWriteLock PionFacade::facadesLock;
int PionFacade::nextFacadeId = 0;

namespace {

CallText callText(const QByteArray &bytes)
{
    return CallText{bytes.constData(), int32_t(bytes.size())};
}

// The library's error texts are ours to free; the bridge has no use for them.
void dropError(char *error)
{
    free(error);
}

QByteArray copied(const char *data, qint32 length)
{
    return data && length > 0 ? QByteArray(data, length) : QByteArray();
}

std::atomic<bool> audioQueued{true};

// Hands a packet to the library's sending goroutine through its pipe, so the GUI thread does not
// enter Go per packet. One write of at most PIPE_BUF bytes is never split nor interleaved, and
// the non-blocking write end fails rather than wait when the pipe is full. False when the
// packet did not go this way and needs the direct call.
bool queueAudioPacket(qint32 connectionId, const QByteArray &data, qint32 samples)
{
    static const int pipe = AudioSendPipe();
    constexpr int headerSize = 12;
    if (pipe < 0 || data.size() > PIPE_BUF - headerSize)
        return false;
    char header[headerSize];
    qToLittleEndian<qint32>(connectionId, header);
    qToLittleEndian<qint32>(samples, header + 4);
    qToLittleEndian<qint32>(data.size(), header + 8);
    const iovec parts[] = {{header, headerSize},
                           {const_cast<char *>(data.constData()), size_t(data.size())}};
    ssize_t written;
    do
        written = ::writev(pipe, parts, 2);
    while (written < 0 && errno == EINTR);
    return written == headerSize + data.size();
}

} // namespace

PionFacade::PionFacade(QJsonObject *iceServers, int sdpSemantics, QObject *parent)
    : QObject(parent)
{
    config = QJsonDocument::fromJson(R"({"BundlePolicy": 3})").object();
    {
        QWriteLocker locker(&facadesLock);
        facadeId = nextFacadeId++;
        qCInfo(lcPionFacade) << "PionFacade::PionFacade(QJsonObject*, int, QObject*)" << facadeId;
        config[QStringLiteral("SDPSemantics")] = sdpSemantics;
        setIceServers(*iceServers);
        facades.insert(facadeId, this);
    }
    PeerLibraryCallbacks::Receivers receivers;
    receivers.answerSdp = &PionFacade::OnAnswerSpd;
    receivers.iceCandidate = &PionFacade::OnIceCandidate;
    receivers.connectionStateChanged = &PionFacade::OnConnectionStateChanged;
    receivers.audioStream = &PionFacade::OnAudioStream;
    receivers.videoStream = &PionFacade::OnVideoStream;
    receivers.log = &PionFacade::OnLog;
    if (PeerLibraryCallbacks::install(receivers)) {
        // The library's own log file lives with ours, per user.
        const QByteArray directory = QFile::encodeName(LogDirectory::path());
        SetLogPath(callText(directory));
    }
}

PionFacade::~PionFacade()
{
    qCInfo(lcPionFacade) << "PionFacade::~PionFacade()" << facadeId << connectionId;
    // Before the lock: callbacks the library makes while closing must not wait on us.
    if (connectionId != -1)
        DeleteConnection(connectionId);
    QWriteLocker locker(&facadesLock);
    facades.remove(facadeId);
}

void PionFacade::setIceServers(const QJsonObject &iceServers)
{
    const auto servers = iceServers.constFind(QStringLiteral("iceServers"));
    if (servers != iceServers.constEnd())
        config[QStringLiteral("ICEServers")] = *servers;
    else
        config.remove(QStringLiteral("ICEServers"));
}

QByteArray PionFacade::renderedConfig() const
{
    return QJsonDocument(config).toJson(QJsonDocument::Indented);
}

void PionFacade::offer()
{
    qCInfo(lcPionFacade) << "void PionFacade::offer()" << facadeId;
    const QByteArray rendered = renderedConfig();
    const ConnectionResult result = Offer(facadeId, callText(rendered));
    if (result.failed == 0)
        connectionId = result.connectionId;
    else
        qCCritical(lcPionFacade) << "offer failed";
}

void PionFacade::answer(QString caller)
{
    qCInfo(lcPionFacade) << "void PionFacade::answer(QString)" << facadeId;
    const QByteArray rendered = renderedConfig();
    const QByteArray remote = caller.toUtf8();
    const ConnectionResult result = Answer(facadeId, callText(rendered), callText(remote));
    if (result.failed == 0)
        connectionId = result.connectionId;
    else
        qCCritical(lcPionFacade) << "answer failed";
}

void PionFacade::setAnswer(QString caller)
{
    qCInfo(lcPionFacade) << "void PionFacade::setAnswer(QString)";
    dropError(SetAnswerSDP(connectionId, callText(caller.toUtf8())));
}

void PionFacade::addIceCandidate(QString candidate)
{
    qCInfo(lcPionFacade) << "void PionFacade::addIceCandidate(QString)";
    dropError(AddIceCandidate(connectionId, callText(candidate.toUtf8())));
}

void PionFacade::setAudioQueued(bool queued)
{
    audioQueued.store(queued, std::memory_order_relaxed);
}

void PionFacade::sendAudio(QByteArray data)
{
    constexpr qint32 samples = 960;
    if (audioQueued.load(std::memory_order_relaxed) &&
        queueAudioPacket(connectionId, data, samples))
        return;
    // The library sends this after whatever is still in its pipe.
    dropError(SendAudioPacket(connectionId, data.data(), data.size(), samples));
}

void PionFacade::sendVideo(QByteArray data)
{
    const CallBytes bytes{data.constData(), int32_t(data.size()), int32_t(data.size())};
    dropError(SendVideoPacket(connectionId, bytes, 48000));
}

// Holds the read lock from the look-up until the signal is out, so the facade cannot go away
// while a receiver emits on it.
template <typename Emit> void PionFacade::withFacade(qint32 facadeId, Emit emitOn)
{
    QReadLocker locker(&facadesLock);
    if (PionFacade *facade = facades.value(facadeId))
        emitOn(facade);
}

void PionFacade::OnAnswerSpd(qint32 facadeId, char *text, qint32 length)
{
    qCInfo(lcPionFacade) << "void PionFacade::OnAnswerSpd(qint32, char*, qint32)";
    const QByteArray bytes = copied(text, length);
    const QString description = QString::fromUtf8(bytes.constData(), qstrnlen(bytes.constData(), bytes.size()));
    withFacade(facadeId, [&](PionFacade *facade) { emit facade->answerReply(description); });
}

void PionFacade::OnIceCandidate(qint32 facadeId, char *text, qint32 length)
{
    qCInfo(lcPionFacade) << "void PionFacade::OnIceCandidate(qint32, char*, qint32)" << facadeId;
    const QByteArray bytes = copied(text, length);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    QString candidate;
    if (error.error != QJsonParseError::NoError) {
        qCInfo(lcPionFacade) << "Sending raw data";
        candidate = QString::fromUtf8(bytes);
    } else {
        QJsonObject object = document.object();
        object[QStringLiteral("sdpMid")] = QStringLiteral("0");
        object[QStringLiteral("sdpMLineIndex")] = 0;
        candidate = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
    }
    withFacade(facadeId, [&](PionFacade *facade) { emit facade->iceCandidate(candidate); });
}

void PionFacade::OnConnectionStateChanged(qint32 facadeId, qint32 state)
{
    qCInfo(lcPionFacade) << "void PionFacade::OnConnectionStateChanged(qint32, qint32)" << state;
    withFacade(facadeId, [&](PionFacade *facade) { emit facade->stateChanged(state); });
}

void PionFacade::OnAudioStream(qint32 facadeId, char *data, qint32 length)
{
    constexpr int pageHeader = 28;
    if (!data || length < pageHeader)
        return;
    // Pages 0 and 1 of every stream carry the Opus headers, which are no audio for the decoder.
    if (qFromLittleEndian<quint32>(data + 18) < 2)
        return;
    const QByteArray chunk(data + pageHeader, length - pageHeader);
    withFacade(facadeId, [&](PionFacade *facade) { emit facade->audioReceived(chunk); });
}

void PionFacade::OnVideoStream(qint32, char *, qint32) {}

// The library's lines stay in its own log file.
void PionFacade::OnLog(qint32, char *, qint32) {}
