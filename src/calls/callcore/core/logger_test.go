package core

import (
	"math/rand"
	"os"
	"path/filepath"
	"strconv"
	"strings"
	"testing"
	"time"
)

func TestQuotedSecretsRedacted(t *testing.T) {
	cases := []struct{ in, want string }{
		{`remotePwd: "s3cr3t" remoteUfrag: "u"`, `remotePwd: "" remoteUfrag: "u"`},
		{`{"username":"u","credential":"c","credentialType":0}`, `{"username":"u","credential":"","credentialType":0}`},
		{`Password = "x y"`, `Password = ""`},
		{"PWD\t:\n\"a\" and pwd=\"b\"", "PWD\t:\n\"\" and pwd=\"\""},
		{"pwd\f=\r \"a\"", "pwd\f=\r \"\""},
		{"Credential\"\n: \"a\"", "Credential\"\n: \"\""},
		{`credential: "unterminated`, `credential: "unterminated`},
		{`pwd is "not a value"`, `pwd is "not a value"`},
		{`pwd: x "later"`, `pwd: x "later"`},
		{`passwords: "plural"`, `passwords: "plural"`},
		{`a=ice-pwd:AbC+/9 rest`, `a=ice-pwd: rest`},
		{`paſſword: "beyond ascii" pwd`, `paſſword: "" pwd`},
		{`nothing secret here`, `nothing secret here`},
	}
	for _, c := range cases {
		if got := withoutIcePasswords(c.in); got != c.want {
			t.Errorf("%q\n got %q\nwant %q", c.in, got, c.want)
		}
	}
	// Whatever the text, the quick test never keeps the expression from a match.
	words := []string{"pwd", "PwD", "password", "credential", "CREDENTIAL", "paſſword", "x"}
	glue := []string{`"`, ":", "=", " ", "\t", "\n", "\f", "\r", "\v", "é", "x"}
	r := rand.New(rand.NewSource(1))
	for i := 0; i < 20000; i++ {
		var b strings.Builder
		for n := r.Intn(4); n >= 0; n-- {
			b.WriteString(words[r.Intn(len(words))])
			for m := r.Intn(6); m >= 0; m-- {
				b.WriteString(glue[r.Intn(len(glue))])
			}
		}
		msg := b.String()
		lower := strings.ToLower(msg)
		want := msg
		for _, w := range secretWords {
			if strings.Contains(lower, w) {
				want = quotedSecret.ReplaceAllString(msg, `$1$2""`)
				break
			}
		}
		if got := mayQuoteSecret(msg); !got && want != msg {
			t.Fatalf("%q: skipped, yet the expression gives %q", msg, want)
		}
	}
}

// A line an engine worker logs after the last exported call still reaches the file, and lines
// queued while a write is under way are not left behind.
func TestWorkerLinesReachTheFileOnTheirOwn(t *testing.T) {
	lib := New(Callbacks{}, true)
	dir := t.TempDir()
	lib.SetLogPath(dir)
	ctx := &logContext{lib: lib, facadeID: 1, connectionID: 7}
	var want strings.Builder
	for burst := 0; burst < 3; burst++ {
		for i := 0; i < 50; i++ {
			msg := "burst " + strconv.Itoa(burst) + " line " + strconv.Itoa(i)
			ctx.Trace(msg)
			want.WriteString("levelTrace connectionNumber:7 msg:" + msg + "\r\n")
		}
		deadline := time.Now().Add(10 * time.Second)
		for {
			content, _ := os.ReadFile(filepath.Join(dir, "log.log"))
			if string(content) == want.String() {
				break
			}
			if time.Now().After(deadline) {
				t.Fatalf("burst %d: the file holds %d of %d bytes", burst, len(content), want.Len())
			}
			time.Sleep(5 * time.Millisecond)
		}
	}
}
