package core

import (
	"bytes"
	"encoding/binary"
	"encoding/hex"
	"io"
	"sync"
	"testing"

	"github.com/pion/interceptor"
	"github.com/pion/rtp"
	"github.com/pion/webrtc/v3"
)

type pages struct {
	mu  sync.Mutex
	got [][]byte
}

func (p *pages) Write(b []byte) (int, error) {
	p.mu.Lock()
	defer p.mu.Unlock()
	p.got = append(p.got, append([]byte(nil), b...))
	return len(b), nil
}

func (p *pages) all() [][]byte {
	p.mu.Lock()
	defer p.mu.Unlock()
	return append([][]byte(nil), p.got...)
}

// bitwiseOggCRC is RFC 3533's checksum computed one bit at a time, independent of the table.
func bitwiseOggCRC(page []byte) uint32 {
	var crc uint32
	for _, b := range page {
		crc ^= uint32(b) << 24
		for i := 0; i < 8; i++ {
			if crc&0x80000000 != 0 {
				crc = crc<<1 ^ 0x04C11DB7
			} else {
				crc <<= 1
			}
		}
	}
	return crc
}

func checkCRC(t *testing.T, page []byte) {
	t.Helper()
	c := append([]byte(nil), page...)
	binary.LittleEndian.PutUint32(c[22:], 0)
	if got, want := binary.LittleEndian.Uint32(page[22:]), bitwiseOggCRC(c); got != want {
		t.Fatalf("CRC %08x, want %08x", got, want)
	}
}

func mustHex(s string) []byte {
	b, err := hex.DecodeString(s)
	if err != nil {
		panic(err)
	}
	return b
}

func TestOggHeaderPages(t *testing.T) {
	var out pages
	if _, err := NewOggWriter(&out, 0x01020304); err != nil {
		t.Fatal(err)
	}
	got := out.all()
	// RFC 7845 identification and comment headers, each under a 28-byte page header.
	want := []string{
		"4f676753000200000000000000000403020100000000000000000113" +
			"4f707573486561640102000f80bb0000000000",
		"4f676753000000000000000000000403020101000000000000000115" +
			"4f707573546167730500000070696f6e0000000000",
	}
	if len(got) != 2 || len(got[0]) != 47 || len(got[1]) != 49 {
		t.Fatalf("header pages %d: % x", len(got), got)
	}
	for i, page := range got {
		w := mustHex(want[i])
		copy(w[22:26], page[22:26])
		if !bytes.Equal(page, w) {
			t.Errorf("page %d\n got % x\nwant % x", i, page, w)
		}
		checkCRC(t, page)
	}
}

func TestOggDataPageEqualsLibogg(t *testing.T) {
	// libogg 1.3.5, ogg_stream_flush of a 100-byte packet (byte i = 7i+3) as the sixth page of
	// stream 0x12345678 with granule 0x1122334455.
	const header = "4f676753000055443322110000007856341205000000eb53c84c0164"
	var out pages
	w, err := NewOggWriter(&out, 0x12345678)
	if err != nil {
		t.Fatal(err)
	}
	w.sequence, w.granule, w.previousTS = 5, 0x1122334455-960, 1000
	payload := make([]byte, 100)
	for i := range payload {
		payload[i] = byte(i*7 + 3)
	}
	if err := w.WriteRTP(&rtp.Packet{Header: rtp.Header{Timestamp: 1960}, Payload: payload}); err != nil {
		t.Fatal(err)
	}
	page := out.all()[2]
	if want := append(mustHex(header), payload...); !bytes.Equal(page, want) {
		t.Fatalf("\n got % x\nwant % x", page, want)
	}
}

func TestOggLargePayloads(t *testing.T) {
	cases := []struct {
		size    int
		lacing  byte
		pageLen int
	}{{254, 254, 282}, {255, 255, 283}, {300, 44, 328}, {1276, 252, 1304}}
	for _, c := range cases {
		var out pages
		w, _ := NewOggWriter(&out, 7)
		payload := bytes.Repeat([]byte{0xA5}, c.size)
		if err := w.WriteRTP(&rtp.Packet{Header: rtp.Header{Timestamp: 961}, Payload: payload}); err != nil {
			t.Fatal(err)
		}
		page := out.all()[2]
		if page[26] != 1 || page[27] != c.lacing || len(page) != c.pageLen || !bytes.Equal(page[28:], payload) {
			t.Errorf("%d bytes: segments %d lacing %d length %d", c.size, page[26], page[27], len(page))
		}
		checkCRC(t, page)
	}
	// The CRC libogg's ogg_page_checksum_set gives a 1276-byte payload (byte i = 13i+1) under
	// an otherwise zero 28-byte header with one lacing value of 252.
	page := make([]byte, 28+1276)
	copy(page, "OggS")
	page[26], page[27] = 1, 252
	for i := 0; i < 1276; i++ {
		page[28+i] = byte(i*13 + 1)
	}
	if got := oggCRC(page); got != binary.LittleEndian.Uint32(mustHex("893e3879")) {
		t.Errorf("CRC %08x", got)
	}
}

func TestOggSequenceAndGranule(t *testing.T) {
	var out pages
	w, _ := NewOggWriter(&out, 9)
	// Timestamps as a sender starting just below the 32-bit wrap would stamp them.
	var stamps []uint32
	for i := uint32(0); i < 6; i++ {
		stamps = append(stamps, 0xFFFFF000+i*960)
	}
	for _, ts := range stamps {
		if err := w.WriteRTP(&rtp.Packet{Header: rtp.Header{Timestamp: ts}, Payload: []byte{1, 2, 3}}); err != nil {
			t.Fatal(err)
		}
	}
	got := out.all()
	var last uint64
	for i, page := range got[2:] {
		seq := binary.LittleEndian.Uint32(page[18:])
		granule := binary.LittleEndian.Uint64(page[6:])
		if page[5] != 0 || seq != uint32(i+2) {
			t.Errorf("page %d: type %d sequence %d", i, page[5], seq)
		}
		// The first step counts from the writer's start value 1.
		if i == 0 && granule != 1+uint64(stamps[0]-1) {
			t.Errorf("first granule %d", granule)
		}
		if i > 0 && granule != last+960 {
			t.Errorf("page %d: granule %d after %d", i, granule, last)
		}
		last = granule
	}
	if last <= 1<<32 {
		t.Errorf("granule %d has not passed 2^32", last)
	}
}

func TestOggRefusesEmptyAndClosed(t *testing.T) {
	var out pages
	w, _ := NewOggWriter(&out, 9)
	if w.WriteRTP(&rtp.Packet{}) == nil {
		t.Error("empty payload accepted")
	}
	w.Close()
	if w.WriteRTP(&rtp.Packet{Payload: []byte{1}}) == nil {
		t.Error("write after close accepted")
	}
	if len(out.all()) != 2 {
		t.Error("pages written after close")
	}
}

// Close comes from the ICE state handler while the forwarding worker writes.
func TestOggCloseRacingWrites(t *testing.T) {
	var out pages
	w, _ := NewOggWriter(&out, 9)
	var wg sync.WaitGroup
	closed := make(chan struct{})
	var afterClose int
	var mu sync.Mutex
	for g := 0; g < 4; g++ {
		wg.Add(1)
		go func() {
			defer wg.Done()
			for i := 0; i < 500; i++ {
				// Only a write begun after Close returned must fail: one under way may finish.
				begunAfterClose := false
				select {
				case <-closed:
					begunAfterClose = true
				default:
				}
				err := w.WriteRTP(&rtp.Packet{Header: rtp.Header{Timestamp: uint32(i * 960)}, Payload: []byte{byte(i)}})
				if begunAfterClose && err == nil {
					mu.Lock()
					afterClose++
					mu.Unlock()
				}
			}
		}()
	}
	w.Close()
	close(closed)
	wg.Wait()
	if afterClose != 0 {
		t.Errorf("%d writes succeeded after Close returned", afterClose)
	}
	for _, page := range out.all() {
		checkCRC(t, page)
	}
}

func TestIVFHeaderAndFrames(t *testing.T) {
	var out pages
	w, err := NewIVFWriter(&out)
	if err != nil {
		t.Fatal(err)
	}
	// "DKIF", version 0, length 32, "VP80", 640x480, 30/1, 900 frames, 4 zero bytes.
	header := mustHex("444b494600002000565038308002e0011e000000010000008403000000000000")
	// A frame in three packets: the first starts the partition (S bit), the third has the marker.
	parts := []*rtp.Packet{
		{Header: rtp.Header{}, Payload: []byte{0x10, 0xA1, 0xA2, 0xA3}},
		{Header: rtp.Header{}, Payload: []byte{0x00, 0xB1, 0xB2, 0xB3}},
		{Header: rtp.Header{Marker: true}, Payload: []byte{0x00, 0xC1, 0xC2, 0xC3}},
		{Header: rtp.Header{Marker: true}, Payload: []byte{0x10, 0xD1, 0xD2, 0xD3}},
	}
	for i, p := range parts {
		if err := w.WriteRTP(p); err != nil {
			t.Fatal(i, err)
		}
		if i == 1 && len(out.all()) != 1 {
			t.Fatal("a frame went out before its marker")
		}
	}
	want := [][]byte{header,
		mustHex("09000000" + "0000000000000000"), {0xA1, 0xA2, 0xA3, 0xB1, 0xB2, 0xB3, 0xC1, 0xC2, 0xC3},
		mustHex("03000000" + "0100000000000000"), {0xD1, 0xD2, 0xD3}}
	got := out.all()
	if len(got) != len(want) {
		t.Fatalf("%d writes: % x", len(got), got)
	}
	for i := range want {
		if !bytes.Equal(got[i], want[i]) {
			t.Errorf("write %d\n got % x\nwant % x", i, got[i], want[i])
		}
	}
}

// Received media stops only when ICE has failed or closed, not on a passing disconnection.
func TestWritersCloseOnlyOnFailedOrClosed(t *testing.T) {
	lib := New(Callbacks{}, true)
	for _, c := range []struct {
		state  webrtc.ICEConnectionState
		closed bool
	}{
		{webrtc.ICEConnectionStateChecking, false},
		{webrtc.ICEConnectionStateDisconnected, false},
		{webrtc.ICEConnectionStateFailed, true},
		{webrtc.ICEConnectionStateClosed, true},
	} {
		var out pages
		conn := &connectionResp{logger: lib.common}
		conn.ogg, _ = NewOggWriter(&out, 1)
		conn.ivf, _ = NewIVFWriter(&out)
		conn.onICEState(c.state)
		oggErr := conn.ogg.WriteRTP(&rtp.Packet{Payload: []byte{1}})
		ivfErr := conn.ivf.WriteRTP(&rtp.Packet{Payload: []byte{0x10, 1, 2, 3}})
		if (oggErr == errWriterClosed) != c.closed || (ivfErr == errWriterClosed) != c.closed {
			t.Errorf("%s: %v %v", c.state, oggErr, ivfErr)
		}
	}
}

// trackOf plays packets back through Read as a remote track would, then ends.
type trackOf struct{ packets [][]byte }

func (s *trackOf) Read(b []byte) (int, interceptor.Attributes, error) {
	if len(s.packets) == 0 {
		return 0, nil, io.EOF
	}
	n := copy(b, s.packets[0])
	s.packets = s.packets[1:]
	return n, nil, nil
}

// forwardTraffic reads every packet into the same buffer: what reaches the host must be what a
// fresh packet per read gives, also for a VP8 frame gathered over several packets and for
// packets with padding, CSRCs or an extension among plain ones.
func TestForwardTrafficMatchesFreshPackets(t *testing.T) {
	packet := func(h rtp.Header, payload []byte, padding byte) []byte {
		p := rtp.Packet{Header: h, Payload: payload, PaddingSize: padding}
		p.Padding = padding > 0
		b, err := p.Marshal()
		if err != nil {
			t.Fatal(err)
		}
		return b
	}
	ext := rtp.Header{Extension: true, ExtensionProfile: 0xBEDE}
	if err := ext.SetExtension(1, []byte{0xAA, 0xBB}); err != nil {
		t.Fatal(err)
	}
	ext.Timestamp = 2920
	opus := [][]byte{
		packet(rtp.Header{Timestamp: 1000}, bytes.Repeat([]byte{0x11}, 300), 0),
		packet(rtp.Header{Timestamp: 1960, CSRC: []uint32{7, 8}}, []byte{0x22, 0x23}, 0),
		packet(ext, bytes.Repeat([]byte{0x33}, 40), 0),
		packet(rtp.Header{Timestamp: 3880}, bytes.Repeat([]byte{0x44}, 20), 4),
		packet(rtp.Header{Timestamp: 4840}, bytes.Repeat([]byte{0x55}, 1200), 0),
	}
	vp8 := [][]byte{
		packet(rtp.Header{}, []byte{0x10, 0xA1, 0xA2, 0xA3, 0xA4}, 0),
		packet(rtp.Header{}, []byte{0x00, 0xB1, 0xB2, 0xB3}, 0),
		packet(rtp.Header{Marker: true}, []byte{0x00, 0xC1, 0xC2, 0xC3}, 3),
		packet(rtp.Header{Marker: true}, []byte{0x10, 0xD1, 0xD2, 0xD3}, 0),
	}
	cases := []struct {
		name    string
		packets [][]byte
		writer  func(out *pages) rtpWriter
	}{
		{"opus", opus, func(out *pages) rtpWriter { w, _ := NewOggWriter(out, 5); return w }},
		{"vp8", vp8, func(out *pages) rtpWriter { w, _ := NewIVFWriter(out); return w }},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			var want, got pages
			fresh := c.writer(&want)
			for _, b := range c.packets {
				var p rtp.Packet
				if err := p.Unmarshal(append([]byte(nil), b...)); err != nil {
					t.Fatal(err)
				}
				if err := fresh.WriteRTP(&p); err != nil {
					t.Fatal(err)
				}
			}
			w := c.writer(&got)
			forwardTraffic(w, &trackOf{packets: c.packets})
			if g, x := got.all(), want.all(); len(g) != len(x) {
				t.Fatalf("%d writes, want %d", len(g), len(x))
			} else {
				for i := range x {
					if !bytes.Equal(g[i], x[i]) {
						t.Errorf("write %d\n got % x\nwant % x", i, g[i], x[i])
					}
				}
			}
			if err := w.WriteRTP(&rtp.Packet{Payload: []byte{0x10, 1}}); err != errWriterClosed {
				t.Errorf("writer still open after the track ended: %v", err)
			}
		})
	}
}
