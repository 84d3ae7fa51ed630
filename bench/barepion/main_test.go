package main

import (
	"errors"
	"sync"
	"testing"

	"github.com/pion/webrtc/v3/pkg/media"
)

// relay hands every sample straight to the other peer of a stand-in pair.
type relay struct{ to *peer }

func (r relay) WriteSample(s media.Sample) error {
	if r.to.onPacket != nil {
		r.to.onPacket(append([]byte(nil), s.Data...))
	}
	return nil
}

// standInPair is a connected pair that needs no network, so nothing depends on how fast a real
// pair connects on the machine that runs the test.
func standInPair() (*peer, *peer, error) {
	a, b := &peer{}, &peer{}
	a.track, b.track = relay{to: b}, relay{to: a}
	return a, b, nil
}

// failingAt makes stand-in pairs, except at the listed attempts, which fail as a pair that never
// connects does. Attempts may come from several goroutines at once.
func failingAt(fails ...int) func() (*peer, *peer, error) {
	var mu sync.Mutex
	attempt := 0
	failing := map[int]bool{}
	for _, f := range fails {
		failing[f] = true
	}
	return func() (*peer, *peer, error) {
		mu.Lock()
		defer mu.Unlock()
		defer func() { attempt++ }()
		if failing[attempt] {
			return nil, nil, errors.New("no connection within 20 s")
		}
		return standInPair()
	}
}

func TestSetupTimesLeaveFailedPairsOut(t *testing.T) {
	defer func(saved func() (*peer, *peer, error)) { connect = saved }(connect)
	for _, c := range []struct {
		name    string
		fails   []int
		samples int // -1: the figure fails
	}{
		{"all connect", nil, 6},
		{"one fails", []int{2}, 5},
		{"the first fails", []int{0}, 5},
		{"half fail", []int{0, 2, 4}, 3},
		{"most fail", []int{0, 1, 3, 5}, -1},
		{"all fail", []int{0, 1, 2, 3, 4, 5}, -1},
	} {
		connect = failingAt(c.fails...)
		times, err := setupTimes(6)
		if c.samples < 0 {
			if err == nil {
				t.Errorf("%s: no error, %d samples", c.name, len(times))
			}
			continue
		}
		if err != nil || len(times) != c.samples {
			t.Errorf("%s: %d samples, error %v; want %d", c.name, len(times), err, c.samples)
		}
	}
}

func TestFiguresOnceConnectedReplaceAFailedPair(t *testing.T) {
	defer func(saved func() (*peer, *peer, error)) { connect = saved }(connect)
	connect = failingAt(0)
	if _, err := packetLatency(10); err != nil {
		t.Errorf("latency with one pair failing: %v", err)
	}
	connect = failingAt(0, 1, 2)
	if _, err := packetLatency(10); err == nil {
		t.Errorf("latency with no pair connecting: no error")
	}
}

func TestPairsAtOnceLeaveOutSamplesWithAFailedPair(t *testing.T) {
	defer func(saved func() (*peer, *peer, error)) { connect = saved }(connect)
	for _, c := range []struct {
		name  string
		fails []int
		ok    bool
	}{
		{"all connect", nil, true},
		{"a pair of one sample fails", []int{4}, true},
		{"a pair of each of two samples fails", []int{1, 7}, true},
		{"a pair of each of three samples fails", []int{0, 3, 8}, false},
	} {
		// Five samples of three pairs: attempts 0-2 are the first sample, 3-5 the second...
		connect = failingAt(c.fails...)
		ms, err := atOnceMedian(3, 5)
		if c.ok && (err != nil || ms < 0) {
			t.Errorf("%s: %v ms, error %v", c.name, ms, err)
		}
		if !c.ok && err == nil {
			t.Errorf("%s: no error", c.name)
		}
	}
}
