package core

import (
	"bytes"
	"encoding/json"
	"os"
	"path/filepath"
	"regexp"
	"strings"
	"sync"
	"testing"
	"time"

	"github.com/pion/webrtc/v3"
)

const loopbackConfig = `{"BundlePolicy":3,"SDPSemantics":0,"ICEServers":[]}`

// event is one callback as the host saw it.
type event struct {
	kind   string
	facade int32
	data   []byte
	state  int32
}

type recorder struct {
	mu     sync.Mutex
	events []event
	signal chan struct{}
}

func newRecorder() *recorder { return &recorder{signal: make(chan struct{}, 1)} }

func (r *recorder) add(e event) {
	r.mu.Lock()
	r.events = append(r.events, e)
	r.mu.Unlock()
	select {
	case r.signal <- struct{}{}:
	default:
	}
}

func (r *recorder) callbacks(withLog bool) Callbacks {
	data := func(kind string) func(int32, []byte) {
		return func(f int32, b []byte) { r.add(event{kind: kind, facade: f, data: append([]byte(nil), b...)}) }
	}
	cb := Callbacks{
		AnswerSdp:    data("sdp"),
		IceCandidate: data("candidate"),
		AudioStream:  data("audio"),
		VideoStream:  data("video"),
		StateChanged: func(f, s int32) { r.add(event{kind: "state", facade: f, state: s}) },
	}
	if withLog {
		cb.Log = data("log")
	}
	return cb
}

func (r *recorder) snapshot() []event {
	r.mu.Lock()
	defer r.mu.Unlock()
	return append([]event(nil), r.events...)
}

func (r *recorder) of(kind string, facade int32) []event {
	var out []event
	for _, e := range r.snapshot() {
		if e.kind == kind && e.facade == facade {
			out = append(out, e)
		}
	}
	return out
}

// waitFor polls the recorded events until cond holds; every new callback wakes it.
func (r *recorder) waitFor(t *testing.T, what string, cond func() bool) {
	t.Helper()
	r.waitWithin(t, what, 20*time.Second, cond)
}

func (r *recorder) waitWithin(t *testing.T, what string, within time.Duration, cond func() bool) {
	t.Helper()
	deadline := time.After(within)
	for !cond() {
		select {
		case <-r.signal:
		case <-deadline:
			t.Fatalf("timed out waiting for %s", what)
		}
	}
}

func TestConnectionIdsCountFromOneAndFailuresDrawOne(t *testing.T) {
	r := newRecorder()
	lib := New(r.callbacks(false), true)
	steps := []struct {
		config     string
		wantID     int32
		wantFailed bool
	}{
		{loopbackConfig, 1, false},
		{"not json", 0, true},
		{loopbackConfig, 3, false},
	}
	for i, s := range steps {
		id, failed := lib.Offer(10, []byte(s.config))
		if id != s.wantID || failed != s.wantFailed {
			t.Errorf("step %d: {%d, %v}, want {%d, %v}", i, id, failed, s.wantID, s.wantFailed)
		}
	}
	if id, failed := lib.Answer(10, []byte(loopbackConfig), nil); id != 4 || !failed {
		t.Errorf("empty offer: {%d, %v}", id, failed)
	}
	lib.DeleteConnection(1)
	lib.DeleteConnection(3)
}

func TestParseConfig(t *testing.T) {
	password, oauth := webrtc.ICECredentialTypePassword, webrtc.ICECredentialTypeOauth
	cases := []struct {
		name, text, err string
		check           func(webrtc.Configuration) bool
	}{
		{name: "not JSON", text: `{"BundlePolicy":`,
			err: `cant pasre config, error: cannot parse JSON: cannot parse object: cannot parse object value: cannot parse empty string; unparsed tail: ""`},
		{name: "policy as text", text: `{"BundlePolicy":"max-bundle"}`,
			err: "cant unmarshal config 2 , error: json: cannot unmarshal string into Go struct field Configuration.bundlePolicy of type webrtc.BundlePolicy"},
		{name: "semantics as bool", text: `{"sdpsemantics":true}`,
			err: "cant unmarshal config 2 , error: json: cannot unmarshal bool into Go struct field Configuration.sdpSemantics of type webrtc.SDPSemantics"},
		{name: "pool size too large", text: `{"ICECandidatePoolSize":300}`,
			err: "cant unmarshal config 2 , error: json: cannot unmarshal number 300 into Go struct field Configuration.iceCandidatePoolSize of type uint8"},
		{name: "servers not a list", text: `{"ICEServers":{"url":"stun:a"}}`,
			err: "cant unmarshal config 2 , error: json: cannot unmarshal object into Go struct field Configuration.iceServers of type []webrtc.ICEServer"},
		{name: "user name as number", text: `{"ICEServers":[{"url":"turn:a","username":5}]}`,
			err: "cant unmarshal config 2 , error: json: cannot unmarshal number 5 into Go struct field ICEServer.iceServers.username of type string"},
		{name: "credential type as bool", text: `{"ICEServers":[{"url":"turn:a","credentialType":false}]}`,
			err: "cant unmarshal config 2 , error: json: cannot unmarshal bool into Go struct field ICEServer.iceServers.credentialType of type webrtc.ICECredentialType"},
		{name: "a list at the top", text: `[1]`,
			err: "cant unmarshal config 2 , error: json: cannot unmarshal array into Go value of type webrtc.Configuration"},
		{name: "enum numbers as they are", text: `{"BundlePolicy":3,"SDPSemantics":1,"ICETransportPolicy":1,"RTCPMuxPolicy":2,"ICECandidatePoolSize":4}`,
			check: func(c webrtc.Configuration) bool {
				return c.BundlePolicy == webrtc.BundlePolicyMaxBundle && c.SDPSemantics == webrtc.SDPSemanticsPlanB &&
					c.ICETransportPolicy == webrtc.ICETransportPolicyRelay && c.RTCPMuxPolicy == webrtc.RTCPMuxPolicyRequire &&
					c.ICECandidatePoolSize == 4
			}},
		{name: "letter case ignored", text: `{"bundlepolicy":2,"sdpSemantics":2,"unknown":"x"}`,
			check: func(c webrtc.Configuration) bool {
				return c.BundlePolicy == webrtc.BundlePolicyMaxCompat && c.SDPSemantics == webrtc.SDPSemanticsUnifiedPlanWithFallback
			}},
		{name: "url", text: `{"ICEServers":[{"url":"turn:h:3478","urls":["stun:x"],"username":"u","credential":"c"}]}`,
			check: func(c webrtc.Configuration) bool {
				s := c.ICEServers
				return len(s) == 1 && len(s[0].URLs) == 1 && s[0].URLs[0] == "turn:h:3478" && s[0].Username == "u" &&
					s[0].Credential == "c" && s[0].CredentialType == password
			}},
		{name: "urls as text", text: `{"ICEServers":[{"urls":"stun:a"}]}`,
			check: func(c webrtc.Configuration) bool {
				return len(c.ICEServers) == 1 && strings.Join(c.ICEServers[0].URLs, ",") == "stun:a"
			}},
		{name: "urls as list", text: `{"ICEServers":[{"urls":["stun:a","stun:b"]},{"url":"stun:c"}]}`,
			check: func(c webrtc.Configuration) bool {
				return len(c.ICEServers) == 2 && strings.Join(c.ICEServers[0].URLs, ",") == "stun:a,stun:b" &&
					c.ICEServers[1].URLs[0] == "stun:c"
			}},
		{name: "no address at all", text: `{"ICEServers":[{"username":"u"}]}`,
			check: func(c webrtc.Configuration) bool {
				return len(c.ICEServers) == 1 && len(c.ICEServers[0].URLs) == 1 && c.ICEServers[0].URLs[0] == ""
			}},
		{name: "oauth", text: `{"ICEServers":[{"url":"turn:a","credentialType":"oauth"},{"url":"turn:b","credentialType":"OAuth"},{"url":"turn:c","credentialType":1}]}`,
			check: func(c webrtc.Configuration) bool {
				return len(c.ICEServers) == 3 && c.ICEServers[0].CredentialType == oauth &&
					c.ICEServers[1].CredentialType == password && c.ICEServers[2].CredentialType == password
			}},
		{name: "servers not a list are none", text: `{"ICEServers":null}`,
			check: func(c webrtc.Configuration) bool { return len(c.ICEServers) == 0 }},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			cfg, err := parseConfig([]byte(c.text))
			switch {
			case c.err != "":
				if err == nil || err.Error() != c.err {
					t.Fatalf("error %v\nwant  %s", err, c.err)
				}
			case err != nil:
				t.Fatal(err)
			case !c.check(cfg):
				t.Fatalf("%+v", cfg)
			}
		})
	}
}

func TestConfigLineCarriesNoCredentials(t *testing.T) {
	r := newRecorder()
	lib := New(r.callbacks(true), true)
	// The empty address makes the engine refuse the server after the configuration was logged.
	id, failed := lib.Offer(3, []byte(`{"ICEServers":[{"username":"SECRETUSER","credential":"SECRETCRED"}]}`))
	if !failed || id != 0 {
		t.Fatalf("{%d, %v}", id, failed)
	}
	var logged bool
	for _, e := range r.of("log", 3) {
		if bytes.Contains(e.data, []byte("SECRET")) {
			t.Errorf("logged: %s", e.data)
		}
		logged = logged || bytes.Contains(e.data, []byte("current config is"))
	}
	if !logged {
		t.Error("configuration not logged")
	}
}

func TestLogLines(t *testing.T) {
	r := newRecorder()
	lib := New(r.callbacks(true), true)
	dir := t.TempDir()
	path := filepath.Join(dir, "log.log")
	if err := os.WriteFile(path, []byte("from an earlier run\r\n"), 0o644); err != nil {
		t.Fatal(err)
	}
	lib.SetLogPath(dir)
	lib.DeleteConnection(7)
	lib.SendVideoPacket(8, nil, 0)
	content, _ := os.ReadFile(path)
	want := "levelError connectionNumber:-1 msg:deleting connection number 7\r\n" +
		"levelError connectionNumber:-1 msg:element 8 not found\r\n" +
		"levelError connectionNumber:-1 msg:no connectionWithLogger!!!!8\r\n"
	if string(content) != want {
		t.Errorf("file %q\nwant %q", content, want)
	}
	if st, err := os.Stat(path); err != nil || st.Mode().Perm() != 0o600 {
		t.Errorf("mode %v %v", st.Mode(), err)
	}
	logs := r.of("log", -1)
	if len(logs) != 3 || string(logs[0].data) != "Level: Error, Log:deleting connection number 7" {
		t.Errorf("OnLog %q", logs)
	}
	// Pointed at again, the file starts empty.
	lib.SetLogPath(dir)
	lib.DeleteConnection(9)
	content, _ = os.ReadFile(path)
	if string(content) != "levelError connectionNumber:-1 msg:deleting connection number 9\r\n" {
		t.Errorf("file %q", content)
	}
	// Lines of a connection carry its id.
	id, _ := lib.Offer(4, []byte("{"))
	content, _ = os.ReadFile(path)
	if !regexp.MustCompile(`\r\nlevelError connectionNumber:1 msg:cant pasre config, error: [^\r\n]+\r\n$`).Match(content) || id != 0 {
		t.Errorf("file %q", content)
	}
}

// The file stays open between lines: a new path must still take the lines from the next one on,
// a cleared path stop them, and pointing at a directory again start its file afresh.
func TestLogFileFollowsSetLogPath(t *testing.T) {
	r := newRecorder()
	lib := New(r.callbacks(true), true)
	a, b := t.TempDir(), t.TempDir()
	line := func(id int32) string {
		return "levelError connectionNumber:-1 msg:deleting connection number " + itoa(id) + "\r\n"
	}
	steps := []struct {
		dir    string
		delete int32
		wantA  string
		wantB  string
	}{
		{a, 1, line(1), ""},
		{a + "-", 2, line(1), ""}, // not a directory: the line reaches the host only
		{b, 3, line(1), line(3)},
		{"", 4, line(1), line(3)},
		{a, 5, line(5), line(3)},
		{b, 6, line(5), line(6)},
	}
	for i, s := range steps {
		lib.SetLogPath(s.dir)
		lib.DeleteConnection(s.delete)
		for _, f := range []struct{ dir, want string }{{a, s.wantA}, {b, s.wantB}} {
			content, _ := os.ReadFile(filepath.Join(f.dir, "log.log"))
			if string(content) != f.want {
				t.Errorf("step %d: %s holds %q, want %q", i, f.dir, content, f.want)
			}
		}
		if logs := r.of("log", -1); len(logs) != i+1 {
			t.Errorf("step %d: %d lines reached the host", i, len(logs))
		}
	}
}

// Engine workers log concurrently while the path changes: each line lands once, in the file of
// the path it was written under, in the order the host saw the lines, by the time an exported
// call returns.
func TestLogLinesFromWorkersReachTheFileInOrder(t *testing.T) {
	var lib *Library
	var mu sync.Mutex
	want := map[string]*strings.Builder{}
	lib = New(Callbacks{Log: func(_ int32, text []byte) {
		// The host is called under the log lock, so the path is the one the line is for.
		mu.Lock()
		defer mu.Unlock()
		if want[lib.logFile] == nil {
			want[lib.logFile] = &strings.Builder{}
		}
		want[lib.logFile].WriteString(string(text) + "\n")
	}}, true)
	a, b := t.TempDir(), t.TempDir()
	lib.SetLogPath(a)
	var wg sync.WaitGroup
	halfway := make(chan struct{}, 4)
	for g := 0; g < 4; g++ {
		wg.Add(1)
		g, ctx := g, &logContext{lib: lib, facadeID: 5, connectionID: int32(g)}
		go func() {
			defer wg.Done()
			for i := 0; i < 300; i++ {
				ctx.Tracef("worker %d line %d", g, i)
				if i == 150 {
					halfway <- struct{}{}
				}
			}
		}()
	}
	for g := 0; g < 4; g++ {
		<-halfway
	}
	lib.SetLogPath(b)
	wg.Wait()
	lib.SendVideoPacket(99, nil, 0) // logs two lines of its own
	fileLine := regexp.MustCompile(`(?m)^level(\w+) connectionNumber:-?\d+ msg:(.*)\r$`)
	lines := 0
	for _, dir := range []string{a, b} {
		path := filepath.Join(dir, "log.log")
		content, _ := os.ReadFile(path)
		var got strings.Builder
		for _, m := range fileLine.FindAllSubmatch(content, -1) {
			got.WriteString("Level: " + string(m[1]) + ", Log:" + string(m[2]) + "\n")
		}
		mu.Lock()
		w := want[path]
		mu.Unlock()
		if w == nil || got.String() != w.String() {
			t.Errorf("%s: the file and the host differ", path)
		}
		lines += strings.Count(got.String(), "\n")
	}
	if lines != 4*300+2 {
		t.Errorf("%d lines", lines)
	}
}

func TestUnknownIdsAndWrongRoles(t *testing.T) {
	r := newRecorder()
	lib := New(r.callbacks(false), true)
	offerID, failed := lib.Offer(1, []byte(loopbackConfig))
	if failed {
		t.Fatal("offer failed")
	}
	offer := r.of("sdp", 1)[0].data
	answerID, failed := lib.Answer(2, []byte(loopbackConfig), offer)
	if failed {
		t.Fatal("answer failed")
	}
	lib.DeleteConnection(offerID)
	exports := map[string]func(id int32) error{
		"SetAnswerSDP":    func(id int32) error { return lib.SetAnswerSDP(id, []byte(`{}`)) },
		"AddIceCandidate": func(id int32) error { return lib.AddIceCandidate(id, []byte(`{}`)) },
		"SendAudioPacket": func(id int32) error { return lib.SendAudioPacket(id, []byte{1}, 960) },
		"SendVideoPacket": func(id int32) error { return lib.SendVideoPacket(id, []byte{1}, 48000) },
	}
	for name, call := range exports {
		for _, id := range []int32{99, -1, offerID} {
			if err := call(id); err == nil || err.Error() != "no connectionWithLogger!!!!"+itoa(id) {
				t.Errorf("%s(%d): %v", name, id, err)
			}
		}
	}
	if err := lib.SetAnswerSDP(answerID, offer); err == nil || err.Error() != "setAnswerSdp must be call only on offer" {
		t.Errorf("SetAnswerSDP on the answering side: %v", err)
	}
	if err := lib.SendVideoPacket(answerID, []byte{1}, 48000); err == nil || err.Error() != "no output video track configured" {
		t.Errorf("SendVideoPacket: %v", err)
	}
	lib.DeleteConnection(answerID)
	lib.DeleteConnection(answerID)
}

func itoa(n int32) string { b, _ := json.Marshal(n); return string(b) }

// A loopback call: the offer and its candidates in the promised order, both sides connected,
// packets both ways as Ogg pages, and no ICE password in the log.
func TestLoopbackCall(t *testing.T) {
	r := newRecorder()
	lib := New(r.callbacks(true), true)
	offerID, failed := lib.Offer(1, []byte(loopbackConfig))
	if failed {
		t.Fatal("offer failed")
	}
	returned := len(r.of("sdp", 1))
	if returned != 1 {
		t.Fatal("no offer before Offer returned")
	}
	offer := r.of("sdp", 1)[0].data
	answerID, failed := lib.Answer(2, []byte(loopbackConfig), offer)
	if failed {
		t.Fatal("answer failed")
	}
	answer := r.of("sdp", 2)[0].data
	if err := lib.SetAnswerSDP(offerID, answer); err != nil {
		t.Fatal(err)
	}
	for _, f := range []int32{1, 2} {
		var kinds []string
		var sizes []int
		for _, e := range r.snapshot() {
			if e.facade == f && e.kind != "log" && e.kind != "state" {
				kinds = append(kinds, e.kind)
				sizes = append(sizes, len(e.data))
			}
		}
		// Candidates are gathered on their own: none may have come yet, but none before the
		// description.
		if len(kinds) < 4 || strings.Join(kinds[:4], " ") != "audio audio video sdp" ||
			sizes[0] != 47 || sizes[1] != 49 || sizes[2] != 32 {
			t.Errorf("facade %d: %v %v", f, kinds, sizes)
		}
		for i, k := range kinds {
			if i >= 4 && k != "candidate" {
				t.Errorf("facade %d: %v after the description", f, kinds)
			}
		}
		for _, c := range r.of("candidate", f) {
			var cand struct{ Candidate string }
			if err := json.Unmarshal(c.data, &cand); err != nil ||
				!regexp.MustCompile(`^candidate:\S+ 1 udp \d+ 127\.0\.0\.1 \d+ typ host`).MatchString(cand.Candidate) {
				t.Errorf("candidate %s", c.data)
			}
		}
	}
	if !strings.Contains(string(offer), `{"type":"offer","sdp":"v=0`) || !strings.Contains(string(offer), "127.0.0.1") {
		t.Errorf("offer %s", offer)
	}
	connected := func(f int32) bool {
		for _, e := range r.of("state", f) {
			if e.state == 3 {
				return true
			}
		}
		return false
	}
	r.waitFor(t, "state 3", func() bool { return connected(1) && connected(2) })

	// Packets written before the media path is up may be lost: send until pages arrive.
	send := func(id int32, to int32, size int) {
		packet := bytes.Repeat([]byte{byte(size)}, size)
		for i := 0; ; i++ {
			if err := lib.SendAudioPacket(id, packet, 960); err != nil {
				t.Fatal(err)
			}
			if pages := r.of("audio", to); len(pages) > 2 && len(pages[len(pages)-1].data) == 28+size {
				return
			}
			if i > 500 {
				t.Fatalf("nothing arrived at %d", to)
			}
			time.Sleep(10 * time.Millisecond)
		}
	}
	for _, size := range []int{120, 1276} {
		send(offerID, 2, size)
		send(answerID, 1, size)
	}
	for _, f := range []int32{1, 2} {
		audio := r.of("audio", f)
		first := audio[2].data
		if first[5] != 0 || first[18] != 2 || len(first) != 28+120 || !bytes.Equal(first[28:], bytes.Repeat([]byte{120}, 120)) {
			t.Errorf("facade %d: first data page % x", f, first[:28])
		}
		last := audio[len(audio)-1].data
		if len(last) != 28+1276 || last[27] != 252 || !bytes.Equal(last[28:], bytes.Repeat([]byte{byte(1276 % 256)}, 1276)) {
			t.Errorf("facade %d: last page % x", f, last[:28])
		}
		for i := 3; i < len(audio); i++ {
			prev, cur := audio[i-1].data, audio[i].data
			if g0, g1 := le64(prev[6:]), le64(cur[6:]); g1-g0 != 960 {
				t.Errorf("granule step %d", g1-g0)
				break
			}
		}
	}

	pwd := regexp.MustCompile(`a=ice-pwd:([A-Za-z0-9+/]+)`)
	var secrets []string
	for _, sd := range [][]byte{offer, answer} {
		var d struct{ SDP string }
		_ = json.Unmarshal(sd, &d)
		m := pwd.FindStringSubmatch(d.SDP)
		if m == nil {
			t.Fatalf("no ice-pwd in %s", sd)
		}
		secrets = append(secrets, m[1])
	}
	var sawAnswerLine bool
	for _, e := range r.snapshot() {
		if e.kind != "log" {
			continue
		}
		for _, s := range secrets {
			if bytes.Contains(e.data, []byte(s)) {
				t.Errorf("ICE password in %q", e.data)
			}
		}
		sawAnswerLine = sawAnswerLine || bytes.Contains(e.data, []byte("Log:received answer: {"))
	}
	if !sawAnswerLine {
		t.Error("no received answer line")
	}
	lib.DeleteConnection(offerID)
	lib.DeleteConnection(answerID)
	r.waitFor(t, "state 6", func() bool {
		for _, e := range r.of("state", 1) {
			if e.state == 6 {
				return true
			}
		}
		return false
	})
}

func le64(b []byte) uint64 {
	var v uint64
	for i := 7; i >= 0; i-- {
		v = v<<8 | uint64(b[i])
	}
	return v
}

func TestDeleteRacingSends(t *testing.T) {
	r := newRecorder()
	lib := New(r.callbacks(false), true)
	id, failed := lib.Offer(1, []byte(loopbackConfig))
	if failed {
		t.Fatal("offer failed")
	}
	var wg sync.WaitGroup
	sending := make(chan struct{}, 4)
	for g := 0; g < 4; g++ {
		wg.Add(1)
		go func() {
			defer wg.Done()
			for i := 0; i < 300; i++ {
				_ = lib.SendAudioPacket(id, []byte{1, 2, 3}, 960)
				_ = lib.AddIceCandidate(id, []byte(`{"candidate":"candidate:1 1 udp 1 127.0.0.1 9 typ host"}`))
				if i == 10 {
					sending <- struct{}{}
				}
			}
		}()
	}
	// Delete while every sender is in the middle of its run.
	for g := 0; g < 4; g++ {
		<-sending
	}
	lib.DeleteConnection(id)
	wg.Wait()
	if err := lib.SendAudioPacket(id, []byte{1}, 960); err == nil {
		t.Error("sent on a deleted connection")
	}
}
