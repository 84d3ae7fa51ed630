#!/usr/bin/env python3
"""Opens encrypted message buffers without the client's code.

usage: open_buffer.py <key hex>   stdin: a JSON array of Base64   stdout: a JSON array of texts
A buffer is 00 00 followed by AES-256-ECB (openssl enc, PKCS#7 padding) over the CRC-32 of the
UTF-8 text (little-endian, zlib.crc32) and the text itself. A buffer of another type, one the
key does not open or one whose CRC does not match gives null.
"""
import base64
import json
import struct
import subprocess
import sys
import zlib

key_hex = sys.argv[1]
out = []
for text in json.load(sys.stdin):
    data = base64.b64decode(text)
    if data[:2] != b'\x00\x00':
        out.append(None)
        continue
    run = subprocess.run(['openssl', 'enc', '-d', '-aes-256-ecb', '-K', key_hex],
                         input=data[2:], capture_output=True)
    plain = run.stdout
    if run.returncode != 0 or len(plain) < 4:
        out.append(None)
        continue
    (crc,) = struct.unpack('<I', plain[:4])
    body = plain[4:]
    out.append(body.decode('utf-8') if zlib.crc32(body) == crc else None)
json.dump(out, sys.stdout)
