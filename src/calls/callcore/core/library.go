// Package core owns every peer connection of the process: the logic behind the exported C
// functions, with the host's callbacks as Go functions so that it runs under the race detector.
package core

import (
	"encoding/json"
	"errors"
	"fmt"
	"os"
	"sync"
	"sync/atomic"
	"time"

	"github.com/pion/webrtc/v3"
	"github.com/pion/webrtc/v3/pkg/media"
)

// Callbacks reach the host. Data handed over is the callee's to copy; it is not kept. Log is
// called under the log lock, never twice at once, with a text that has room for one more byte
// and is reused once the call returns.
type Callbacks struct {
	AnswerSdp    func(facadeID int32, text []byte)
	IceCandidate func(facadeID int32, text []byte)
	AudioStream  func(facadeID int32, data []byte)
	VideoStream  func(facadeID int32, data []byte)
	StateChanged func(facadeID int32, state int32)
	Log          func(facadeID int32, text []byte)
}

type connWithLogger struct {
	con    *connectionResp
	logger *logContext
}

// Library is the registry of peer connections and the log. One per process in the C build;
// tests make their own.
type Library struct {
	cb           Callbacks
	loopbackOnly bool
	lastID       int32
	// Test seam: applied to every new connection's engine settings after ours.
	configureEngine func(*webrtc.SettingEngine)

	mu          sync.Mutex
	connections map[int32]*connWithLogger

	// The log: logMu guards the path and the queued lines (and orders the host's OnLog
	// calls); fileMu, taken before logMu, the open file and every write to it.
	logMu         sync.Mutex
	logFile       string
	logGeneration uint64 // counts SetLogPath calls
	logPending    []byte
	logSpare      []byte
	logText       []byte // the host's copy of the line being handed over, reused
	logFlushing   bool   // a flush of the queued lines is scheduled
	logWriting    bool   // taken lines are being written

	fileMu               sync.Mutex
	logOut               *os.File
	logOutGeneration     uint64
	logStartedGeneration uint64 // the generation whose file has been emptied

	common *logContext
}

// New makes an empty library. loopbackOnly keeps every candidate on 127.0.0.1 over UDP4
// without mDNS (tests and benchmarks).
func New(cb Callbacks, loopbackOnly bool) *Library {
	l := &Library{cb: cb, loopbackOnly: loopbackOnly, connections: map[int32]*connWithLogger{}}
	l.common = &logContext{lib: l, facadeID: -1, connectionID: -1}
	return l
}

func unknownConnection(id int32) error {
	return fmt.Errorf("no connectionWithLogger!!!!%d", id)
}

func (l *Library) getConnection(id int32) *connWithLogger {
	l.mu.Lock()
	c := l.connections[id]
	l.mu.Unlock()
	if c == nil {
		l.common.Errorf("element %d not found", id)
	}
	return c
}

func (l *Library) lookUp(id int32) (*connWithLogger, error) {
	c := l.getConnection(id)
	if c == nil {
		err := unknownConnection(id)
		l.common.Error(err.Error())
		return nil, err
	}
	return c, nil
}

func (l *Library) addConnection(kind string, resp *connectionResp, logger *logContext, id int32) int32 {
	l.mu.Lock()
	defer l.mu.Unlock()
	logger.Infof("%sadding connection number %d", kind, id)
	l.connections[id] = &connWithLogger{con: resp, logger: logger}
	return id
}

// guard turns a panic anywhere below an export into an error text: nothing may unwind into C.
func guard(log *logContext, err *error) {
	if r := recover(); r != nil {
		*err = fmt.Errorf("internal error: %v", r)
		log.Error((*err).Error())
	}
}

// onGoThread runs f on a goroutine of Go's own and waits for it. The goroutine of an exported
// call entered from a host thread is locked to that thread, and each time it blocks (setting up
// a peer connection blocks dozens of times) waking it takes two hand-overs between threads; on
// an idle machine those cost more than the work. Here the host's thread blocks once.
func onGoThread(f func()) {
	done := make(chan struct{})
	go func() {
		defer close(done)
		f()
	}()
	<-done
}

// Offer makes a connection and its offer. The offer reaches AnswerSdp before Offer returns,
// and before any of its candidates; it and the streams' header pages reach the host on the
// calling thread.
func (l *Library) Offer(facadeID int32, config []byte) (id int32, failed bool) {
	defer l.syncLog()
	id = atomic.AddInt32(&l.lastID, 1)
	ctx := &logContext{lib: l, facadeID: facadeID, connectionID: id}
	var err error
	func() {
		defer guard(ctx, &err)
		var cfg webrtc.Configuration
		if cfg, err = parseConfig(config); err != nil {
			ctx.Error(err.Error())
			return
		}
		ctx.Info("Offer called")
		var c *connectionResp
		if c, err = l.newConnection(ctx, cfg); err != nil {
			ctx.Error(err.Error())
			return
		}
		c.isOffer = true
		var text []byte
		onGoThread(func() {
			defer l.syncLog()
			defer guard(ctx, &err)
			if err = l.setCallback(c, cfg); err != nil {
				ctx.Error(err.Error())
				return
			}
			if text, err = c.describe(func() (webrtc.SessionDescription, error) { return c.pc.CreateOffer(nil) }); err != nil {
				ctx.Error(err.Error())
				c.discard()
			}
		})
		if err != nil {
			return
		}
		c.publish(text)
		l.addConnection("offer ", c, ctx, id)
	}()
	if err != nil {
		return 0, true
	}
	return id, false
}

// Answer makes a connection for a remote offer and answers it, like Offer.
func (l *Library) Answer(facadeID int32, config, offer []byte) (id int32, failed bool) {
	defer l.syncLog()
	offerText := string(offer)
	id = atomic.AddInt32(&l.lastID, 1)
	ctx := &logContext{lib: l, facadeID: facadeID, connectionID: id}
	var cfg webrtc.Configuration
	var err error
	func() {
		defer guard(ctx, &err)
		if cfg, err = parseConfig(config); err != nil {
			ctx.Error(err.Error())
		}
	}()
	if err != nil {
		return 0, true
	}
	func() {
		defer guard(ctx, &err)
		ctx.Info("received answer: " + offerText)
		ctx.Info("Answer called")
		if offerText == "" {
			err = errors.New("empty offer")
			return
		}
		var c *connectionResp
		if c, err = l.newConnection(ctx, cfg); err != nil {
			return
		}
		var text []byte
		onGoThread(func() {
			defer l.syncLog()
			defer guard(ctx, &err)
			if err = l.setCallback(c, cfg); err != nil {
				return
			}
			text, err = c.describe(func() (webrtc.SessionDescription, error) {
				var remote webrtc.SessionDescription
				if err := json.Unmarshal(offer, &remote); err != nil {
					fmt.Fprintln(os.Stderr, 1)
					return remote, err
				}
				if err := c.pc.SetRemoteDescription(remote); err != nil {
					fmt.Fprintln(os.Stderr, 2)
					return remote, err
				}
				answer, err := c.pc.CreateAnswer(nil)
				if err != nil {
					fmt.Fprintln(os.Stderr, 3)
				}
				return answer, err
			})
			if err != nil {
				c.discard()
			}
		})
		if err != nil {
			return
		}
		c.publish(text)
		l.addConnection("answer ", c, ctx, id)
	}()
	if err != nil {
		ctx.Error(err.Error() + " offer:" + offerText)
		return id, true
	}
	return id, false
}

func (l *Library) SetAnswerSDP(id int32, answer []byte) (err error) {
	defer l.syncLog()
	c, err := l.lookUp(id)
	if err != nil {
		return err
	}
	onGoThread(func() {
		defer guard(c.logger, &err)
		c.logger.Info("received answer: " + string(answer))
		if err = c.con.SetAnswerSDP(answer); err != nil {
			c.logger.Error(err.Error())
		}
	})
	return err
}

func (l *Library) AddIceCandidate(id int32, candidate []byte) (err error) {
	defer l.syncLog()
	c, err := l.lookUp(id)
	if err != nil {
		return err
	}
	onGoThread(func() {
		defer guard(c.logger, &err)
		c.logger.Infof("got ice candidate %s", candidate)
		if err = c.con.AddIceCandidate(candidate); err != nil {
			c.logger.Error(err.Error())
		}
	})
	return err
}

// SendAudioPacket sends data as one sample. The caller may reuse data once it returns: the
// engine's packetizer copies it into the packet, which goes out before WriteSample returns.
func (l *Library) SendAudioPacket(id int32, data []byte, samples int32) (err error) {
	defer l.syncLog()
	c, err := l.lookUp(id)
	if err != nil {
		return err
	}
	defer guard(c.logger, &err)
	if err = c.con.SendAudioPacket(data, samples); err != nil {
		c.logger.Error(err.Error())
	}
	return err
}

func (l *Library) SendVideoPacket(id int32, data []byte, samples int32) error {
	defer l.syncLog()
	if _, err := l.lookUp(id); err != nil {
		return err
	}
	return errors.New("no output video track configured")
}

func (l *Library) DeleteConnection(id int32) {
	defer l.syncLog() // after the registry is unlocked
	onGoThread(func() {
		l.mu.Lock()
		defer l.mu.Unlock()
		l.common.Errorf("deleting connection number %d", id)
		if c := l.connections[id]; c != nil {
			c.con.Stop()
			delete(l.connections, id)
		}
	})
}

// connectionResp is one live peer connection.
type connectionResp struct {
	pc         *webrtc.PeerConnection
	audioTrack *webrtc.TrackLocalStaticSample
	isOffer    bool
	logger     *logContext
	cb         *Callbacks

	ogg  *OggWriter
	ivf  *IVFWriter
	done chan struct{}
	stop sync.Once

	// Gathered candidates wait until the description that carries them has gone to the host.
	candidateMu sync.Mutex
	described   bool
	held        [][]byte
}

// describe sets the local description made by make, waits for gathering to end and returns
// the description as the host gets it.
func (c *connectionResp) describe(make func() (webrtc.SessionDescription, error)) ([]byte, error) {
	sd, err := make()
	if err != nil {
		return nil, err
	}
	gathered := webrtc.GatheringCompletePromise(c.pc)
	if err := c.pc.SetLocalDescription(sd); err != nil {
		if !c.isOffer {
			fmt.Fprintln(os.Stderr, 4)
		}
		return nil, err
	}
	<-gathered
	return marshalDescription(c.pc.LocalDescription())
}

// publish hands the description to the host and then releases the candidates held meanwhile.
func (c *connectionResp) publish(text []byte) {
	if c.cb.AnswerSdp != nil {
		c.cb.AnswerSdp(c.logger.facadeID, text)
	}
	c.candidateMu.Lock()
	c.described = true
	held := c.held
	c.held = nil
	c.candidateMu.Unlock()
	if len(held) > 0 {
		go func() {
			for _, cand := range held {
				c.candidateMu.Lock()
				c.deliverCandidate(cand)
				c.candidateMu.Unlock()
			}
		}()
	}
}

func (c *connectionResp) onCandidate(cand *webrtc.ICECandidate) {
	if cand == nil {
		return
	}
	text, _ := json.Marshal(struct {
		Candidate string `json:"candidate"`
	}{cand.ToJSON().Candidate})
	c.candidateMu.Lock()
	defer c.candidateMu.Unlock()
	if !c.described {
		c.held = append(c.held, text)
		return
	}
	c.deliverCandidate(text)
}

func (c *connectionResp) deliverCandidate(text []byte) {
	if c.cb.IceCandidate != nil {
		c.cb.IceCandidate(c.logger.facadeID, text)
	}
}

type description struct {
	Type string `json:"type"`
	SDP  string `json:"sdp"`
}

func marshalDescription(sd *webrtc.SessionDescription) ([]byte, error) {
	if sd == nil {
		return nil, errors.New("no local description")
	}
	return json.Marshal(description{sd.Type.String(), sd.SDP})
}

func (c *connectionResp) SetAnswerSDP(answer []byte) error {
	if !c.isOffer {
		return errors.New("setAnswerSdp must be call only on offer")
	}
	var sd webrtc.SessionDescription
	if err := json.Unmarshal(answer, &sd); err != nil {
		return err
	}
	return c.pc.SetRemoteDescription(sd)
}

func (c *connectionResp) AddIceCandidate(candidate []byte) error {
	var init webrtc.ICECandidateInit
	if err := json.Unmarshal(candidate, &init); err != nil {
		c.logger.Errorf("error %s while parsing %s ", err, candidate)
	}
	return c.pc.AddICECandidate(init)
}

func (c *connectionResp) SendAudioPacket(data []byte, samples int32) error {
	if c.audioTrack == nil {
		return errors.New("no output audio track configured")
	}
	return c.audioTrack.WriteSample(media.Sample{
		Data:     data,
		Duration: time.Duration(samples) * time.Second / 48000,
	})
}

// discard closes a connection that never got registered.
func (c *connectionResp) discard() {
	c.stop.Do(func() { close(c.done) })
	_ = c.pc.Close()
}

func (c *connectionResp) Stop() {
	c.logger.Info("stopping pc 0")
	c.stop.Do(func() { close(c.done) })
	if c.pc != nil {
		c.logger.Info("stopping pc 1")
		_ = c.pc.Close()
	}
}
