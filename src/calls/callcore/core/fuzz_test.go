package core

import (
	"sync"
	"testing"
)

var fuzzLib struct {
	once     sync.Once
	lib      *Library
	offerID  int32
	answerID int32
}

// Whatever arrives as a configuration, description or candidate gives an error text at worst,
// never a panic.
func FuzzInputs(f *testing.F) {
	f.Add(uint8(0), []byte(`{"BundlePolicy":3,"ICEServers":[{"url":"stun:127.0.0.1:9","credentialType":"oauth"}]}`))
	f.Add(uint8(0), []byte(`{"ICEServers":[{"urls":["turn:x"],"username":"u","credential":{"a":1}}],"Certificates":[]}`))
	f.Add(uint8(1), []byte(`{"type":"answer","sdp":"v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"}`))
	f.Add(uint8(2), []byte(`{"candidate":"candidate:1 1 udp 2130706431 127.0.0.1 5000 typ host","sdpMid":"0","sdpMLineIndex":0}`))
	f.Add(uint8(2), []byte(`{"candidate":"candidate:1 1 tcp x 127.0.0.1 -5 typ relay raddr"}`))
	f.Add(uint8(15), []byte(`{"type":"offer","sdp":"v=0\r\nm=audio 9 RTP 111\r\na=ice-pwd:x\r\n"}`))
	f.Fuzz(func(t *testing.T, kind uint8, data []byte) {
		fuzzLib.once.Do(func() {
			fuzzLib.lib = New(Callbacks{}, true)
			fuzzLib.offerID, _ = fuzzLib.lib.Offer(1, []byte(loopbackConfig))
		})
		l := fuzzLib.lib
		// A whole answering connection per run is slow: one kind in sixteen.
		switch kind % 16 {
		case 0, 1, 2, 3, 4:
			_, _ = parseConfig(data)
		case 5, 6, 7, 8, 9:
			_ = l.SetAnswerSDP(fuzzLib.offerID, data)
		default:
			_ = l.AddIceCandidate(fuzzLib.offerID, data)
		case 15:
			if id, failed := l.Answer(2, []byte(loopbackConfig), data); !failed {
				l.DeleteConnection(id)
			}
		}
	})
}
