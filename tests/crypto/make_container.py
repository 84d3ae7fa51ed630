#!/usr/bin/env python3
"""Builds the expected file container, or the whole upload body around it, without the client's code.

usage: make_container.py <plain file> <key hex> <out file> [<boundary> <file name>]
The container is 00 00 followed by AES-256-ECB over CRC-32 (little-endian) of the file and the
file itself with PKCS#7 padding at the end; the 1 MiB pieces are block-aligned, so encrypting the
whole stream at once gives the same bytes.
With a boundary and a file name the output is the upload body instead: one multipart part named
"uf" holding the container, the name with backslash and double quote escaped by a backslash and
control characters written as "_".
"""
import struct
import subprocess
import sys
import zlib

plain_path, key_hex, out_path = sys.argv[1:4]
with open(plain_path, 'rb') as f:
    data = f.read()
stream = struct.pack('<I', zlib.crc32(data)) + data
cipher = subprocess.run(['openssl', 'enc', '-aes-256-ecb', '-K', key_hex[:64]],
                        input=stream, capture_output=True, check=True).stdout
out = b'\x00\x00' + cipher
if len(sys.argv) > 5:
    boundary = sys.argv[4].encode('ascii')
    name = ''.join('_' if ord(c) < 0x20 or ord(c) == 0x7f else ('\\' + c if c in '"\\' else c)
                   for c in sys.argv[5])
    out = (b'--' + boundary + b'\r\n'
           + b'Content-Disposition: form-data; name="uf"; filename="' + name.encode('utf-8')
           + b'"\r\nContent-Type: application/octet-stream\r\n\r\n'
           + out + b'\r\n--' + boundary + b'--\r\n')
with open(out_path, 'wb') as f:
    f.write(out)
