package core

import (
	"encoding/binary"
	"errors"
	"os"
	"sync"
	"syscall"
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
		q.drainLocked()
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
// Serve should stop.
func (q *AudioQueue) drain() bool {
	q.mu.Lock()
	defer q.mu.Unlock()
	if q.closed {
		return true
	}
	return q.drainLocked()
}

func (q *AudioQueue) drainLocked() (finished bool) {
	for {
		n, err := syscall.Read(q.fd, q.chunk)
		if err == syscall.EINTR {
			continue
		}
		if err != nil {
			return err != syscall.EAGAIN
		}
		if n == 0 {
			return true // every write end is closed
		}
		q.handOver(q.chunk[:n])
	}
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
