#!/bin/sh
# Makes the notification tone: two soft notes, 0.4 s in all. Needs sox with its MP3 format
# (Debian: sox libsox-fmt-mp3). The result is committed; the build only packs it.
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox -n -r 44100 -c 1 "$tmp/a.wav" synth 0.16 sine 880 fade q 0.005 0.16 0.12 vol 0.5
sox -n -r 44100 -c 1 "$tmp/b.wav" synth 0.24 sine 1318.5 fade q 0.005 0.24 0.2 vol 0.5
sox "$tmp/a.wav" "$tmp/b.wav" -C 64 mp3/newmsg3.mp3
