#!/usr/bin/env python3
"""A stand-in for the streamer program: takes each in.json from the shared directory, prints it
as one line on stdout, and answers through out.json (written beside it and renamed, one file at a
time: the next waits until the client has taken the last).

  fake_streamer.py DIR [--session TEXT] [--events NAME,...] [--check-reply COMMAND]
                       [--no-check-reply]
"""
import argparse
import json
import os
import sys
import time


def put(directory, reply):
    out = os.path.join(directory, "out.json")
    while os.path.exists(out):
        time.sleep(0.01)
    temporary = os.path.join(directory, ".out.partial")
    with open(temporary, "w") as f:
        json.dump(reply, f)
    os.rename(temporary, out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--session", default="")
    parser.add_argument("--events", default="")
    parser.add_argument("--check-reply", default="checkStreamer")
    parser.add_argument("--no-check-reply", action="store_true")
    args = parser.parse_args()
    request = os.path.join(args.dir, "in.json")
    print("ready", flush=True)
    while True:
        try:
            with open(request) as f:
                text = f.read()
            os.remove(request)
        except FileNotFoundError:
            time.sleep(0.01)
            continue
        print(text, flush=True)
        command = json.loads(text).get("command")
        if command == "checkStreamer" and not args.no_check_reply:
            put(args.dir, {"command": args.check_reply})
        elif command == "getSession":
            put(args.dir, {"command": "getSession", "streamerSession": args.session})
            for event in filter(None, args.events.split(",")):
                put(args.dir, {"command": event})


if __name__ == "__main__":
    sys.exit(main())
