#pragma once

#include <cstdint>

// The call library calls six plain functions back. Each jumps through a pointer of its own that
// its receiver fills once per process, before the first connection is made; a callback before
// that reaches nobody.
namespace PeerLibraryCallbacks {

using DataReceiver = void (*)(int32_t facadeId, char *data, int32_t length);
using StateReceiver = void (*)(int32_t facadeId, int32_t state);

struct Receivers {
    DataReceiver answerSdp = nullptr;
    DataReceiver iceCandidate = nullptr;
    DataReceiver audioStream = nullptr;
    DataReceiver videoStream = nullptr;
    StateReceiver connectionStateChanged = nullptr;
    DataReceiver log = nullptr;
};

// Fills the pointers if nobody has; true when this call did.
bool install(const Receivers &receivers);

} // namespace PeerLibraryCallbacks
