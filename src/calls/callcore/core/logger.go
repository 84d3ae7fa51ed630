package core

import (
	"fmt"
	"os"
	"path/filepath"
	"regexp"
	"strings"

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
// after it. Without a directory, lines reach only the host.
func (l *Library) SetLogPath(dir string) {
	l.logMu.Lock()
	defer l.logMu.Unlock()
	if dir == "" {
		l.logFile = ""
	} else {
		l.logFile = filepath.Join(dir, "log.log")
	}
	l.logStarted = false
}

func (l *Library) writeLog(facadeID, connectionID int32, level, msg string) {
	msg = withoutIcePasswords(msg)
	l.logMu.Lock()
	defer l.logMu.Unlock()
	if l.logFile != "" {
		flags := os.O_WRONLY | os.O_CREATE | os.O_APPEND
		if !l.logStarted {
			flags |= os.O_TRUNC
		}
		f, err := os.OpenFile(l.logFile, flags, 0o600)
		if err != nil {
			fmt.Fprintln(os.Stderr, err)
		} else {
			if !l.logStarted {
				// An older file may have been made with wider permissions.
				_ = f.Chmod(0o600)
				l.logStarted = true
			}
			line := "level" + level + " connectionNumber:" + fmt.Sprint(connectionID) + " msg:" + msg + "\r\n"
			if _, err := f.WriteString(line); err != nil {
				fmt.Fprintln(os.Stderr, err)
			}
			f.Close()
		}
	}
	if l.cb.Log != nil {
		l.cb.Log(facadeID, []byte(fmt.Sprintf("Level: %s, Log:%s", level, msg)))
	}
}

// quotedSecret is a password or credential the engine quotes in its own lines
// ("remotePwd: \"...\"").
var quotedSecret = regexp.MustCompile(`(?i)(pwd|password|credential)("?\s*[:=]\s*)"[^"]*"`)

// withoutIcePasswords drops the value of every "ice-pwd" attribute, whether the description
// is raw SDP or escaped inside JSON, and of every quoted password or credential.
func withoutIcePasswords(msg string) string {
	lower := strings.ToLower(msg)
	if strings.Contains(lower, "pwd") || strings.Contains(lower, "password") || strings.Contains(lower, "credential") {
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

func isIceChar(c byte) bool {
	return c >= 'a' && c <= 'z' || c >= 'A' && c <= 'Z' || c >= '0' && c <= '9' || c == '+' || c == '/'
}
