package core

import (
	"fmt"
	"math/rand"
	"net"
	"strings"
	"sync"
	"time"

	"github.com/pion/ice/v2"
	"github.com/pion/interceptor"
	"github.com/pion/rtcp"
	"github.com/pion/rtp"
	"github.com/pion/webrtc/v3"
)

var (
	randMu sync.Mutex
	random = rand.New(rand.NewSource(time.Now().UnixNano()))
)

func randomUint32() uint32 {
	randMu.Lock()
	defer randMu.Unlock()
	return random.Uint32()
}

// ICE timings. A connection that has been connected never fails and sends no keep-alives: a
// network gap of any length ends at most in "disconnected", and the connection comes back once
// packets flow again. The engine fails a connection that is still checking after disconnected
// plus failed time-out (both 0 would fail it at its first check), so with failed switched off
// the disconnected time-out is also the minute the agent has to find a working pair.
const (
	iceDisconnectedTimeout = 60 * time.Second
	iceFailedTimeout       = 0
	iceKeepaliveInterval   = 0
)

// newConnection makes a connection's writers, which hand their header pages to the host at
// once: on the calling thread, before anything of the engine exists.
func (l *Library) newConnection(ctx *logContext, cfg webrtc.Configuration) (*connectionResp, error) {
	ctx.Infof("current config is %s", configForLog(cfg))
	c := &connectionResp{logger: ctx, cb: &l.cb, done: make(chan struct{})}
	var err error
	audio := &sink{log: ctx}
	if l.cb.AudioStream != nil {
		audio.deliver = func(p []byte) { l.cb.AudioStream(ctx.facadeID, p) }
	}
	if c.ogg, err = NewOggWriter(audio, randomUint32()); err != nil {
		return nil, err
	}
	video := &sink{log: ctx}
	if l.cb.VideoStream != nil {
		video.deliver = func(p []byte) { l.cb.VideoStream(ctx.facadeID, p) }
	}
	if c.ivf, err = NewIVFWriter(video); err != nil {
		return nil, err
	}
	return c, nil
}

// setCallback builds the connection's peer connection and its local audio track.
func (l *Library) setCallback(c *connectionResp, cfg webrtc.Configuration) error {
	ctx := c.logger
	var err error
	m := &webrtc.MediaEngine{}
	if err := m.RegisterCodec(webrtc.RTPCodecParameters{
		RTPCodecCapability: webrtc.RTPCodecCapability{MimeType: webrtc.MimeTypeOpus, ClockRate: 48000, Channels: 2,
			SDPFmtpLine: "minptime=10;useinbandfec=1"},
		PayloadType: 111,
	}, webrtc.RTPCodecTypeAudio); err != nil {
		return err
	}
	if err := m.RegisterCodec(webrtc.RTPCodecParameters{
		RTPCodecCapability: webrtc.RTPCodecCapability{MimeType: webrtc.MimeTypeVP8, ClockRate: 90000},
		PayloadType:        96,
	}, webrtc.RTPCodecTypeVideo); err != nil {
		return err
	}
	s := webrtc.SettingEngine{LoggerFactory: ctx}
	s.SetICETimeouts(iceDisconnectedTimeout, iceFailedTimeout, iceKeepaliveInterval)
	if l.loopbackOnly {
		s.SetNetworkTypes([]webrtc.NetworkType{webrtc.NetworkTypeUDP4})
		s.SetIncludeLoopbackCandidate(true)
		s.SetInterfaceFilter(func(n string) bool { return n == "lo" })
		s.SetIPFilter(func(ip net.IP) bool { return ip.IsLoopback() })
		s.SetICEMulticastDNSMode(ice.MulticastDNSModeDisabled)
	}
	if l.configureEngine != nil {
		l.configureEngine(&s)
	}
	api := webrtc.NewAPI(webrtc.WithMediaEngine(m), webrtc.WithSettingEngine(s))
	if c.pc, err = api.NewPeerConnection(cfg); err != nil {
		return err
	}
	ok := false
	defer func() {
		if !ok {
			_ = c.pc.Close()
		}
	}()
	c.pc.OnTrack(c.onTrack)
	c.pc.OnICEConnectionStateChange(c.onICEState)
	label := fmt.Sprintf("pion-%d", randomUint32())
	if c.audioTrack, err = webrtc.NewTrackLocalStaticSample(webrtc.RTPCodecCapability{
		MimeType: webrtc.MimeTypeOpus, ClockRate: 48000, Channels: 2, SDPFmtpLine: "minptime=10;useinbandfec=1",
	}, "audio", label); err != nil {
		return err
	}
	sender, err := c.pc.AddTrack(c.audioTrack)
	if err != nil {
		return err
	}
	go func() {
		// Incoming RTCP has to be read for the sender to keep going.
		buf := make([]byte, 1500)
		for {
			if _, _, err := sender.Read(buf); err != nil {
				return
			}
		}
	}()
	c.pc.OnICECandidate(c.onCandidate)
	c.pc.OnConnectionStateChange(func(state webrtc.PeerConnectionState) {
		if l.cb.StateChanged != nil {
			l.cb.StateChanged(ctx.facadeID, int32(state))
		}
	})
	ok = true
	return nil
}

func (c *connectionResp) onICEState(state webrtc.ICEConnectionState) {
	c.logger.Infof("Connection State has changed %s \n", state.String())
	// A connection that recovers from "disconnected" keeps delivering.
	if state == webrtc.ICEConnectionStateFailed || state == webrtc.ICEConnectionStateClosed {
		_ = c.ogg.Close()
		_ = c.ivf.Close()
	}
}

type rtpWriter interface {
	WriteRTP(*rtp.Packet) error
	Close() error
}

func (c *connectionResp) onTrack(track *webrtc.TrackRemote, _ *webrtc.RTPReceiver) {
	go c.pictureLoss(track)
	mime := track.Codec().MimeType
	switch {
	case strings.EqualFold(mime, webrtc.MimeTypeVP8):
		c.logger.Debugf("incoming VP8 track ID=%s Label=%s PayloadType=%d", track.ID(), track.StreamID(), track.PayloadType())
		forwardTraffic(c.ivf, track)
	case strings.EqualFold(mime, webrtc.MimeTypeOpus):
		c.logger.Debugf("incoming Opus track ID=%s Label=%s PayloadType=%d", track.ID(), track.StreamID(), track.PayloadType())
		forwardTraffic(c.ogg, track)
	}
}

// receiveMTU is the engine's default read size, which its ReadRTP would use.
const receiveMTU = 1460

// rtpSource is what forwardTraffic reads: a remote track.
type rtpSource interface {
	Read(b []byte) (int, interceptor.Attributes, error)
}

// forwardTraffic reads every packet into one buffer and one packet record: the writers are
// done with a packet (they copy what they keep) before the next is read.
func forwardTraffic(w rtpWriter, track rtpSource) {
	defer w.Close()
	buf := make([]byte, receiveMTU)
	var p rtp.Packet
	for {
		n, _, err := track.Read(buf)
		if err != nil {
			return
		}
		// As a fresh record would be: no field of the previous packet survives.
		p = rtp.Packet{Header: rtp.Header{CSRC: p.CSRC[:0], Extensions: p.Extensions[:0]}}
		if err := p.Unmarshal(buf[:n]); err != nil {
			return
		}
		if err := w.WriteRTP(&p); err != nil {
			return
		}
	}
}

func (c *connectionResp) pictureLoss(track *webrtc.TrackRemote) {
	t := time.NewTicker(3 * time.Second)
	defer t.Stop()
	for {
		select {
		case <-c.done:
			return
		case <-t.C:
		}
		if err := c.pc.WriteRTCP([]rtcp.Packet{&rtcp.PictureLossIndication{MediaSSRC: uint32(track.SSRC())}}); err != nil {
			c.logger.Error(err.Error())
		}
		if c.pc.ConnectionState() == webrtc.PeerConnectionStateClosed {
			return
		}
	}
}
