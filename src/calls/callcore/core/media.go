package core

import (
	"encoding/binary"
	"errors"
	"io"
	"sync"

	"github.com/pion/rtp"
	"github.com/pion/rtp/codecs"
)

var errWriterClosed = errors.New("writer is closed")

// sink hands every written block to one host callback.
type sink struct {
	deliver func(data []byte)
	log     *logContext
}

func (s *sink) Write(p []byte) (int, error) {
	if s.deliver == nil {
		s.log.Error("no callback")
		return len(p), nil
	}
	s.deliver(p)
	return len(p), nil
}

// oggCRCTables[0] is the byte-wise table of the Ogg checksum (polynomial 0x04C11DB7, no
// reflection); table k advances a byte through k further zero bytes, so that eight bytes are
// folded per step. The result is the byte-wise one.
var oggCRCTables = func() (t [8][256]uint32) {
	for i := range t[0] {
		r := uint32(i) << 24
		for j := 0; j < 8; j++ {
			if r&0x80000000 != 0 {
				r = r<<1 ^ 0x04C11DB7
			} else {
				r <<= 1
			}
		}
		t[0][i] = r
	}
	for i := range t[0] {
		for k := 1; k < 8; k++ {
			prev := t[k-1][i]
			t[k][i] = prev<<8 ^ t[0][byte(prev>>24)]
		}
	}
	return
}()

func oggCRC(page []byte) uint32 {
	var crc uint32
	t := &oggCRCTables
	for len(page) >= 8 {
		hi := crc ^ binary.BigEndian.Uint32(page)
		lo := binary.BigEndian.Uint32(page[4:])
		crc = t[7][byte(hi>>24)] ^ t[6][byte(hi>>16)] ^ t[5][byte(hi>>8)] ^ t[4][byte(hi)] ^
			t[3][byte(lo>>24)] ^ t[2][byte(lo>>16)] ^ t[1][byte(lo>>8)] ^ t[0][byte(lo)]
		page = page[8:]
	}
	for _, b := range page {
		crc = crc<<8 ^ t[0][byte(crc>>24)^b]
	}
	return crc
}

// OggWriter frames each received Opus packet as one Ogg page. Its forwarding worker writes
// while the ICE state handler may close it, hence the lock.
type OggWriter struct {
	mu         sync.Mutex
	out        io.Writer
	serial     uint32
	sequence   uint32
	granule    uint64
	previousTS uint32
	closed     bool
	// page is reused: the output takes a copy of what it keeps before Write returns.
	page []byte
}

// NewOggWriter writes the Opus identification and comment pages at once.
func NewOggWriter(out io.Writer, serial uint32) (*OggWriter, error) {
	w := &OggWriter{out: out, serial: serial, granule: 1, previousTS: 1}
	head := []byte("OpusHead\x01\x02\x00\x0f\x80\xbb\x00\x00\x00\x00\x00")
	if err := w.writePage(head, 2, 0); err != nil {
		return nil, err
	}
	tags := []byte("OpusTags\x05\x00\x00\x00pion\x00\x00\x00\x00\x00")
	if err := w.writePage(tags, 0, 0); err != nil {
		return nil, err
	}
	return w, nil
}

func (w *OggWriter) writePage(payload []byte, headerType byte, granule uint64) error {
	size := 28 + len(payload)
	if cap(w.page) < size {
		w.page = make([]byte, size, size+size/2)
	}
	page := w.page[:size]
	copy(page, "OggS")
	page[4] = 0
	page[5] = headerType
	binary.LittleEndian.PutUint64(page[6:], granule)
	binary.LittleEndian.PutUint32(page[14:], w.serial)
	binary.LittleEndian.PutUint32(page[18:], w.sequence)
	binary.LittleEndian.PutUint32(page[22:], 0)
	page[26] = 1
	page[27] = byte(len(payload))
	copy(page[28:], payload)
	binary.LittleEndian.PutUint32(page[22:], oggCRC(page))
	w.sequence++
	_, err := w.out.Write(page)
	return err
}

// WriteRTP writes one data page; an empty payload is an error and ends the stream's forwarding.
func (w *OggWriter) WriteRTP(p *rtp.Packet) error {
	if p == nil || len(p.Payload) == 0 {
		return errors.New("ogg: empty packet")
	}
	w.mu.Lock()
	defer w.mu.Unlock()
	if w.closed {
		return errWriterClosed
	}
	if w.previousTS != 0 {
		w.granule += uint64(p.Timestamp - w.previousTS)
	}
	w.previousTS = p.Timestamp
	return w.writePage(p.Payload, 0, w.granule)
}

func (w *OggWriter) Close() error {
	w.mu.Lock()
	defer w.mu.Unlock()
	w.closed = true
	return nil
}

// IVFWriter collects VP8 frames from their RTP packets into an IVF stream.
type IVFWriter struct {
	mu     sync.Mutex
	out    io.Writer
	frame  []byte // reused from frame to frame, like header
	header [12]byte
	index  uint64
	closed bool
}

func NewIVFWriter(out io.Writer) (*IVFWriter, error) {
	h := make([]byte, 32)
	copy(h, "DKIF")
	binary.LittleEndian.PutUint16(h[6:], 32)
	copy(h[8:], "VP80")
	binary.LittleEndian.PutUint16(h[12:], 640)
	binary.LittleEndian.PutUint16(h[14:], 480)
	binary.LittleEndian.PutUint32(h[16:], 30)
	binary.LittleEndian.PutUint32(h[20:], 1)
	binary.LittleEndian.PutUint32(h[24:], 900)
	if _, err := out.Write(h); err != nil {
		return nil, err
	}
	return &IVFWriter{out: out}, nil
}

func (w *IVFWriter) WriteRTP(p *rtp.Packet) error {
	if p == nil {
		return errors.New("ivf: no packet")
	}
	w.mu.Lock()
	defer w.mu.Unlock()
	if w.closed {
		return errWriterClosed
	}
	var vp8 codecs.VP8Packet
	data, err := vp8.Unmarshal(p.Payload)
	if err != nil {
		return err
	}
	w.frame = append(w.frame, data...)
	if !p.Marker || len(w.frame) == 0 {
		return nil
	}
	h := w.header[:]
	binary.LittleEndian.PutUint32(h, uint32(len(w.frame)))
	binary.LittleEndian.PutUint64(h[4:], w.index)
	frame := w.frame
	w.frame = w.frame[:0]
	w.index++
	if _, err := w.out.Write(h); err != nil {
		return err
	}
	_, err = w.out.Write(frame)
	return err
}

func (w *IVFWriter) Close() error {
	w.mu.Lock()
	defer w.mu.Unlock()
	w.closed = true
	return nil
}
