#!/usr/bin/env python3
"""Builds the expected file container without the client's code.

usage: make_container.py <plain file> <key hex> <container file>
The container is 00 00 followed by AES-256-ECB over CRC-32 (little-endian) of the file and the
file itself with PKCS#7 padding at the end; the 1 MiB pieces are block-aligned, so encrypting the
whole stream at once gives the same bytes.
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
with open(out_path, 'wb') as f:
    f.write(b'\x00\x00' + cipher)
