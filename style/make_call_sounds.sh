#!/bin/sh
# Makes the one-to-one call window's sounds: the ring, the dial tone heard while waiting for an
# answer, the busy tone and the end-of-call notes. Needs sox with its MP3 format (Debian: sox
# libsox-fmt-mp3). The results are committed; the build only packs them.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
note() { # file seconds frequency
    sox -n -r 22050 -c 1 "$1" synth "$2" sine "$3" fade q 0.01 "$2" 0.02 vol 0.4
}
gap() { sox -n -r 22050 -c 1 "$1" trim 0 "$2"; }

# Ring: two bursts of alternating notes, then a pause; the player loops it.
note "$tmp/r1.wav" 0.1 880
note "$tmp/r2.wav" 0.1 1100
gap "$tmp/rg.wav" 0.2
gap "$tmp/rp.wav" 1.6
burst="$tmp/r1.wav $tmp/r2.wav $tmp/r1.wav $tmp/r2.wav $tmp/r1.wav $tmp/r2.wav"
# shellcheck disable=SC2086
sox $burst "$tmp/rg.wav" $burst "$tmp/rp.wav" -C 32 mp3/ring.mp3

# Dial tone while waiting: one second of 425 Hz, two of silence; 8-bit 8 kHz keeps the WAV small.
note "$tmp/t1.wav" 1.0 425
gap "$tmp/tg.wav" 2.0
sox "$tmp/t1.wav" "$tmp/tg.wav" -r 8000 -b 8 -e unsigned-integer mp3/tone.wav

# Busy: 425 Hz, 0.35 s on and 0.35 s off.
note "$tmp/b1.wav" 0.35 425
gap "$tmp/bg.wav" 0.35
sox "$tmp/b1.wav" "$tmp/bg.wav" -C 32 mp3/busy.mp3

# End of call: three falling notes, played once.
note "$tmp/e1.wav" 0.15 660
note "$tmp/e2.wav" 0.15 550
note "$tmp/e3.wav" 0.25 440
gap "$tmp/eg.wav" 0.05
sox "$tmp/e1.wav" "$tmp/eg.wav" "$tmp/e2.wav" "$tmp/eg.wav" "$tmp/e3.wav" -C 32 mp3/call_end.mp3
