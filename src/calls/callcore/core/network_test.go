package core

import (
	"bytes"
	"fmt"
	"sync/atomic"
	"testing"
	"time"

	"github.com/pion/logging"
	"github.com/pion/transport/v2/vnet"
	"github.com/pion/webrtc/v3"
)

// virtualNetwork is a network inside the process whose traffic can be cut and restored; every
// host on it is one side of a call.
type virtualNetwork struct {
	router *vnet.Router
	hosts  []*vnet.Net
	cut    atomic.Bool
}

func newVirtualNetwork(t *testing.T, hosts int) *virtualNetwork {
	t.Helper()
	router, err := vnet.NewRouter(&vnet.RouterConfig{CIDR: "10.0.0.0/24", LoggerFactory: logging.NewDefaultLoggerFactory()})
	if err != nil {
		t.Fatal(err)
	}
	v := &virtualNetwork{router: router}
	router.AddChunkFilter(func(vnet.Chunk) bool { return !v.cut.Load() })
	for i := 0; i < hosts; i++ {
		host, err := vnet.NewNet(&vnet.NetConfig{StaticIPs: []string{fmt.Sprintf("10.0.0.%d", i+2)}})
		if err != nil {
			t.Fatal(err)
		}
		if err := router.AddNet(host); err != nil {
			t.Fatal(err)
		}
		v.hosts = append(v.hosts, host)
	}
	if err := router.Start(); err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() { _ = router.Stop() })
	return v
}

// callOver is a connected offer and answer, each in a library of its own on its own host.
type callOver struct {
	r         *recorder
	libs      [2]*Library
	ids       [2]int32
	facadeIDs [2]int32
}

// connectOver connects two hosts; tune, when given, changes both sides' engine settings after
// the library has made them.
func connectOver(t *testing.T, offerHost, answerHost *vnet.Net, tune func(*webrtc.SettingEngine)) *callOver {
	t.Helper()
	c := &callOver{r: newRecorder(), facadeIDs: [2]int32{1, 2}}
	for i, host := range []*vnet.Net{offerHost, answerHost} {
		host := host
		c.libs[i] = New(c.r.callbacks(false), false)
		c.libs[i].configureEngine = func(s *webrtc.SettingEngine) {
			s.SetNet(host)
			if tune != nil {
				tune(s)
			}
		}
	}
	var failed bool
	if c.ids[0], failed = c.libs[0].Offer(1, []byte(loopbackConfig)); failed {
		t.Fatal("offer failed")
	}
	offer := c.r.of("sdp", 1)[0].data
	if c.ids[1], failed = c.libs[1].Answer(2, []byte(loopbackConfig), offer); failed {
		t.Fatal("answer failed")
	}
	if err := c.libs[0].SetAnswerSDP(c.ids[0], c.r.of("sdp", 2)[0].data); err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() {
		c.libs[0].DeleteConnection(c.ids[0])
		c.libs[1].DeleteConnection(c.ids[1])
	})
	// A pair still being looked for gets a minute before the connection fails; a busy machine
	// can take that long.
	c.r.waitWithin(t, "both sides connected", time.Minute, func() bool { return c.reached(1, 3) && c.reached(2, 3) })
	return c
}

func (c *callOver) reached(facade, state int32) bool {
	for _, e := range c.r.of("state", facade) {
		if e.state == state {
			return true
		}
	}
	return false
}

// pages counts the Ogg data pages each side has received.
func (c *callOver) pages() [2]int {
	var n [2]int
	for i, f := range c.facadeIDs {
		n[i] = len(c.r.of("audio", f)) - 2
	}
	return n
}

// talk sends a 20 ms packet from both sides every 20 ms, as a call does, until stop closes.
func (c *callOver) talk(stop <-chan struct{}) {
	packet := bytes.Repeat([]byte{7}, 80)
	tick := time.NewTicker(20 * time.Millisecond)
	defer tick.Stop()
	for {
		select {
		case <-stop:
			return
		case <-tick.C:
		}
		for i, lib := range c.libs {
			_ = lib.SendAudioPacket(c.ids[i], packet, 960)
		}
	}
}

// waitForMorePages waits until both sides have received more pages than `than`.
func (c *callOver) waitForMorePages(t *testing.T, what string, within time.Duration, than [2]int) {
	t.Helper()
	c.r.waitWithin(t, what, within, func() bool {
		now := c.pages()
		return now[0] > than[0] && now[1] > than[1]
	})
}

// A network gap longer than the engine's own time-outs allow: with those the connection fails
// and hears nothing more, with ours it carries the audio again once the network is back. Both
// calls share the one gap. The engine's time-outs take half a minute of it, so a short run
// (-short) leaves it out.
func TestCallOutlastsANetworkGap(t *testing.T) {
	if testing.Short() {
		t.Skip("a network gap of half a minute")
	}
	network := newVirtualNetwork(t, 4)
	ours := connectOver(t, network.hosts[0], network.hosts[1], nil)
	engineDefaults := connectOver(t, network.hosts[2], network.hosts[3], func(s *webrtc.SettingEngine) {
		s.SetICETimeouts(5*time.Second, 25*time.Second, 2*time.Second)
	})
	stop := make(chan struct{})
	defer close(stop)
	for _, call := range []*callOver{ours, engineDefaults} {
		go call.talk(stop)
		call.waitForMorePages(t, "audio both ways", 20*time.Second, [2]int{0, 0})
	}

	network.cut.Store(true)
	engineDefaults.r.waitWithin(t, "the engine's defaults to fail the connection", 60*time.Second, func() bool {
		return engineDefaults.reached(1, 5) || engineDefaults.reached(2, 5)
	})
	beforeRestore := ours.pages()
	network.cut.Store(false)

	ours.waitForMorePages(t, "audio both ways after the gap", 20*time.Second, beforeRestore)
	for _, f := range ours.facadeIDs {
		if ours.reached(f, 5) {
			t.Errorf("facade %d: our connection failed in the gap", f)
		}
	}
}
