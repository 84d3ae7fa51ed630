package core

import (
	"fmt"
	"os"
	"path/filepath"
	"regexp"
	"strconv"
	"strings"
	"time"

	"github.com/pion/logging"
)

// logContext binds log lines to one connection (or to none: both ids -1). It is also the
// engine's logger factory, so pion's own components log through the same road.
type logContext struct {
	lib          *Library
	facadeID     int32
	connectionID int32
}

func (c *logContext) write(level, msg string) {
	c.lib.writeLog(c.facadeID, c.connectionID, level, msg)
}

func (c *logContext) Trace(msg string)                  { c.write("Trace", msg) }
func (c *logContext) Tracef(f string, a ...interface{}) { c.Trace(fmt.Sprintf(f, a...)) }
func (c *logContext) Debug(msg string)                  { c.write("Debug", msg) }
func (c *logContext) Debugf(f string, a ...interface{}) { c.Debug(fmt.Sprintf(f, a...)) }
func (c *logContext) Info(msg string)                   { c.write("Info", msg) }
func (c *logContext) Infof(f string, a ...interface{})  { c.Info(fmt.Sprintf(f, a...)) }
func (c *logContext) Warn(msg string)                   { c.write("Warn", msg) }
func (c *logContext) Warnf(f string, a ...interface{})  { c.Warn(fmt.Sprintf(f, a...)) }
func (c *logContext) Error(msg string)                  { c.write("Error", msg) }
func (c *logContext) Errorf(f string, a ...interface{}) { c.Error(fmt.Sprintf(f, a...)) }

// NewLogger serves every engine scope with the connection's own logger.
func (c *logContext) NewLogger(string) logging.LeveledLogger { return c }

// SetLogPath names the directory of "log.log"; the file is emptied by the first line written
// after it. Without a directory, lines reach only the host. Lines still pending go to the file
// they were written for.
func (l *Library) SetLogPath(dir string) {
	l.fileMu.Lock()
	defer l.fileMu.Unlock()
	for {
		l.logMu.Lock()
		if len(l.logPending) == 0 {
			if dir == "" {
				l.logFile = ""
			} else {
				l.logFile = filepath.Join(dir, "log.log")
			}
			l.logGeneration++
			l.logMu.Unlock()
			break
		}
		l.writeQueued()
	}
	if l.logOut != nil {
		l.logOut.Close()
		l.logOut = nil
	}
}

// Lines logged by the engine's workers wait this long for the file, so that a burst (a DTLS
// handshake logs dozens of lines) goes out in one write rather than holding up the handshake
// with one write per line. An exported call still returns with every line so far in the file.
const logFlushDelay = 20 * time.Millisecond

// writeLog queues one line for the file and hands it to the host; lines reach the file in the
// order the host got them.
func (l *Library) writeLog(facadeID, connectionID int32, level, msg string) {
	msg = withoutIcePasswords(msg)
	l.logMu.Lock()
	defer l.logMu.Unlock()
	if l.logFile != "" {
		// Piece by piece into the queue: a set-up logs a hundred lines or more, and a line
		// made whole first would be one more allocation each.
		p := append(l.logPending, "level"...)
		p = append(p, level...)
		p = append(p, " connectionNumber:"...)
		p = strconv.AppendInt(p, int64(connectionID), 10)
		p = append(p, " msg:"...)
		p = append(p, msg...)
		l.logPending = append(p, "\r\n"...)
		if !l.logFlushing {
			l.logFlushing = true
			time.AfterFunc(logFlushDelay, l.flushLater)
		}
	}
	if l.cb.Log != nil {
		// One buffer for every line, which the host does not keep; with room for the NUL the C
		// side adds to read it in place.
		const head, separator = "Level: ", ", Log:"
		need := len(head) + len(level) + len(separator) + len(msg) + 1
		if cap(l.logText) < need {
			l.logText = make([]byte, 0, need)
		}
		text := append(append(append(append(l.logText[:0], head...), level...), separator...), msg...)
		l.logText = text[:0]
		l.cb.Log(facadeID, text)
	}
}

// flushLater writes what the workers have queued since the flush was scheduled.
func (l *Library) flushLater() {
	l.fileMu.Lock()
	defer l.fileMu.Unlock()
	l.logMu.Lock()
	l.logFlushing = false // a line queued from here on schedules the next flush
	l.logMu.Unlock()
	l.writeAllQueued()
}

// writeAllQueued writes until the queue is empty. Under fileMu.
func (l *Library) writeAllQueued() {
	for {
		l.logMu.Lock()
		if len(l.logPending) == 0 {
			l.logMu.Unlock()
			return
		}
		l.writeQueued()
	}
}

// takePending hands over the queued lines with the generation of the path they belong to; the
// caller writes them, under fileMu, and then calls donePending. Under logMu.
func (l *Library) takePending() ([]byte, uint64) {
	pending := l.logPending
	l.logPending = l.logSpare[:0]
	l.logSpare = nil
	l.logWriting = true
	return pending, l.logGeneration
}

// writeQueued writes the queued lines to their file, with logMu held on entry and released on
// return. Under fileMu.
func (l *Library) writeQueued() {
	pending, generation := l.takePending()
	l.logMu.Unlock()
	l.writeFile(pending, generation)
	l.logMu.Lock()
	l.donePending(pending)
	l.logMu.Unlock()
}

// donePending takes the written buffer back for reuse. Under logMu.
func (l *Library) donePending(written []byte) {
	l.logWriting = false
	if l.logSpare == nil && cap(written) <= 1<<16 {
		l.logSpare = written[:0]
	}
}

// syncLog puts whatever is queued or being written into the file before an exported call
// returns; with nothing of the kind it costs one uncontended lock.
func (l *Library) syncLog() {
	l.logMu.Lock()
	idle := len(l.logPending) == 0 && !l.logWriting
	l.logMu.Unlock()
	if !idle {
		l.fileMu.Lock()
		l.writeAllQueued()
		l.fileMu.Unlock()
	}
}

// writeFile appends lines queued under the given generation of the path. Under fileMu.
func (l *Library) writeFile(lines []byte, generation uint64) {
	if len(lines) == 0 {
		return
	}
	if l.logOut != nil && l.logOutGeneration != generation {
		l.logOut.Close()
		l.logOut = nil
	}
	if l.logOut == nil {
		l.logMu.Lock()
		path := l.logFile
		current := l.logGeneration == generation
		l.logMu.Unlock()
		if !current || path == "" {
			return // cannot happen: SetLogPath writes what is queued before it changes the path
		}
		flags := os.O_WRONLY | os.O_CREATE | os.O_APPEND
		if l.logStartedGeneration != generation {
			flags |= os.O_TRUNC
		}
		f, err := os.OpenFile(path, flags, 0o600)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
			return
		}
		if l.logStartedGeneration != generation {
			// An older file may have been made with wider permissions.
			_ = f.Chmod(0o600)
			l.logStartedGeneration = generation
		}
		l.logOut, l.logOutGeneration = f, generation
	}
	if _, err := l.logOut.Write(lines); err != nil {
		fmt.Fprintln(os.Stderr, err)
	}
}

// quotedSecret is a password or credential the engine quotes in its own lines
// ("remotePwd: \"...\"").
var quotedSecret = regexp.MustCompile(`(?i)(pwd|password|credential)("?\s*[:=]\s*)"[^"]*"`)

// withoutIcePasswords drops the value of every "ice-pwd" attribute, whether the description
// is raw SDP or escaped inside JSON, and of every quoted password or credential.
func withoutIcePasswords(msg string) string {
	if mayQuoteSecret(msg) {
		msg = quotedSecret.ReplaceAllString(msg, `$1$2""`)
	}
	const key = "ice-pwd:"
	if !strings.Contains(msg, key) {
		return msg
	}
	var b strings.Builder
	for {
		i := strings.Index(msg, key)
		if i < 0 {
			b.WriteString(msg)
			return b.String()
		}
		b.WriteString(msg[:i+len(key)])
		msg = msg[i+len(key):]
		j := 0
		for j < len(msg) && isIceChar(msg[j]) {
			j++
		}
		msg = msg[j:]
	}
}

var secretWords = []string{"pwd", "password", "credential"}

// mayQuoteSecret tells, without the cost of the expression (a DTLS handshake logs dozens of
// lines, descriptions are kilobytes), whether quotedSecret can match: a word in any letter case,
// then an optional quote, blanks, ':' or '=', blanks and a quote. Text beyond ASCII is left to
// the expression whenever it holds a word.
func mayQuoteSecret(msg string) bool {
	// The value is quoted: without a quote there is nothing to find (most lines).
	if strings.IndexByte(msg, '"') < 0 {
		return false
	}
	for i := 0; i < len(msg); i++ {
		if msg[i] >= 0x80 {
			lower := strings.ToLower(msg)
			for _, w := range secretWords {
				if strings.Contains(lower, w) {
					return true
				}
			}
			return false
		}
	}
	for _, w := range secretWords {
		for from := 0; from+len(w) <= len(msg); from++ {
			if asciiEqualFold(msg[from:from+len(w)], w) && separatorThenQuote(msg[from+len(w):]) {
				return true
			}
		}
	}
	return false
}

func asciiEqualFold(s, lowerWord string) bool {
	for i := 0; i < len(s); i++ {
		c := s[i]
		if 'A' <= c && c <= 'Z' {
			c += 'a' - 'A'
		}
		if c != lowerWord[i] {
			return false
		}
	}
	return true
}

// separatorThenQuote matches the start of s against "?\s*[:=]\s*" as the expression does.
func separatorThenQuote(s string) bool {
	blank := func(c byte) bool { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' }
	k := 0
	if k < len(s) && s[k] == '"' {
		k++
	}
	for k < len(s) && blank(s[k]) {
		k++
	}
	if k >= len(s) || s[k] != ':' && s[k] != '=' {
		return false
	}
	k++
	for k < len(s) && blank(s[k]) {
		k++
	}
	return k < len(s) && s[k] == '"'
}

func isIceChar(c byte) bool {
	return c >= 'a' && c <= 'z' || c >= 'A' && c <= 'Z' || c >= '0' && c <= '9' || c == '+' || c == '/'
}
