#!/usr/bin/env python3
"""Encrypted buffers of message texts, made without the client's code.

usage: make_buffer.py <key hex>   stdin: a JSON array of texts   stdout: a JSON array of Base64
Each buffer is 00 00 followed by AES-256-ECB (openssl enc, PKCS#7 padding) over the CRC-32 of the
UTF-8 text (little-endian, zlib.crc32) and the text itself.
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
    data = text.encode('utf-8')
    stream = struct.pack('<I', zlib.crc32(data)) + data
    cipher = subprocess.run(['openssl', 'enc', '-aes-256-ecb', '-K', key_hex],
                            input=stream, capture_output=True, check=True).stdout
    out.append(base64.b64encode(b'\x00\x00' + cipher).decode('ascii'))
json.dump(out, sys.stdout)
