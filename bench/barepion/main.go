// Baseline for the call benchmarks: two bare pion peer connections on loopback with the same
// codecs and network settings as the call library, and nothing of ours in between; and as many
// such pairs set up at once as a group call's mesh has links. Prints its figures in Google
// Benchmark's JSON (medians and spreads over the runs) so that ratios.py pairs them with ours.
package main

import (
	"encoding/binary"
	"encoding/json"
	"flag"
	"fmt"
	"math"
	"net"
	"os"
	"sort"
	"sync"
	"syscall"
	"time"

	"github.com/pion/ice/v2"
	"github.com/pion/webrtc/v3"
	"github.com/pion/webrtc/v3/pkg/media"
)

// sampleWriter is what a peer sends its samples through: its track, in a test a stand-in.
type sampleWriter interface {
	WriteSample(s media.Sample) error
}

type peer struct {
	pc       *webrtc.PeerConnection // nil in a test's stand-in pair, which needs no network
	track    sampleWriter
	onPacket func(payload []byte)

	mu        sync.Mutex
	remoteSet bool
	held      []webrtc.ICECandidateInit // the other side's, until the remote description
	published bool
	mine      []webrtc.ICECandidateInit // own, until the description has gone out
	connected chan struct{}
	once      sync.Once
}

func newPeer() (*peer, error) {
	m := &webrtc.MediaEngine{}
	if err := m.RegisterCodec(webrtc.RTPCodecParameters{
		RTPCodecCapability: webrtc.RTPCodecCapability{MimeType: webrtc.MimeTypeOpus, ClockRate: 48000, Channels: 2,
			SDPFmtpLine: "minptime=10;useinbandfec=1"},
		PayloadType: 111,
	}, webrtc.RTPCodecTypeAudio); err != nil {
		return nil, err
	}
	if err := m.RegisterCodec(webrtc.RTPCodecParameters{
		RTPCodecCapability: webrtc.RTPCodecCapability{MimeType: webrtc.MimeTypeVP8, ClockRate: 90000},
		PayloadType:        96,
	}, webrtc.RTPCodecTypeVideo); err != nil {
		return nil, err
	}
	s := webrtc.SettingEngine{}
	s.SetNetworkTypes([]webrtc.NetworkType{webrtc.NetworkTypeUDP4})
	s.SetIncludeLoopbackCandidate(true)
	s.SetInterfaceFilter(func(n string) bool { return n == "lo" })
	s.SetIPFilter(func(ip net.IP) bool { return ip.IsLoopback() })
	s.SetICEMulticastDNSMode(ice.MulticastDNSModeDisabled)
	api := webrtc.NewAPI(webrtc.WithMediaEngine(m), webrtc.WithSettingEngine(s))
	pc, err := api.NewPeerConnection(webrtc.Configuration{})
	if err != nil {
		return nil, err
	}
	p := &peer{pc: pc, connected: make(chan struct{})}
	track, err := webrtc.NewTrackLocalStaticSample(webrtc.RTPCodecCapability{
		MimeType: webrtc.MimeTypeOpus, ClockRate: 48000, Channels: 2, SDPFmtpLine: "minptime=10;useinbandfec=1",
	}, "audio", "bare")
	if err != nil {
		return nil, err
	}
	p.track = track
	sender, err := pc.AddTrack(track)
	if err != nil {
		return nil, err
	}
	go func() {
		buf := make([]byte, 1500)
		for {
			if _, _, err := sender.Read(buf); err != nil {
				return
			}
		}
	}()
	pc.OnTrack(func(t *webrtc.TrackRemote, _ *webrtc.RTPReceiver) {
		for {
			pkt, _, err := t.ReadRTP()
			if err != nil {
				return
			}
			if p.onPacket != nil {
				p.onPacket(pkt.Payload)
			}
		}
	})
	pc.OnConnectionStateChange(func(s webrtc.PeerConnectionState) {
		if s == webrtc.PeerConnectionStateConnected {
			p.once.Do(func() { close(p.connected) })
		}
	})
	return p, nil
}

// addCandidate holds candidates that arrive before the remote description.
func (p *peer) addCandidate(c webrtc.ICECandidateInit) {
	p.mu.Lock()
	defer p.mu.Unlock()
	if !p.remoteSet {
		p.held = append(p.held, c)
		return
	}
	_ = p.pc.AddICECandidate(c)
}

func (p *peer) setRemote(d webrtc.SessionDescription) error {
	if err := p.pc.SetRemoteDescription(d); err != nil {
		return err
	}
	p.mu.Lock()
	defer p.mu.Unlock()
	p.remoteSet = true
	for _, c := range p.held {
		_ = p.pc.AddICECandidate(c)
	}
	p.held = nil
	return nil
}

// gathered passes an own candidate on to the other side, or holds it until the description
// has gone out.
func (p *peer) gathered(c *webrtc.ICECandidate, other *peer) {
	if c == nil {
		return
	}
	p.mu.Lock()
	if !p.published {
		p.mine = append(p.mine, c.ToJSON())
		p.mu.Unlock()
		return
	}
	p.mu.Unlock()
	other.addCandidate(c.ToJSON())
}

// publish releases the candidates held while the description was made.
func (p *peer) publish(other *peer) {
	p.mu.Lock()
	p.published = true
	mine := p.mine
	p.mine = nil
	p.mu.Unlock()
	if len(mine) > 0 {
		go func() {
			for _, c := range mine {
				other.addCandidate(c)
			}
		}()
	}
}

// connectPair makes a caller and a callee and returns once both are connected.
func connectPair() (a *peer, b *peer, err error) {
	caller, err := newPeer()
	if err != nil {
		return nil, nil, err
	}
	callee, err := newPeer()
	if err != nil {
		_ = caller.pc.Close()
		return nil, nil, err
	}
	// A pair that fails is closed here: under load one in a few hundred never connects.
	defer func() {
		if err != nil {
			closePair(caller, callee)
		}
	}()
	// As the call library does: each side's description goes out once its gathering has ended,
	// with every candidate in it, and the candidates gathered meanwhile follow it; the other side
	// adds them once it has the description.
	caller.pc.OnICECandidate(func(c *webrtc.ICECandidate) { caller.gathered(c, callee) })
	callee.pc.OnICECandidate(func(c *webrtc.ICECandidate) { callee.gathered(c, caller) })
	describe := func(p *peer, create func(*webrtc.OfferOptions) (webrtc.SessionDescription, error)) (webrtc.SessionDescription, error) {
		sd, err := create(nil)
		if err != nil {
			return sd, err
		}
		gathered := webrtc.GatheringCompletePromise(p.pc)
		if err := p.pc.SetLocalDescription(sd); err != nil {
			return sd, err
		}
		<-gathered
		return *p.pc.LocalDescription(), nil
	}
	offer, err := describe(caller, caller.pc.CreateOffer)
	if err != nil {
		return nil, nil, err
	}
	caller.publish(callee)
	if err = callee.setRemote(offer); err != nil {
		return nil, nil, err
	}
	answer, err := describe(callee, func(*webrtc.OfferOptions) (webrtc.SessionDescription, error) {
		return callee.pc.CreateAnswer(nil)
	})
	if err != nil {
		return nil, nil, err
	}
	callee.publish(caller)
	if err = caller.setRemote(answer); err != nil {
		return nil, nil, err
	}
	timeout := time.After(20 * time.Second)
	for _, p := range []*peer{caller, callee} {
		select {
		case <-p.connected:
		case <-timeout:
			return nil, nil, fmt.Errorf("no connection within 20 s")
		}
	}
	return caller, callee, nil
}

// connect is connectPair; a test puts failing pairs in its place.
var connect = connectPair

func closePair(a, b *peer) {
	for _, p := range []*peer{a, b} {
		if p != nil && p.pc != nil {
			_ = p.pc.Close()
		}
	}
}

func quantile(v []float64, q float64) float64 {
	s := append([]float64(nil), v...)
	sort.Float64s(s)
	i := int(math.Ceil(q*float64(len(s)))) - 1
	if i < 0 {
		i = 0
	}
	return s[i]
}

// mostFailed tells whether failures outnumber the samples taken.
func mostFailed(taken, failed int) bool {
	return failed > taken
}

// setupTimes leaves a pair that does not connect out of the sample, with a line on stderr.
func setupTimes(runs int) ([]float64, error) {
	var times []float64
	failed := 0
	for i := 0; i < runs; i++ {
		start := time.Now()
		a, b, err := connect()
		if err != nil {
			failed++
			fmt.Fprintf(os.Stderr, "barepion: set-up sample %d left out: %v\n", i, err)
			continue
		}
		times = append(times, float64(time.Since(start))/float64(time.Millisecond))
		closePair(a, b)
	}
	if len(times) == 0 || mostFailed(len(times), failed) {
		return nil, fmt.Errorf("%d of %d pairs did not connect", failed, runs)
	}
	return times, nil
}

// pairsAtOnce is the milliseconds until count pairs, all set up at the same time, are connected.
// All of them are closed before it returns; one that does not connect fails the sample.
func pairsAtOnce(count int) (float64, error) {
	type made struct {
		a, b *peer
		err  error
	}
	start := time.Now()
	results := make(chan made, count)
	for i := 0; i < count; i++ {
		go func() {
			a, b, err := connect()
			results <- made{a, b, err}
		}()
	}
	var err error
	var pairs []made
	for i := 0; i < count; i++ {
		if m := <-results; m.err != nil {
			err = m.err
		} else {
			pairs = append(pairs, m)
		}
	}
	elapsed := float64(time.Since(start)) / float64(time.Millisecond)
	for _, m := range pairs {
		closePair(m.a, m.b)
	}
	if err != nil {
		return 0, err
	}
	return elapsed, nil
}

// atOnceMedian is the median of samples of pairsAtOnce; samples whose pairs did not all connect
// are left out, with a line on stderr.
func atOnceMedian(count, samples int) (float64, error) {
	var times []float64
	failed := 0
	for i := 0; i < samples; i++ {
		ms, err := pairsAtOnce(count)
		if err != nil {
			failed++
			fmt.Fprintf(os.Stderr, "barepion: %d pairs at once, sample %d left out: %v\n", count, i, err)
			continue
		}
		times = append(times, ms)
	}
	if len(times) == 0 || mostFailed(len(times), failed) {
		return 0, fmt.Errorf("%d of %d samples of %d pairs at once failed", failed, samples, count)
	}
	return quantile(times, 0.5), nil
}

// connectPairRetrying is for figures taken once connected: a pair that fails is replaced.
func connectPairRetrying() (*peer, *peer, error) {
	var err error
	for attempt := 0; attempt < 3; attempt++ {
		var a, b *peer
		if a, b, err = connect(); err == nil {
			return a, b, nil
		}
		fmt.Fprintf(os.Stderr, "barepion: pair left out, making another: %v\n", err)
	}
	return nil, nil, err
}

// packetLatency is the median time from WriteSample to the far side's ReadRTP over 20 ms packets.
func packetLatency(packets int) (float64, error) {
	a, b, err := connectPairRetrying()
	if err != nil {
		return 0, err
	}
	defer closePair(a, b)
	sent := make([]time.Time, packets)
	got := make(chan float64, packets)
	b.onPacket = func(payload []byte) {
		if len(payload) < 4 {
			return
		}
		i := binary.BigEndian.Uint32(payload)
		if int(i) < packets {
			got <- float64(time.Since(sent[i])) / float64(time.Millisecond)
		}
	}
	payload := make([]byte, 160)
	for i := 0; i < packets; i++ {
		binary.BigEndian.PutUint32(payload, uint32(i))
		sent[i] = time.Now()
		if err := a.track.WriteSample(media.Sample{Data: append([]byte(nil), payload...), Duration: 20 * time.Millisecond}); err != nil {
			return 0, err
		}
		time.Sleep(20 * time.Millisecond)
	}
	var lat []float64
	deadline := time.After(time.Second)
	for len(lat) < packets {
		select {
		case l := <-got:
			lat = append(lat, l)
		case <-deadline:
			if len(lat) == 0 {
				return 0, fmt.Errorf("no packet arrived")
			}
			return quantile(lat, 0.5), nil
		}
	}
	return quantile(lat, 0.5), nil
}

func cpuSeconds() float64 {
	var u syscall.Rusage
	_ = syscall.Getrusage(syscall.RUSAGE_SELF, &u)
	return float64(u.Utime.Nano()+u.Stime.Nano()) / 1e9
}

// trafficCpu is the process's CPU seconds while pairs exchange 50 packets a second both ways.
func trafficCpu(pairs int, size int, seconds float64) (float64, error) {
	var peers []*peer
	for i := 0; i < pairs; i++ {
		a, b, err := connectPairRetrying()
		if err != nil {
			return 0, err
		}
		defer closePair(a, b)
		peers = append(peers, a, b)
	}
	var received int64
	var mu sync.Mutex
	for _, p := range peers {
		p.onPacket = func([]byte) { mu.Lock(); received++; mu.Unlock() }
	}
	payload := make([]byte, size)
	ticker := time.NewTicker(20 * time.Millisecond)
	defer ticker.Stop()
	start := cpuSeconds()
	end := time.Now().Add(time.Duration(seconds * float64(time.Second)))
	for time.Now().Before(end) {
		<-ticker.C
		for _, p := range peers {
			if err := p.track.WriteSample(media.Sample{Data: payload, Duration: 20 * time.Millisecond}); err != nil {
				return 0, err
			}
		}
	}
	used := cpuSeconds() - start
	mu.Lock()
	fmt.Fprintf(os.Stderr, "  %d packets received\n", received)
	mu.Unlock()
	return used, nil
}

type entry struct {
	Name          string  `json:"name"`
	RunName       string  `json:"run_name"`
	RunType       string  `json:"run_type"`
	AggregateName string  `json:"aggregate_name"`
	RealTime      float64 `json:"real_time"`
	TimeUnit      string  `json:"time_unit"`
}

func aggregate(name, unit string, runs []float64) []entry {
	sum, sq := 0.0, 0.0
	for _, v := range runs {
		sum += v
	}
	mean := sum / float64(len(runs))
	for _, v := range runs {
		sq += (v - mean) * (v - mean)
	}
	cv := 0.0
	if len(runs) > 1 && mean != 0 {
		cv = math.Sqrt(sq/float64(len(runs)-1)) / mean
	}
	fmt.Printf("%-32s median %.2f %s, cv %.0f%%, runs %v\n", name, quantile(runs, 0.5), unit, cv*100, runs)
	return []entry{
		{name + "_median", name, "aggregate", "median", quantile(runs, 0.5), unit},
		{name + "_cv", name, "aggregate", "cv", cv, unit},
	}
}

func main() {
	out := flag.String("benchmark_out", "", "JSON report")
	runs := flag.Int("runs", 3, "runs of every figure")
	flag.String("benchmark_out_format", "json", "")
	flag.Int("benchmark_repetitions", 0, "")
	flag.String("benchmark_min_time", "", "")
	flag.Bool("benchmark_enable_random_interleaving", false, "")
	flag.Bool("benchmark_report_aggregates_only", false, "")
	flag.Parse()

	fail := func(err error) {
		fmt.Fprintln(os.Stderr, "barepion:", err)
		os.Exit(1)
	}
	// A run whose figure could not be taken is left out of that figure; most runs failing
	// fails the benchmark.
	var p50, p95, latency, cpu, atOnce3, atOnce10 []float64
	failed := map[string]int{}
	leaveOut := func(figure string, r int, err error) {
		failed[figure]++
		fmt.Fprintf(os.Stderr, "barepion: run %d: %s left out: %v\n", r, figure, err)
	}
	for r := 0; r < *runs; r++ {
		if t, err := setupTimes(50); err != nil {
			leaveOut("set-up", r, err)
		} else {
			p50 = append(p50, quantile(t, 0.5))
			p95 = append(p95, quantile(t, 0.95))
		}
		if l, err := packetLatency(100); err != nil {
			leaveOut("latency", r, err)
		} else {
			latency = append(latency, l)
		}
		if c, err := trafficCpu(8, 1276, 10); err != nil {
			leaveOut("cpu", r, err)
		} else {
			cpu = append(cpu, c)
		}
		// The links of group call meshes of 3 and 5 participants.
		if ms, err := atOnceMedian(3, 5); err != nil {
			leaveOut("3 at once", r, err)
		} else {
			atOnce3 = append(atOnce3, ms)
		}
		if ms, err := atOnceMedian(10, 5); err != nil {
			leaveOut("10 at once", r, err)
		} else {
			atOnce10 = append(atOnce10, ms)
		}
	}
	for figure, taken := range map[string]int{"set-up": len(p50), "latency": len(latency), "cpu": len(cpu),
		"3 at once": len(atOnce3), "10 at once": len(atOnce10)} {
		if taken == 0 || mostFailed(taken, failed[figure]) {
			fail(fmt.Errorf("%s: %d of %d runs failed", figure, failed[figure], *runs))
		}
	}
	var report struct {
		Benchmarks []entry `json:"benchmarks"`
	}
	report.Benchmarks = append(report.Benchmarks, aggregate("BM_BarePairSetupP50", "ms", p50)...)
	report.Benchmarks = append(report.Benchmarks, aggregate("BM_BarePairSetupP95", "ms", p95)...)
	report.Benchmarks = append(report.Benchmarks, aggregate("BM_BarePairPacketLatency", "ms", latency)...)
	report.Benchmarks = append(report.Benchmarks, aggregate("BM_BarePairsCpu8", "s", cpu)...)
	report.Benchmarks = append(report.Benchmarks, aggregate("BM_BarePairsAtOnce/3", "ms", atOnce3)...)
	report.Benchmarks = append(report.Benchmarks, aggregate("BM_BarePairsAtOnce/10", "ms", atOnce10)...)
	if *out != "" {
		data, _ := json.MarshalIndent(report, "", "  ")
		if err := os.WriteFile(*out, data, 0o644); err != nil {
			fail(err)
		}
	}
}
