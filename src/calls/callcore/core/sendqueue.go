package core

import (
	"encoding/binary"
	"errors"
	"os"
	"sync"
	"syscall"
	"unsafe"
)

// AudioRecordHeader is the size of the header in front of each queued packet: the connection
// id, the sample count and the payload size, little-endian int32s.
const AudioRecordHeader = 12

// maxAudioRecord bounds a payload so that a corrupt header cannot make the queue hoard memory.
const maxAudioRecord = 1 << 16

// AudioQueue hands audio packets the host writes into a pipe to the same send a direct call
// makes. The host writes each record with one write of at most PIPE_BUF bytes, so records
// never interleave. A goroutine serves the read end through the netpoller: the host's thread
// never enters Go per packet.
//
// Records are handed over under mu, and SendNow takes mu and first hands over whatever the
// host has already written, so a packet sent directly never overtakes one queued before it.
type AudioQueue struct {
	send func(id int32, data []byte, samples int32) error

	file *os.File
	fd   int

	mu      sync.Mutex
	closed  bool   // under mu; fd is not touched once set
	pending []byte // under mu: the start of a record not yet complete
	chunk   []byte // under mu: read buffer
}

// NewAudioQueue takes over readFD, a pipe's read end, and makes it non-blocking.
func NewAudioQueue(readFD int, send func(id int32, data []byte, samples int32) error) (*AudioQueue, error) {
	if err := syscall.SetNonblock(readFD, true); err != nil {
		return nil, err
	}
	// A non-blocking descriptor is registered with the netpoller.
	file := os.NewFile(uintptr(readFD), "audio-send-queue")
	if file == nil {
		return nil, errors.New("invalid audio queue descriptor")
	}
	return &AudioQueue{send: send, file: file, fd: readFD, chunk: make([]byte, 64*1024)}, nil
}

// Serve hands over records as they arrive, until the write end is closed or Close is called.
func (q *AudioQueue) Serve() {
	raw, err := q.file.SyscallConn()
	if err != nil {
		return
	}
	// Returning false waits for the descriptor to become readable again.
	_ = raw.Read(func(uintptr) bool { return q.drain() })
}

// SendNow sends one packet directly, after everything written to the pipe before it.
func (q *AudioQueue) SendNow(id int32, data []byte, samples int32) error {
	q.mu.Lock()
	defer q.mu.Unlock()
	if !q.closed {
		// Only what was written before this call: writers that never pause must not keep it
		// here, nor Close waiting for mu.
		for left := q.queuedBytes(); left > 0; {
			n, finished := q.readLocked(left)
			if finished || n == 0 {
				break
			}
			left -= n
		}
	}
	return q.send(id, data, samples)
}

// Close stops Serve. Records still in the pipe are dropped.
func (q *AudioQueue) Close() error {
	q.mu.Lock()
	q.closed = true
	q.mu.Unlock()
	// Not under mu: Close waits for Serve's read to return, and Serve may be waiting for mu.
	return q.file.Close()
}

// drain reads what the pipe holds and hands over the complete records. It reports whether
// Serve should stop. mu is let go after each read, so that Close gets it however fast the
// host writes.
func (q *AudioQueue) drain() bool {
	for {
		q.mu.Lock()
		if q.closed {
			q.mu.Unlock()
			return true
		}
		n, finished := q.readLocked(len(q.chunk))
		q.mu.Unlock()
		if finished {
			return true
		}
		if n == 0 {
			return false // empty: wait for the next write
		}
	}
}

// readLocked reads at most max bytes once and hands over the complete records. n is 0 when
// the pipe is empty; finished when every write end is closed or the descriptor failed.
func (q *AudioQueue) readLocked(max int) (n int, finished bool) {
	if max > len(q.chunk) {
		max = len(q.chunk)
	}
	for {
		n, err := syscall.Read(q.fd, q.chunk[:max])
		if err == syscall.EINTR {
			continue
		}
		if err != nil {
			return 0, err != syscall.EAGAIN
		}
		if n == 0 {
			return 0, true
		}
		q.handOver(q.chunk[:n])
		return n, false
	}
}

// queuedBytes is how much the pipe holds now (FIONREAD); one read's worth if it cannot tell.
func (q *AudioQueue) queuedBytes() int {
	var n int32
	_, _, errno := syscall.Syscall(syscall.SYS_IOCTL, uintptr(q.fd), syscall.TIOCINQ,
		uintptr(unsafe.Pointer(&n)))
	if errno != 0 || n < 0 {
		return len(q.chunk)
	}
	return int(n)
}

// handOver sends each complete record of pending+data and keeps the incomplete rest.
func (q *AudioQueue) handOver(data []byte) {
	if len(q.pending) > 0 {
		q.pending = append(q.pending, data...)
		data = q.pending
	}
	for len(data) >= AudioRecordHeader {
		id := int32(binary.LittleEndian.Uint32(data[0:]))
		samples := int32(binary.LittleEndian.Uint32(data[4:]))
		size := int32(binary.LittleEndian.Uint32(data[8:]))
		if size < 0 || size > maxAudioRecord {
			// Cannot happen with the host's writes; resynchronising is impossible, so drop it all.
			data = nil
			break
		}
		end := AudioRecordHeader + int(size)
		if len(data) < end {
			break
		}
		_ = q.send(id, data[AudioRecordHeader:end], samples)
		data = data[end:]
	}
	// The rest moves to the front of pending; its storage is reused.
	q.pending = append(q.pending[:0], data...)
}

// AppendAudioRecord appends one record as the host writes it.
func AppendAudioRecord(dst []byte, id int32, data []byte, samples int32) []byte {
	var header [AudioRecordHeader]byte
	binary.LittleEndian.PutUint32(header[0:], uint32(id))
	binary.LittleEndian.PutUint32(header[4:], uint32(samples))
	binary.LittleEndian.PutUint32(header[8:], uint32(len(data)))
	return append(append(dst, header[:]...), data...)
}
