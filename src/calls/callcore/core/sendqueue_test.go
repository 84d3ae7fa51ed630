package core

import (
	"bytes"
	"fmt"
	"sync"
	"syscall"
	"testing"
	"time"
)

type sentPacket struct {
	id      int32
	data    []byte
	samples int32
}

// packetSink collects what the queue hands over, copying the bytes: the queue reuses its buffer.
type packetSink struct {
	mu     sync.Mutex
	got    []sentPacket
	signal chan struct{}
}

func newPacketSink() *packetSink { return &packetSink{signal: make(chan struct{}, 1)} }

func (s *packetSink) send(id int32, data []byte, samples int32) error {
	s.mu.Lock()
	s.got = append(s.got, sentPacket{id, append([]byte(nil), data...), samples})
	s.mu.Unlock()
	select {
	case s.signal <- struct{}{}:
	default:
	}
	return nil
}

func (s *packetSink) waitFor(t *testing.T, n int) []sentPacket {
	t.Helper()
	deadline := time.After(20 * time.Second)
	for {
		s.mu.Lock()
		got := append([]sentPacket(nil), s.got...)
		s.mu.Unlock()
		if len(got) >= n {
			return got
		}
		select {
		case <-s.signal:
		case <-deadline:
			t.Fatalf("%d of %d packets handed over", len(got), n)
		}
	}
}

// servedQueue starts a queue on a fresh pipe and returns it with the write end.
func servedQueue(t *testing.T, send func(int32, []byte, int32) error) (*AudioQueue, int, chan struct{}) {
	t.Helper()
	var fds [2]int
	if err := syscall.Pipe2(fds[:], syscall.O_CLOEXEC); err != nil {
		t.Fatal(err)
	}
	q, err := NewAudioQueue(fds[0], send)
	if err != nil {
		t.Fatal(err)
	}
	served := make(chan struct{})
	go func() { q.Serve(); close(served) }()
	return q, fds[1], served
}

func writeAll(t *testing.T, fd int, b []byte) {
	t.Helper()
	for len(b) > 0 {
		n, err := syscall.Write(fd, b)
		if err != nil {
			t.Fatal(err)
		}
		b = b[n:]
	}
}

func TestAudioQueueReassemblesRecords(t *testing.T) {
	packets := []sentPacket{
		{1, bytes.Repeat([]byte{0xa5}, 1276), 960},
		{2, []byte{}, 480},
		{-7, []byte("short"), 960},
		{1, bytes.Repeat([]byte{0x11, 0x22, 0x33}, 40), 1920},
	}
	var stream []byte
	for _, p := range packets {
		stream = AppendAudioRecord(stream, p.id, p.data, p.samples)
	}
	// Each row cuts the stream into the writes the reader may see.
	cases := []struct {
		name string
		cuts []int
	}{
		{"all in one read", nil},
		{"inside a header", []int{5, 1288 + 3}},
		{"inside a payload", []int{100, 700, 1300 + 12 + 2}},
		{"at record ends", []int{1288, 1300, 1317}},
		{"byte by byte across a record end", func() []int {
			var c []int
			for i := 1; i < 20; i++ {
				c = append(c, i)
			}
			for i := 1280; i < 1310; i++ {
				c = append(c, i)
			}
			return c
		}()},
	}
	for _, tc := range cases {
		t.Run(tc.name, func(t *testing.T) {
			sink := newPacketSink()
			q, w, served := servedQueue(t, sink.send)
			from := 0
			for _, cut := range append(tc.cuts, len(stream)) {
				writeAll(t, w, stream[from:cut])
				from = cut
				// Let the reader see this piece alone before the next arrives.
				time.Sleep(50 * time.Microsecond)
			}
			got := sink.waitFor(t, len(packets))
			if len(got) != len(packets) {
				t.Fatalf("%d packets, want %d", len(got), len(packets))
			}
			for i := range packets {
				if got[i].id != packets[i].id || got[i].samples != packets[i].samples || !bytes.Equal(got[i].data, packets[i].data) {
					t.Errorf("packet %d: id %d samples %d %d bytes", i, got[i].id, got[i].samples, len(got[i].data))
				}
			}
			syscall.Close(w)
			<-served // the closed write end ends Serve
			q.Close()
		})
	}
}

// A packet sent directly goes out after everything the host queued before it.
func TestAudioQueueDirectSendKeepsOrder(t *testing.T) {
	sink := newPacketSink()
	q, w, _ := servedQueue(t, sink.send)
	defer syscall.Close(w)
	defer q.Close()
	const rounds = 300
	for i := 0; i < rounds; i++ {
		payload := []byte(fmt.Sprint(i))
		if i%3 == 2 {
			if err := q.SendNow(1, payload, 960); err != nil {
				t.Fatal(err)
			}
			continue
		}
		writeAll(t, w, AppendAudioRecord(nil, 1, payload, 960))
	}
	got := sink.waitFor(t, rounds)
	for i, p := range got {
		if string(p.data) != fmt.Sprint(i) {
			t.Fatalf("packet %d carries %q", i, p.data)
		}
	}
}

// Records for an unknown connection log what a direct call logs.
func TestAudioQueueUnknownConnection(t *testing.T) {
	r := newRecorder()
	lib := New(r.callbacks(true), true)
	q, w, _ := servedQueue(t, lib.SendAudioPacket)
	defer syscall.Close(w)
	defer q.Close()
	if err := lib.SendAudioPacket(42, []byte{1}, 960); err == nil {
		t.Fatal("no error for an unknown connection")
	}
	writeAll(t, w, AppendAudioRecord(nil, 42, []byte{1}, 960))
	if err := q.SendNow(43, []byte{1}, 960); err == nil || err.Error() != "no connectionWithLogger!!!!43" {
		t.Fatalf("direct send: %v", err)
	}
	// Each call logs the same lines; the queued one's come between the two direct ones'.
	logs := r.of("log", -1)
	if len(logs)%3 != 0 || len(logs) == 0 {
		t.Fatalf("%d lines: %q", len(logs), logs)
	}
	per := len(logs) / 3
	for i := 0; i < per; i++ {
		direct, queued, last := logs[i].data, logs[per+i].data, logs[2*per+i].data
		if !bytes.Equal(direct, queued) || !bytes.Equal(bytes.ReplaceAll(direct, []byte("42"), []byte("43")), last) {
			t.Errorf("direct %q, queued %q, then %q", direct, queued, last)
		}
	}
}

// Close while writers and direct sends run: Serve stops, nothing races, nobody hangs.
func TestAudioQueueCloseRacingWrites(t *testing.T) {
	for round := 0; round < 20; round++ {
		sink := newPacketSink()
		q, w, served := servedQueue(t, sink.send)
		syscall.SetNonblock(w, true)
		var wg sync.WaitGroup
		stop := make(chan struct{})
		for g := 0; g < 3; g++ {
			wg.Add(1)
			go func(g int) {
				defer wg.Done()
				record := AppendAudioRecord(nil, int32(g), make([]byte, 200), 960)
				for {
					select {
					case <-stop:
						return
					default:
					}
					if g == 0 {
						_ = q.SendNow(0, record, 960)
					} else {
						_, _ = syscall.Write(w, record)
					}
				}
			}(g)
		}
		time.Sleep(time.Millisecond)
		if err := q.Close(); err != nil {
			t.Fatal(err)
		}
		<-served
		close(stop)
		wg.Wait()
		syscall.Close(w)
	}
}
