package core

import (
	"fmt"
	"strings"

	"github.com/pion/webrtc/v3"
	"github.com/valyala/fastjson"
)

// parseConfig turns the host's configuration object into the engine's. The engine's own JSON
// decoding takes its enums only as strings, so the keys are read by hand: numbers map onto the
// enums as they are, a value of the wrong JSON type refuses the whole configuration, and the
// ICE server list is rebuilt from the items.
func parseConfig(text []byte) (webrtc.Configuration, error) {
	var cfg webrtc.Configuration
	var p fastjson.Parser
	root, err := p.ParseBytes(text)
	if err != nil {
		return cfg, fmt.Errorf("cant pasre config, error: %s", err)
	}
	if err := decodeConfiguration(root, &cfg); err != nil {
		return cfg, fmt.Errorf("cant unmarshal config 2 , error: %s", err)
	}
	cfg.ICEServers = nil
	for _, item := range root.GetArray("ICEServers") {
		cfg.ICEServers = append(cfg.ICEServers, iceServerOf(item))
	}
	return cfg, nil
}

func iceServerOf(item *fastjson.Value) webrtc.ICEServer {
	s := webrtc.ICEServer{URLs: []string{""}, CredentialType: webrtc.ICECredentialTypePassword}
	if item == nil || item.Type() != fastjson.TypeObject {
		return s
	}
	if url := item.Get("url"); url != nil && url.Type() == fastjson.TypeString {
		s.URLs = []string{string(url.GetStringBytes())}
	} else if urls := item.Get("urls"); urls != nil {
		switch urls.Type() {
		case fastjson.TypeString:
			s.URLs = []string{string(urls.GetStringBytes())}
		case fastjson.TypeArray:
			s.URLs = nil
			for _, u := range urls.GetArray() {
				s.URLs = append(s.URLs, string(u.GetStringBytes()))
			}
			if len(s.URLs) == 0 {
				s.URLs = []string{""}
			}
		}
	}
	s.Username = string(item.GetStringBytes("username"))
	s.Credential = string(item.GetStringBytes("credential"))
	if string(item.GetStringBytes("credentialType")) == "oauth" {
		s.CredentialType = webrtc.ICECredentialTypeOauth
	}
	return s
}

type typeError struct {
	value  *fastjson.Value
	field  string
	goType string
}

func (e *typeError) Error() string {
	what := jsonTypeName(e.value.Type())
	if e.value.Type() == fastjson.TypeNumber {
		what = "number " + e.value.String()
	}
	return fmt.Sprintf("json: cannot unmarshal %s into Go struct field %s of type %s", what, e.field, e.goType)
}

func jsonTypeName(t fastjson.Type) string {
	switch t {
	case fastjson.TypeObject:
		return "object"
	case fastjson.TypeArray:
		return "array"
	case fastjson.TypeString:
		return "string"
	case fastjson.TypeNumber:
		return "number"
	case fastjson.TypeTrue, fastjson.TypeFalse:
		return "bool"
	}
	return "null"
}

// fieldOf finds a key the way encoding/json does: an exact match first, else letter case
// ignored; of several keys for one field the last wins.
func fieldOf(o *fastjson.Object, name string) *fastjson.Value {
	var exact, folded *fastjson.Value
	o.Visit(func(key []byte, v *fastjson.Value) {
		if string(key) == name {
			exact = v
		} else if strings.EqualFold(string(key), name) {
			folded = v
		}
	})
	if exact != nil {
		return exact
	}
	return folded
}

func isNull(v *fastjson.Value) bool { return v == nil || v.Type() == fastjson.TypeNull }

func intField(o *fastjson.Object, name, field, goType string, min, max int64) (int64, bool, error) {
	v := fieldOf(o, name)
	if isNull(v) {
		return 0, false, nil
	}
	if v.Type() != fastjson.TypeNumber {
		return 0, false, &typeError{v, field, goType}
	}
	n, err := v.Int64()
	if err != nil || n < min || n > max {
		return 0, false, &typeError{v, field, goType}
	}
	return n, true, nil
}

func decodeConfiguration(root *fastjson.Value, cfg *webrtc.Configuration) error {
	if root.Type() == fastjson.TypeNull {
		return nil
	}
	o, err := root.Object()
	if err != nil {
		return fmt.Errorf("json: cannot unmarshal %s into Go value of type webrtc.Configuration", jsonTypeName(root.Type()))
	}
	const maxInt = int64(^uint32(0) >> 1)
	enums := []struct {
		name, field, goType string
		set                 func(int64)
	}{
		{"iceTransportPolicy", "Configuration.iceTransportPolicy", "webrtc.ICETransportPolicy", func(n int64) { cfg.ICETransportPolicy = webrtc.ICETransportPolicy(n) }},
		{"bundlePolicy", "Configuration.bundlePolicy", "webrtc.BundlePolicy", func(n int64) { cfg.BundlePolicy = webrtc.BundlePolicy(n) }},
		{"rtcpMuxPolicy", "Configuration.rtcpMuxPolicy", "webrtc.RTCPMuxPolicy", func(n int64) { cfg.RTCPMuxPolicy = webrtc.RTCPMuxPolicy(n) }},
		{"sdpSemantics", "Configuration.sdpSemantics", "webrtc.SDPSemantics", func(n int64) { cfg.SDPSemantics = webrtc.SDPSemantics(n) }},
	}
	for _, e := range enums {
		n, ok, err := intField(o, e.name, e.field, e.goType, -maxInt-1, maxInt)
		if err != nil {
			return err
		}
		if ok {
			e.set(n)
		}
	}
	n, ok, err := intField(o, "iceCandidatePoolSize", "Configuration.iceCandidatePoolSize", "uint8", 0, 255)
	if err != nil {
		return err
	}
	if ok {
		cfg.ICECandidatePoolSize = uint8(n)
	}
	if v := fieldOf(o, "peerIdentity"); !isNull(v) {
		if v.Type() != fastjson.TypeString {
			return &typeError{v, "Configuration.peerIdentity", "string"}
		}
		cfg.PeerIdentity = string(v.GetStringBytes())
	}
	if v := fieldOf(o, "certificates"); !isNull(v) {
		// Certificates cannot come from text: an item would be an empty certificate.
		if v.Type() != fastjson.TypeArray {
			return &typeError{v, "Configuration.certificates", "[]webrtc.Certificate"}
		}
		if items := v.GetArray(); len(items) > 0 {
			return &typeError{items[0], "Configuration.certificates", "webrtc.Certificate"}
		}
	}
	if v := fieldOf(o, "iceServers"); !isNull(v) {
		if v.Type() != fastjson.TypeArray {
			return &typeError{v, "Configuration.iceServers", "[]webrtc.ICEServer"}
		}
		for _, item := range v.GetArray() {
			if err := checkIceServer(item); err != nil {
				return err
			}
		}
	}
	return nil
}

func checkIceServer(item *fastjson.Value) error {
	if isNull(item) {
		return nil
	}
	o, err := item.Object()
	if err != nil {
		return &typeError{item, "Configuration.iceServers", "webrtc.ICEServer"}
	}
	if v := fieldOf(o, "username"); !isNull(v) && v.Type() != fastjson.TypeString {
		return &typeError{v, "ICEServer.iceServers.username", "string"}
	}
	// A text credential type is ours to read ("oauth" or not); a number is the engine's.
	if v := fieldOf(o, "credentialType"); !isNull(v) && v.Type() != fastjson.TypeString && v.Type() != fastjson.TypeNumber {
		return &typeError{v, "ICEServer.iceServers.credentialType", "webrtc.ICECredentialType"}
	}
	if v := fieldOf(o, "urls"); !isNull(v) {
		switch v.Type() {
		case fastjson.TypeString:
		case fastjson.TypeArray:
			for _, u := range v.GetArray() {
				if u.Type() != fastjson.TypeString {
					return &typeError{u, "ICEServer.iceServers.urls", "string"}
				}
			}
		default:
			return &typeError{v, "ICEServer.iceServers.urls", "[]string"}
		}
	}
	return nil
}

// configForLog renders the configuration without any ICE user name or credential.
func configForLog(cfg webrtc.Configuration) string {
	var b strings.Builder
	b.WriteString(`{"iceServers":[`)
	for i, s := range cfg.ICEServers {
		if i > 0 {
			b.WriteByte(',')
		}
		b.WriteString(`{"urls":[`)
		for j, u := range s.URLs {
			if j > 0 {
				b.WriteByte(',')
			}
			fmt.Fprintf(&b, "%q", u)
		}
		fmt.Fprintf(&b, `],"credentialType":%q}`, s.CredentialType.String())
	}
	fmt.Fprintf(&b, `],"iceTransportPolicy":%q,"bundlePolicy":%q,"rtcpMuxPolicy":%q,"peerIdentity":%q,"iceCandidatePoolSize":%d,"sdpSemantics":%q}`,
		cfg.ICETransportPolicy.String(), cfg.BundlePolicy.String(), cfg.RTCPMuxPolicy.String(), cfg.PeerIdentity,
		cfg.ICECandidatePoolSize, cfg.SDPSemantics.String())
	return b.String()
}
