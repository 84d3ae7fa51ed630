#!/usr/bin/env python3
"""Writes vault_vectors.json: the vault's byte formats computed with the openssl CLI
(enc -aes-256-ecb -nopad), zlib's CRC-32, Base64 and the compact JSON Qt writes (keys sorted,
UTF-8 unescaped), from fixed keys. Also writes the blobs as seeds for the vault fuzzer.

Run from anywhere: python3 tests/notes/make_vault_vectors.py
"""
import base64
import json
import os
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# The user's own dialog keys by version, and one node's own key.
USER_KEYS = {
    1: bytes.fromhex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"),
    2: bytes.fromhex("f0e1d2c3b4a5968778695a4b3c2d1e0f0f1e2d3c4b5a69788796a5b4c3d2e1f0"),
}
CURRENT = 2  # the newest version encrypts folders
NODE_KEY = bytes.fromhex("7a" * 16 + "5c" * 16)


def aes_ecb(data, key):
    out = subprocess.run(
        ["openssl", "enc", "-aes-256-ecb", "-nopad", "-K", key.hex()],
        input=data, stdout=subprocess.PIPE, check=True).stdout
    assert len(out) == len(data)
    return out


def buffer(payload, key, x923=False):
    """00 00 ‖ AES-256-ECB(CRC-32 LE ‖ payload ‖ padding)."""
    data = zlib.crc32(payload).to_bytes(4, "little") + payload
    n = 16 - len(data) % 16
    data += (bytes(n - 1) + bytes([n])) if x923 else bytes([n]) * n
    return b"\0\0" + aes_ecb(data, key)


def b64(data):
    return base64.b64encode(data).decode("ascii")


def qt_compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"), sort_keys=True).encode()


def key_text(text, version=CURRENT):
    return b64(buffer(text.encode(), USER_KEYS[version], x923=True))


def blob(items, version=CURRENT):
    return b64(buffer(qt_compact(items), USER_KEYS[version]))


ROOT_KEY = key_text("root")
SUB_KEY = "c3ViLWZvbGRlci1rZXk="  # a folder key text is a name, used as it is

# One child of every kind, each with every key its old item has.
EVERY_KIND = [
    {"type": "account", "name": "Почта", "login": "ivan", "password": "пароль 1",
     "email": "ivan@example.org", "uri": "https://mail.example.org", "comment": "рабочая"},
    {"type": "card", "nameNode": "Карта", "numberCard": "4111 1111 1111 1111", "month": "07",
     "year": "29", "name": "Иван", "surname": "Петров", "cvc": "123", "comment": "основная"},
    {"type": "contact", "nameNode": "Сосед", "name": "Пётр", "surname": "Сидоров",
     "company": "ООО «Ромашка»", "number": "+7 900 000-00-00", "email": "p@example.org",
     "address": "ул. Ленина, 1", "comment": "с пятого этажа"},
    {"type": "note", "name": "Список", "content": "хлеб\nмолоко \"3.2%\"\t\\ /"},
    {"type": "file", "name": "отчёт.pdf", "key_file": "ZmlsZS1rZXk=", "size": "2048",
     "type_file": "pdf"},
    {"type": "folder", "name": "Работа", "key": SUB_KEY},
]

SUB_FOLDER = [
    {"type": "folderUp", "name": "Мои записи", "key": ROOT_KEY},
    {"type": "note", "name": "Пусто", "content": ""},
]

DISPLAY = {"title": "Пароли", "type": 2}
NODE = {
    "id": 42,
    "parent_id": 7,
    "key": b64(buffer(NODE_KEY, USER_KEYS[1])),
    "key_version": 1,
    "display_info": b64(buffer(qt_compact(DISPLAY), NODE_KEY)),
    "value": "",
}

vectors = {
    "user_keys": {str(v): k.hex() for v, k in USER_KEYS.items()},
    "current_version": CURRENT,
    "node_key": NODE_KEY.hex(),
    "root_key_text": ROOT_KEY,
    # What a vault written before the newest version arrived holds.
    "root_key_text_v1": key_text("root", 1),
    "every_kind_blob_v1": blob(EVERY_KIND, 1),
    "empty_root_blob": blob([]),
    "every_kind_items": EVERY_KIND,
    "every_kind_blob": blob(EVERY_KIND),
    "sub_folder_key": SUB_KEY,
    "sub_folder_items": SUB_FOLDER,
    "sub_folder_blob": blob(SUB_FOLDER),
    "node_json": NODE,
    "display_plain": qt_compact(DISPLAY).decode(),
}

with open(os.path.join(HERE, "vault_vectors.json"), "w", encoding="utf-8") as f:
    json.dump(vectors, f, ensure_ascii=False, indent=1, sort_keys=True)
    f.write("\n")

seeds = os.path.join(ROOT, "fuzz", "seeds", "fuzz_vault")
os.makedirs(seeds, exist_ok=True)
for name in ("empty_root_blob", "every_kind_blob", "sub_folder_blob"):
    with open(os.path.join(seeds, name), "wb") as f:
        f.write(b"B" + vectors[name].encode())
with open(os.path.join(seeds, "node_json"), "wb") as f:
    f.write(b"N" + qt_compact(NODE))
with open(os.path.join(seeds, "every_kind_plain"), "wb") as f:
    f.write(b"P" + qt_compact(EVERY_KIND))
