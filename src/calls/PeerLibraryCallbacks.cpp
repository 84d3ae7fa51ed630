#include "calls/PeerLibraryCallbacks.h"

#include "libcallcore.h" // the library's own declarations of the six, to match them

#include <atomic>

namespace {

// Written once, read from the library's worker threads.
std::atomic<PeerLibraryCallbacks::DataReceiver> answerSdp{nullptr};
std::atomic<PeerLibraryCallbacks::DataReceiver> iceCandidate{nullptr};
std::atomic<PeerLibraryCallbacks::DataReceiver> audioStream{nullptr};
std::atomic<PeerLibraryCallbacks::DataReceiver> videoStream{nullptr};
std::atomic<PeerLibraryCallbacks::StateReceiver> connectionStateChanged{nullptr};
std::atomic<PeerLibraryCallbacks::DataReceiver> logReceiver{nullptr};
std::atomic<int> installed{0};

void jump(const std::atomic<PeerLibraryCallbacks::DataReceiver> &to, int32_t facadeId,
          char *data, int32_t length)
{
    if (auto receiver = to.load(std::memory_order_acquire))
        receiver(facadeId, data, length);
}

} // namespace

bool PeerLibraryCallbacks::install(const Receivers &receivers)
{
    int expected = 0;
    if (!installed.compare_exchange_strong(expected, 1))
        return false;
    answerSdp.store(receivers.answerSdp, std::memory_order_release);
    iceCandidate.store(receivers.iceCandidate, std::memory_order_release);
    audioStream.store(receivers.audioStream, std::memory_order_release);
    videoStream.store(receivers.videoStream, std::memory_order_release);
    connectionStateChanged.store(receivers.connectionStateChanged, std::memory_order_release);
    logReceiver.store(receivers.log, std::memory_order_release);
    return true;
}

extern "C" {

void OnAnswerSdp(int32_t facadeId, char *text, int32_t length)
{
    jump(answerSdp, facadeId, text, length);
}

void OnIceCandidate(int32_t facadeId, char *text, int32_t length)
{
    jump(iceCandidate, facadeId, text, length);
}

void OnAudioStream(int32_t facadeId, char *data, int32_t length)
{
    jump(audioStream, facadeId, data, length);
}

void OnVideoStream(int32_t facadeId, char *data, int32_t length)
{
    jump(videoStream, facadeId, data, length);
}

void OnConnectionStateChanged(int32_t facadeId, int32_t state)
{
    if (auto receiver = connectionStateChanged.load(std::memory_order_acquire))
        receiver(facadeId, state);
}

void OnLog(int32_t facadeId, char *text, int32_t length)
{
    jump(logReceiver, facadeId, text, length);
}

} // extern "C"
