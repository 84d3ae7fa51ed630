#!/usr/bin/env python3
"""Writes a development-server fixture whose account "bench" sees the benchmarks' contact list.

Usage: login_fixture.py SOURCE_FIXTURES_DIR OUT_DIR [USERS GROUPS CHATS]
By default the list is the one bench/ContactListFixture.h builds: 10,000 users (the account itself among
them), 500 groups and 1,000 chats, drawn from the same xorshift sequence in the same order, so
that the two stay alike. The server sends each contact as an account of its own with the
contact's entry laid over it, so every contact is an account here; all of them carry one real
public key. Prints the login and the password.
"""
import json
import os
import shutil
import sys

OWN_ID = 1
LOGIN = "bench"
PASSWORD = "bench-login-1"


def main():
    source, out = sys.argv[1:3]
    counts = [int(a) for a in sys.argv[3:6]] or [10000, 500, 1000]
    USER_COUNT, GROUP_COUNT, CHAT_COUNT = counts  # noqa: N806
    keys = os.path.join(out, "keys")
    os.makedirs(keys, exist_ok=True)
    # The account's own pair, so that the log-in makes no key pair of its own.
    shutil.copy(os.path.join(source, "keys", "alice.pem"), os.path.join(keys, "bench.pem"))
    shutil.copy(os.path.join(source, "keys", "alice.pub.pem"), os.path.join(keys, "bench.pub.pem"))

    x = 2463534242

    def next_():
        nonlocal x
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        return x

    auth = ["authed", "authed", "authed", "requested", "deleted"]
    groups = [{"id": 10 + i, "name": "Group %d" % i} for i in range(GROUP_COUNT)]

    accounts = []
    contacts = []
    for i in range(USER_COUNT):
        uid = OWN_ID + i
        # The same draws in the same order as the C++ list.
        entry = {"id": uid, "auth": auth[next_() % 5]}
        next_()  # presence: the server reports its own
        entry["group_id"] = int(10 + next_() % GROUP_COUNT) if next_() % 4 else 0
        entry["email"] = "user%d@example.org" % uid
        entry["info_private"] = {}
        if next_() % 2:
            entry["last_time_msg"] = 1600000000 + next_() % 10000000
        account = {"id": uid, "login": "user%d" % uid, "name": "Пользователь %d" % uid,
                   "public_key": "keys/bench.pub.pem",
                   "info_public": {"city": "Tver", "position": "Engineer"}}
        if uid == OWN_ID:
            account.update(login=LOGIN, password=PASSWORD, private_key="keys/bench.pem")
        else:
            contacts.append(entry)
        accounts.append(account)

    chats = []
    for i in range(CHAT_COUNT):
        size = 3 + next_() % 18
        members = []
        for _ in range(size):
            members.append(OWN_ID + next_() % USER_COUNT if next_() % 20
                           else 100000 + next_() % 500)
        chats.append({"id": 50000 + i, "name": "Chat %d" % i,
                      "owner": OWN_ID + next_() % USER_COUNT, "users": members,
                      "info": '{"chat_icon":"data:image/png;base64,iVBORw0KGgo="}',
                      "last_time_msg": "2021-03-05 07:08:%02d" % (i % 60)})

    own = accounts[0]
    own.update(groups=groups, contacts=contacts, chats=chats, unread={})
    with open(os.path.join(source, "demo.json")) as f:
        config = json.load(f)["config"]
    with open(os.path.join(out, "bench.json"), "w") as f:
        json.dump({"config": config, "registration_codes": [], "accounts": accounts}, f,
                  ensure_ascii=False)
    print(LOGIN, PASSWORD)


main()
