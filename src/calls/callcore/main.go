// The call library's C interface: records by value in, error texts the host frees out. The
// logic lives in callcore/core; this file only converts and wires.
package main

/*
#include <stdint.h>
#include <stdlib.h>

typedef struct { const char *data; int32_t length; } CallText;
typedef struct { const void *data; int32_t length; int32_t capacity; } CallBytes;
typedef struct { int32_t connectionId; uint8_t failed; } ConnectionResult;
typedef struct {
    char *privateKeyPem;
    int32_t privateKeyLength;
    char *publicKeyPem;
    int32_t publicKeyLength;
    char *error;
} RsaKeysResult;

#ifdef __cplusplus
extern "C" {
#endif
extern void OnAnswerSdp(int32_t facadeId, char *text, int32_t length);
extern void OnIceCandidate(int32_t facadeId, char *text, int32_t length);
extern void OnAudioStream(int32_t facadeId, char *data, int32_t length);
extern void OnVideoStream(int32_t facadeId, char *data, int32_t length);
extern void OnConnectionStateChanged(int32_t facadeId, int32_t state);
extern void OnLog(int32_t facadeId, char *text, int32_t length);
#ifdef __cplusplus
}
#endif
*/
import "C"

import (
	"os"
	"runtime/debug"
	"sync"
	"sync/atomic"
	"syscall"
	"unsafe"

	"callcore/core"
)

// handOver gives the host a NUL-terminated copy for the length of one call.
func handOver(data []byte, call func(p *C.char, n C.int32_t)) {
	buf := C.malloc(C.size_t(len(data) + 1))
	copy(unsafe.Slice((*byte)(buf), len(data)+1), data)
	*(*byte)(unsafe.Add(buf, len(data))) = 0
	call((*C.char)(buf), C.int32_t(len(data)))
	C.free(buf)
}

// The library's live heap between set-ups is well under a megabyte, so the collector's default
// goal (4 MiB) has it collect every two or three set-ups, in the middle of their handshakes; a
// goal four times as high costs a few MiB. A GOGC of the environment still rules.
func init() {
	if os.Getenv("GOGC") == "" {
		debug.SetGCPercent(400)
	}
}

var lib = core.New(core.Callbacks{
	AnswerSdp: func(id int32, b []byte) {
		handOver(b, func(p *C.char, n C.int32_t) { C.OnAnswerSdp(C.int32_t(id), p, n) })
	},
	IceCandidate: func(id int32, b []byte) {
		handOver(b, func(p *C.char, n C.int32_t) { C.OnIceCandidate(C.int32_t(id), p, n) })
	},
	AudioStream: func(id int32, b []byte) {
		handOver(b, func(p *C.char, n C.int32_t) { C.OnAudioStream(C.int32_t(id), p, n) })
	},
	VideoStream: func(id int32, b []byte) {
		handOver(b, func(p *C.char, n C.int32_t) { C.OnVideoStream(C.int32_t(id), p, n) })
	},
	StateChanged: func(id int32, state int32) { C.OnConnectionStateChanged(C.int32_t(id), C.int32_t(state)) },
	// Log lines come one at a time (the library calls this under its log lock), a hundred and
	// more per call set-up: the host reads each in place, NUL-terminated, for the length of the
	// call, rather than from a copy in C memory that takes two more calls into C to make and free.
	Log: func(id int32, b []byte) {
		b = append(b, 0)
		C.OnLog(C.int32_t(id), (*C.char)(unsafe.Pointer(&b[0])), C.int32_t(len(b)-1))
	},
}, os.Getenv("KORVAIN_PEERLIB_LOOPBACK_ONLY") == "1")

func bytesOf(p unsafe.Pointer, n C.int32_t) []byte {
	if p == nil || n <= 0 {
		return []byte{}
	}
	return C.GoBytes(p, C.int(n))
}

func textOf(t C.CallText) []byte { return bytesOf(unsafe.Pointer(t.data), t.length) }

// viewOf is the caller's bytes without a copy, for a callee that is done with them (or has
// copied them) when it returns.
func viewOf(p unsafe.Pointer, n C.int32_t) []byte {
	if p == nil || n <= 0 {
		return []byte{}
	}
	return unsafe.Slice((*byte)(p), int(n))
}

func errorText(err error) *C.char {
	if err == nil {
		return nil
	}
	return C.CString(err.Error())
}

func result(id int32, failed bool) C.ConnectionResult {
	r := C.ConnectionResult{connectionId: C.int32_t(id)}
	if failed {
		r.failed = 1
	}
	return r
}

//export Offer
func Offer(facadeID C.int32_t, config C.CallText) C.ConnectionResult {
	return result(lib.Offer(int32(facadeID), textOf(config)))
}

//export Answer
func Answer(facadeID C.int32_t, config C.CallText, offer C.CallText) C.ConnectionResult {
	return result(lib.Answer(int32(facadeID), textOf(config), textOf(offer)))
}

//export SetAnswerSDP
func SetAnswerSDP(connectionID C.int32_t, answer C.CallText) *C.char {
	return errorText(lib.SetAnswerSDP(int32(connectionID), textOf(answer)))
}

//export AddIceCandidate
func AddIceCandidate(connectionID C.int32_t, candidate C.CallText) *C.char {
	return errorText(lib.AddIceCandidate(int32(connectionID), textOf(candidate)))
}

//export SendAudioPacket
func SendAudioPacket(connectionID C.int32_t, data unsafe.Pointer, size C.int32_t, samples C.int32_t) *C.char {
	// The packetizer copies the bytes into the packet it sends before this returns.
	if q := audioQueue.Load(); q != nil {
		// After the packets the host has already queued.
		return errorText(q.SendNow(int32(connectionID), viewOf(data, size), int32(samples)))
	}
	return errorText(lib.SendAudioPacket(int32(connectionID), viewOf(data, size), int32(samples)))
}

var (
	audioQueue     atomic.Pointer[core.AudioQueue]
	audioPipeOnce  sync.Once
	audioPipeWrite C.int = -1
)

// AudioSendPipe returns the write end of the pipe the library reads queued audio packets from,
// or -1. Created at the first call, never closed: the host writes each record (the connection
// id, the sample count and the size as little-endian int32s, then the bytes) with one write of
// at most PIPE_BUF bytes. The write end is non-blocking.
//
//export AudioSendPipe
func AudioSendPipe() C.int {
	audioPipeOnce.Do(func() {
		var fds [2]int
		if err := syscall.Pipe2(fds[:], syscall.O_CLOEXEC|syscall.O_NONBLOCK); err != nil {
			return
		}
		q, err := core.NewAudioQueue(fds[0], lib.SendAudioPacket)
		if err != nil {
			syscall.Close(fds[0])
			syscall.Close(fds[1])
			return
		}
		audioQueue.Store(q)
		go q.Serve()
		audioPipeWrite = C.int(fds[1])
	})
	return audioPipeWrite
}

//export SendVideoPacket
func SendVideoPacket(connectionID C.int32_t, data C.CallBytes, samples C.int32_t) *C.char {
	return errorText(lib.SendVideoPacket(int32(connectionID), bytesOf(unsafe.Pointer(data.data), data.length), int32(samples)))
}

//export DeleteConnection
func DeleteConnection(connectionID C.int32_t) {
	lib.DeleteConnection(int32(connectionID))
}

//export SetLogPath
func SetLogPath(dir C.CallText) {
	lib.SetLogPath(string(textOf(dir)))
}

//export GenerateRSAKeys
func GenerateRSAKeys() C.RsaKeysResult {
	private, public, err := core.GenerateRSAKeys()
	if err != nil {
		return C.RsaKeysResult{error: C.CString(err.Error())}
	}
	return C.RsaKeysResult{
		privateKeyPem:    C.CString(string(private)),
		privateKeyLength: C.int32_t(len(private)),
		publicKeyPem:     C.CString(string(public)),
		publicKeyLength:  C.int32_t(len(public)),
	}
}

func main() {}
