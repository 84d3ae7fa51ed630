#!/usr/bin/env python3
"""The fuzzers' seeds, made from the test server's demo fixture (tests/server/fixtures) in the
shapes of the frames the test server sends (tests/server/*.cpp): one seed at least for every
command or record family a fuzzer reads, its success and its error shapes.

usage: fuzz/seeds/make_seeds.py      (needs the openssl and ImageMagick convert commands)

Writes the seeds named "fx-*" in fuzz/seeds/<fuzzer>/ again and removes "fx-*" seeds it no longer
makes; the other seeds there are left alone. The output is the same from run to run: the one
randomised step, OAEP padding, takes a fixed seed here.

The dispatcher, history and vault fuzzers have small worlds of their own, with their own ids and
keys: the demo's records are moved into them (the WORLDS table mirrors those fuzzers' sources),
so that what the demo encrypts decrypts there too. The call, file record and client fuzzers use the
demo's ids as they are.
"""
import base64
import hashlib
import json
import os
import re
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
FIXTURES = os.path.join(ROOT, 'tests', 'server', 'fixtures')
DEMO = json.load(open(os.path.join(FIXTURES, 'demo.json'), encoding='utf-8'))

ALICE, BOB, CAROL, DAVE = 1001, 1002, 1003, 1004
DEMO_CHAT, SECOND_CHAT = 5001, 5002
# Received times of the records made here: fixed, so that the seeds stay the same.
NOW = 1765800000

# The fuzzers' own worlds: the demo's ids moved to theirs, and the keys they hold.
WORLDS = {
    # fuzz_dispatch.cpp: own 100, a peer 5 with a dialog key, a chat 20 of the two.
    'dispatch': {
        'ids': {ALICE: 100, BOB: 5, DEMO_CHAT: 20},
        'dialog_key': b'0123456789abcdef0123456789abcdef',
        'chat_key': b'chat-key-for-the-fuzzer-0123456x',
    },
    # fuzz_history.cpp: own 100, Anna 5, Vera 7, chat 20; one key, version 1, for both.
    'history': {
        'ids': {ALICE: 100, BOB: 5, CAROL: 7, DEMO_CHAT: 20},
        'dialog_key': b'fuzz-key-of-the-history-target!!',
        'chat_key': b'fuzz-key-of-the-history-target!!',
    },
}
# fuzz_vault.cpp: the user keys of versions 1 and 2.
VAULT_KEYS = {
    1: bytes.fromhex('00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff'),
    2: bytes.fromhex('f0e1d2c3b4a5968778695a4b3c2d1e0f0f1e2d3c4b5a69788796a5b4c3d2e1f0'),
}

# ---------------------------------------------------------------------------------------------
# Formats, made without the client's code


def ecb(data, key):
    return subprocess.run(['openssl', 'enc', '-aes-256-ecb', '-nopad', '-K', key.hex()],
                          input=data, capture_output=True, check=True).stdout


def seal(plain, key, x923=False):
    """00 00 + AES-256-ECB over the CRC-32 (LE) of the plaintext, the plaintext and padding."""
    if isinstance(plain, str):
        plain = plain.encode('utf-8')
    stream = struct.pack('<I', zlib.crc32(plain)) + plain
    pad = 16 - len(stream) % 16
    stream += (bytes(pad - 1) + bytes([pad])) if x923 else bytes([pad]) * pad
    return base64.b64encode(b'\0\0' + ecb(stream, key)).decode('ascii')


def mgf1(seed, length):
    out = b''
    counter = 0
    while len(out) < length:
        out += hashlib.sha1(seed + struct.pack('>I', counter)).digest()
        counter += 1
    return out[:length]


def oaep_wrap(message, public_pem, private_pem, label):
    """RSA-OAEP (SHA-1, MGF1-SHA-1, empty label) with a seed derived from `label`; checked by
    openssl, which must unwrap it again with the private key."""
    text = subprocess.run(['openssl', 'rsa', '-RSAPublicKey_in', '-in', public_pem, '-noout',
                           '-text'], capture_output=True, check=True, text=True).stdout
    modulus = int(''.join(re.search(r'Modulus:\n((?:\s+[0-9a-f:]+\n)+)', text).group(1).split())
                  .replace(':', ''), 16)
    exponent = int(re.search(r'Exponent: (\d+)', text).group(1))
    k = (modulus.bit_length() + 7) // 8
    h = hashlib.sha1(b'').digest()
    block = h + bytes(k - len(message) - 2 * len(h) - 2) + b'\x01' + message
    seed = hashlib.sha1(label.encode()).digest()
    masked = bytes(a ^ b for a, b in zip(block, mgf1(seed, k - len(h) - 1)))
    masked_seed = bytes(a ^ b for a, b in zip(seed, mgf1(masked, len(h))))
    wrapped = pow(int.from_bytes(b'\0' + masked_seed + masked, 'big'), exponent,
                  modulus).to_bytes(k, 'big')
    back = subprocess.run(['openssl', 'pkeyutl', '-decrypt', '-inkey', private_pem, '-pkeyopt',
                           'rsa_padding_mode:oaep'], input=wrapped, capture_output=True,
                          check=True).stdout
    assert back == message, 'OAEP check failed'
    return base64.b64encode(wrapped).decode('ascii')


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(',', ':'), sort_keys=True)


def in_order(value):
    """Compact JSON with the keys in the order given, as the server writes its lists."""
    return json.dumps(value, ensure_ascii=False, separators=(',', ':'))


def key_file(name):
    return os.path.join(FIXTURES, 'keys', name)


def pem(name):
    return open(key_file(name), encoding='ascii').read()

# ---------------------------------------------------------------------------------------------
# The demo as the test server serves it to alice


def account(account_id):
    return next(a for a in DEMO['accounts'] if a['id'] == account_id)


def user_object(entry):
    user = {'id': entry['id'], 'login': entry['login'], 'name': entry['name'],
            'status': 'online'}
    if entry.get('public_key'):
        user['pub_key'] = pem(os.path.basename(entry['public_key']))
    if entry.get('info_public'):
        user['info_public'] = entry['info_public']
    return user


def contact_record(own_id, contact_id):
    user = user_object(account(contact_id))
    for entry in account(own_id)['contacts']:
        if entry['id'] == contact_id:
            user.update(entry)
    return user


def contact_list(own_id):
    own = account(own_id)
    users = [user_object(own)] + [contact_record(own_id, c['id']) for c in own['contacts']]
    return {'command': 'contact_list', 'groups': own['groups'], 'users': users,
            'chats': own['chats']}


def conversation_keys(users=None, chat=None):
    for entry in DEMO['conversation_keys']:
        if (users and sorted(entry.get('users', [])) == sorted(users)) or \
                (chat and entry.get('chat') == chat):
            return {int(v): bytes.fromhex(k) for v, k in entry['keys'].items()}
    return {}


def history_records(users=None, chat=None):
    """The records a history page holds, without the generated filler: texts sealed under the
    conversation's key, files as "file_sent" records."""
    for entry in DEMO['history']:
        if (users and sorted(entry.get('users', [])) == sorted(users)) or \
                (chat and entry.get('chat') == chat):
            break
    else:
        return []
    keys = conversation_keys(users, chat)
    records = []
    for number, row in enumerate(entry.get('records', []), start=1):
        record = {k: v for k, v in row.items() if k not in ('days_ago', 'at', 'text', 'file', 'ttl')}
        record['msg_id'] = number
        record['receivedtime'] = NOW - row.get('days_ago', 0) * 86400 + number * 60
        if users:
            record.setdefault('to', users[1] if row.get('from') == users[0] else users[0])
        else:
            record['chat_id'] = chat
        version = row.get('key_version', max(keys) if keys else 1)
        key = keys.get(version, bytes(32))
        if 'file' in row:
            info = {'key': hashlib.sha256(row['file']['name'].encode()).hexdigest()[:16],
                    'name': row['file']['name'], 'size': str(len(row['file']['content'].encode()))}
            record.update(type='file_sent', key_version=version, msg=compact(info))
            record.setdefault('readed', 1)
        if 'text' in row:
            record['key_version'] = version
            record['msg'] = seal(row['text'], key)
            record['_held'] = version in keys
            record.setdefault('readed', 1)
            if record.get('type') == 'msg_sd':
                record['sd_text'] = record['msg']
                record['msg'] = compact({'ttl': row.get('ttl', 60), 'time_passed': 0})
        records.append(record)
    return records


def demo_files(own_id):
    """Alice's file list: the files of her conversations, as TestServerState::listFile keeps
    them."""
    files = []
    for entry in DEMO['history']:
        users, chat = entry.get('users'), entry.get('chat')
        members = users or next(c for c in account(own_id)['chats'] if c['id'] == chat)['users']
        if own_id not in members:
            continue
        keys = conversation_keys(users, chat)
        for row in entry.get('records', []):
            if 'file' not in row:
                continue
            sender = row['from']
            version = row.get('key_version', max(keys) if keys else 1)
            peer = 0 if chat else (users[1] if sender == users[0] else users[0])
            mine = 1 if sender == own_id else 0
            files.append({
                'file_id': len(files) + 1, 'name': row['file']['name'],
                'size': str(len(row['file']['content'].encode())), 'my': mine,
                'account_id': own_id,
                'user_id': sender if (chat or not mine) else peer, 'chat_id': chat or 0,
                'sender_id': sender, 'time': NOW - row.get('days_ago', 0) * 86400,
                'key_version': version,
                'file_key': hashlib.sha256(row['file']['name'].encode()).hexdigest()[:16]})
    return files


def moved(value, ids):
    """A record with the demo's ids replaced by a world's: under id-like keys and in id lists."""
    id_keys = {'id', 'from', 'to', 'user_id', 'chat_id', 'owner', 'uup_id', 'your_id',
               'contact_id', 'from_user_id', 'to_user_id', 'sender_id', 'account_id'}
    if isinstance(value, dict):
        out = {}
        for k, v in value.items():
            if k in id_keys and isinstance(v, int):
                out[k] = ids.get(v, v)
            elif k in id_keys and isinstance(v, str) and v.isdigit():
                out[k] = str(ids.get(int(v), int(v)))
            elif k == 'users' and isinstance(v, list) and all(isinstance(x, int) for x in v):
                out[k] = [ids.get(x, x) for x in v]
            else:
                out[k] = moved(v, ids)
        return out
    if isinstance(value, list):
        return [moved(v, ids) for v in value]
    return value


def resealed(records, world, chat=False):
    """Records moved into a world, their texts sealed again under the world's key (version 1)."""
    key = world['chat_key' if chat else 'dialog_key']
    out = []
    for record in records:
        record = moved(record, world['ids'])
        # A version nobody holds stays one: sealed under another key.
        held = record.pop('_held', True)
        if 'sd_text' in record:
            record['sd_text'] = seal('Код от переговорной: 4711.', key)
            record['key_version'] = 1
        elif record.get('type', 'msg') == 'msg' and 'msg' in record:
            record['msg'] = seal('Текст из демо', key if held else bytes(32))
            record['key_version'] = 1 if held else record['key_version']
        elif record.get('type') == 'file_sent':
            record['key_version'] = 1
        out.append(record)
    return out

# ---------------------------------------------------------------------------------------------
# Writing


made = {}


def write(fuzzer, name, content):
    if isinstance(content, (dict, list)):
        content = compact(content)
    if isinstance(content, str):
        content = content.encode('utf-8')
    made.setdefault(fuzzer, set()).add('fx-' + name)
    folder = os.path.join(HERE, fuzzer)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'fx-' + name), 'wb') as out:
        out.write(content)


def script(*steps):
    return '\n'.join(s if isinstance(s, str) else compact(s) for s in steps) + '\n'


def frame(command, **fields):
    return dict(fields, command=command)

# ---------------------------------------------------------------------------------------------
# fuzz_dispatch: every command the incoming dispatcher routes, as the server sends it to alice,
# moved into the dispatcher fuzzer's world


def dispatch_seeds():
    world = WORLDS['dispatch']
    ids = world['ids']
    alice = account(ALICE)
    dialog = resealed(history_records(users=[ALICE, BOB]), world)
    chat = resealed(history_records(chat=DEMO_CHAT), world, chat=True)

    def note(records, kind, sender=BOB, **changes):
        record = dict(next(r for r in records if r.get('type', 'msg') == kind and
                           r.get('from') == ids.get(sender, sender)))
        record.pop('type', None)
        record.update(changes)
        return record

    def put(seed, command, **fields):
        write('fuzz_dispatch', seed, moved(frame(command, **fields), ids))

    def between(a, b, **more):
        return dict({'from': a, 'to': b}, **more)

    # The connection and the account.
    put('auth', 'auth', code='ok', uup_id=ALICE)
    put('auth-nobody', 'auth', code='ok', uup_id=0)
    put('server_info', 'server_info', config=DEMO['config'])
    put('server_info-ice', 'server_info', config=dict(
        DEMO['config'], iceServers=[{'url': 'turn:127.0.0.1:3478', 'username': 'u',
                                     'credential': 'p'}]))
    # The largest file the server takes, at the edges of what the client reads.
    for name, limit in (('int-max', 2**31 - 1), ('past-int', 2**31), ('past-2-53', 2**53 + 1),
                        ('qint64-max', 2**63 - 1), ('past-qint64', 2**63), ('huge', 1e308),
                        ('negative', -1), ('int-min', -2**31), ('fraction', 1.5)):
        put('server_info-max-file-size-' + name, 'server_info',
            config=dict(DEMO['config'], MAX_FILE_SIZE=limit))
    put('login-error', 'login', status='error', error='Неверный логин или пароль')
    put('auth_failed', 'auth_failed')
    put('not_authorized', 'not_authorized')
    put('logout', 'logout')
    put('change_session', 'change_session')
    put('contact_list', 'contact_list', **{k: v for k, v in contact_list(ALICE).items()
                                           if k != 'command'})
    put('contact_list-empty', 'contact_list', groups=[], users=[], chats=[])
    unread = {kind: {str(ids.get(int(k), int(k))): n for k, n in counts.items()}
              for kind, counts in alice['unread'].items()}
    put('unreaded', 'unreaded', info=unread)
    put('unread_updated-user', 'unread_updated', type='user', id=BOB, count=0)
    put('unread_updated-chat', 'unread_updated', type='chat', id=DEMO_CHAT, count=2)
    # Counters at the largest int, as numbers and as text: their total leaves int.
    largest = 2147483647
    put('unreaded-at-int-max', 'unreaded', info={
        'user': {str(ids[BOB]): largest}, 'chat': {str(ids[DEMO_CHAT]): largest}})
    put('unreaded-at-int-max-text', 'unreaded', info={
        'user': {str(ids[BOB]): str(largest)}, 'chat': {str(ids[DEMO_CHAT]): largest}})
    put('search', 'search', search_results=[user_object(account(DAVE)),
                                            user_object(account(BOB))])
    put('search-none', 'search', search_results=[])
    put('account_props', 'account_props', status='saved')
    put('account_props-refused', 'account_props', status='pwd_failed',
        error='Block password can\'t be same as password')
    put('list_invites', 'list_invites', invites=[])
    put('check_registration_code', 'check_registration_code', status='ok',
        code=DEMO['registration_codes'][0])
    put('check_registration_code-error', 'check_registration_code', status='error', code='INV-0')
    put('regist_user', 'regist_user', errors={})
    put('regist_user-error', 'regist_user', errors={'login': 'exists', 'password': 'empty',
                                                    'invited_by': 'invalid'})
    put('password_reset_requested', 'password_reset_requested', status='success')
    put('password_reset_requested-error', 'password_reset_requested', status='error')
    put('password_reseted', 'password_reseted', status='success')
    put('password_reseted-error', 'password_reseted', status='error')
    put('change_block_password', 'change_block_password', status='ok')
    put('change_block_password-error', 'change_block_password', status='error',
        error='Block password can\'t be same as password', error_code=100115)
    put('changeBlockPassword', 'changeBlockPassword', status='wrong_password')
    sessions = [dict(s, last_change=NOW - 60 * s.pop('idle_minutes', 0))
                for s in (dict(s) for s in alice['sessions'])]
    put('get_session_list', 'get_session_list', status='ok', payload=sessions)
    put('get_session_list-error', 'get_session_list', status='error', error_code=3)
    put('terminate_session', 'terminate_session', status='ok')
    put('terminate_session-error', 'terminate_session', status='error', error_code=11003)
    put('getNewUserSearchCode', 'getNewUserSearchCode',
        payload={'code': 'ABCDEFGH23', 'expired_at': NOW + 86400})
    put('getNewUserSearchCode-error', 'getNewUserSearchCode', payload=None, error_code=100004)
    put('create_admin_invite', 'create_admin_invite', error_code=0)
    put('create_admin_invite-error', 'create_admin_invite', error_code=100101)

    # Dialogs.
    put('history_recv', 'history_recv', user_id=BOB, history=dialog)
    put('history_recv-carol', 'history_recv', user_id=CAROL,
        history=resealed(history_records(users=[ALICE, CAROL]), world))
    put('history_recv-empty', 'history_recv', user_id=BOB, history=[])
    put('newmsg', 'newmsg', **note(dialog, 'msg', readed=0))
    put('newmsg_sd', 'newmsg_sd', **{k: v for k, v in note(dialog, 'msg_sd').items()
                                     if k != 'sd_text'})
    sd = note(dialog, 'msg_sd')
    opened = dict({k: v for k, v in sd.items() if k != 'sd_text'},
                  msg=compact({'text': sd['sd_text'], 'ttl': 60, 'time_passed': 0}))
    put('newmsg_sd_text', 'newmsg_sd_text', **opened)
    put('msg_sd_started', 'msg_sd_started', **opened)
    put('remove_dialog_msg_by_id', 'remove_dialog_msg_by_id', **between(BOB, ALICE, msg_id=4))
    put('readed_msg', 'readed_msg', **between(BOB, ALICE, msg_id=4))
    put('chat.messages.wasRead', 'chat.messages.wasRead',
        payload={'user_id': BOB, 'msg_ids': [4, 5]})
    put('history_deleted', 'history_deleted', **{'from': ALICE, 'user_id': BOB})
    put('dialog_file_uploading', 'dialog_file_uploading', **between(BOB, ALICE))
    put('dialog_file_sent', 'dialog_file_sent', **note(dialog, 'file_sent'))
    put('dialog_gk_request', 'dialog_gk_request',
        **between(BOB, ALICE, msg_id=9, receivedtime=NOW))
    put('gk_sent', 'gk_sent', **between(BOB, ALICE, msg_id=10, receivedtime=NOW, keys={
        '3': {'date': '2025-12-15 12:00:00',
              'key': oaep_wrap(bytes(range(32)), key_file('alice.pub.pem'),
                               key_file('alice.pem'), 'gk_sent')}}))
    put('contact_delete', 'contact_delete', **between(BOB, ALICE, msg_id=11, receivedtime=NOW,
                                                      msg='user'))
    put('subscribe_request', 'subscribe_request',
        **between(DAVE, ALICE, msg_id=12, receivedtime=NOW))
    put('subscribe_accepted', 'subscribe_accepted',
        **between(BOB, ALICE, msg_id=13, receivedtime=NOW))
    put('subscribe_canceled', 'subscribe_canceled',
        **between(DAVE, ALICE, msg_id=14, receivedtime=NOW))
    put('representative_request', 'representative_request', **between(BOB, ALICE))
    put('representative_accept', 'representative_accept', **between(BOB, ALICE))
    put('representative_reject', 'representative_reject', **between(BOB, ALICE))
    put('representative_timeout', 'representative_timeout', **between(BOB, ALICE))

    # Contacts and groups.
    put('status-online', 'status', id=BOB, status='online')
    put('status-offline', 'status', id=BOB, status='offline')
    put('contact_sent', 'contact_sent', **between(BOB, ALICE, contact=user_object(account(CAROL))))
    put('contact_update', 'contact_update', contact=contact_record(ALICE, BOB))
    put('contact_update-stranger', 'contact_update', contact=contact_record(ALICE, DAVE))
    put('contact_update-null', 'contact_update', contact=None)
    put('create_group', 'create_group', id=2, name='Коллеги')
    put('update_group', 'update_group', id=1, name='Друзья и коллеги')
    put('delete_group', 'delete_group', id=1)
    put('move_user_to_group', 'move_user_to_group', user_id=BOB, group_id=0)
    put('move_company_to_group', 'move_company_to_group', company_id=1, group_id=1)
    put('server_groups_info', 'server_groups_info', groups=[])
    put('server_group_names', 'server_group_names', names=[])
    put('invite_user_exists', 'invite_user_exists', email='bob@example.org')
    put('invite_sended', 'invite_sended', email='new@example.org')

    # Keys.
    wrapped = oaep_wrap(world['dialog_key'], key_file('alice.pub.pem'), key_file('alice.pem'),
                        'group_key')
    put('group_key', 'group_key', your_id=ALICE, user_id=BOB, chat_id=0, action_id=1,
        group_keys={'1_v': {'group_key': wrapped, 'gdate': NOW}},
        my_pub_key=pem('alice.pub.pem'), user_pub_key=pem('bob.pub.pem'), currtime=NOW,
        **{'from': ALICE})
    put('group_key-chat', 'group_key', your_id=ALICE, user_id=0, chat_id=DEMO_CHAT,
        action_id=2, group_keys={}, my_pub_key=pem('alice.pub.pem'), **{'from': ALICE})
    put('group_key_absent', 'group_key_absent', user_id=BOB, action_id=3)
    put('public_key', 'public_key', user_id=BOB, public_key=pem('bob.pub.pem'), action_id=4)
    put('public_key-none', 'public_key', user_id=DAVE, public_key='', action_id=5)
    put('keys.public_key.fetch', 'keys.public_key.fetch', action_id=6,
        payload={str(BOB): pem('bob.pub.pem'), str(CAROL): pem('carol.pub.pem')})

    # Group chats.
    chat_record = next(c for c in alice['chats'] if c['id'] == DEMO_CHAT)
    put('chat_update', 'chat_update', chat=chat_record)
    put('chat_update-key', 'chat_update', chat=chat_record, key_version=2,
        group_key=oaep_wrap(world['chat_key'], key_file('alice.pub.pem'), key_file('alice.pem'),
                            'chat_update'))
    put('history_chat_recv', 'history_chat_recv', chat_id=DEMO_CHAT, history=chat)
    put('chat_msg', 'chat_msg', **note(chat, 'msg', readed=0))
    put('chat_file_uploading', 'chat_file_uploading', chat_id=DEMO_CHAT, **{'from': BOB})
    put('chat_file_sent', 'chat_file_sent', **note(chat, 'file_sent'))
    put('chat_gk_request', 'chat_gk_request', **note(chat, 'chat_gk_request', CAROL))
    put('chat_gk_sent', 'chat_gk_sent', **note(chat, 'chat_gk_sent', ALICE))
    put('remove_chat_msg_by_id', 'remove_chat_msg_by_id', chat_id=DEMO_CHAT, msg_id=2,
        **{'from': BOB})
    put('chat_history_cleared', 'chat_history_cleared', chat_id=str(DEMO_CHAT))
    put('chat_removed', 'chat_removed', chat_id=DEMO_CHAT)

    # Calls, as the dispatcher hands them on; their signalling has a fuzzer of its own.
    invite = between(BOB, ALICE, invite_id='call-1')
    for command in ('call_invite', 'call_accept', 'call_reject', 'call_recall',
                    'call_mediastreamer_ok', 'call_connection_established'):
        put(command, command, **invite)
    put('call_invite_id', 'call_invite_id', **between(ALICE, BOB, invite_id='call-1'))
    put('call_busy', 'call_busy', **between(ALICE, BOB))
    put('call_offline', 'call_offline', **between(ALICE, BOB))
    put('call_sdp', 'call_sdp', type='pub_key', data='',
        pub_key=base64.b64encode(pem('bob.pub.pem').encode()).decode(), **invite)
    put('missing_call', 'missing_call', **between(BOB, ALICE, msg_id=15, receivedtime=NOW))
    put('chat_call_invite', 'chat_call_invite', chat_id=DEMO_CHAT, **{'from': BOB})
    put('chatCall.Notification.Ringing', 'chatCall.Notification.Ringing', chat_id=DEMO_CHAT,
        user_id=BOB)
    put('chatCall.Notification.Finished', 'chatCall.Notification.Finished', chat_id=DEMO_CHAT)
    put('chatCall.GetState', 'chatCall.GetState', error_code=0, state=0,
        call_initiator_user_id=0)
    put('chatCall.GetState-error', 'chatCall.GetState', error_code=403, status='error')
    put('chatCall.Notification.UserAnswered', 'chatCall.Notification.UserAnswered',
        chat_id=DEMO_CHAT, user_id=CAROL)
    put('chatCall.Notification.UserHangUp', 'chatCall.Notification.UserHangUp',
        chat_id=DEMO_CHAT, user_id=CAROL)
    put('chatCall.GetP2PStates', 'chatCall.GetP2PStates',
        pairs=[{'user_pair': [ALICE, BOB], 'state': 'READY'}])
    put('chatCall.Notification.Payload', 'chatCall.Notification.Payload', from_user_id=BOB,
        kind='pub_key', payload=base64.b64encode(pem('bob.pub.pem').encode()).decode())

    # File lists.
    files = demo_files(ALICE)
    put('listFiles', 'listFiles', files=files)
    put('deleteFile', 'deleteFile', file_id=1, status='ok')
    put('deteleFile-error', 'deteleFile', file_id=99, status='error', error_code=120003)
    put('file_storage.file.search', 'file_storage.file.search', payload=[])

    # Replies to requests that carry an action id; nothing waits for these.
    put('response-ok', 'admin.getAllList', actionId=77, status='ok',
        payload=DEMO['organisation'])
    put('response-error', 'get_note', actionId=78, status='error', error_code='10008',
        error='Note not found')


# ---------------------------------------------------------------------------------------------
# fuzz_calls: call scripts between alice and the demo's other accounts, in the frames the test
# server relays (CallAnswers.cpp, ChatCallAnswers.cpp)


def calls_seeds():
    # The call key the peers agree on, wrapped under alice's public key (her pair is the
    # fuzzer's own); signalling items sealed under it.
    call_key = hashlib.sha256(b'call key of the fuzz seeds').digest()
    wrapped = oaep_wrap(call_key, key_file('alice.pub.pem'), key_file('alice.pem'), 'call_key')
    bob_key = base64.b64encode(pem('bob.pub.pem').encode()).decode()
    offer = 'v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n'
    candidate = compact({'candidate': 'candidate:1 1 udp 2130706431 127.0.0.1 40000 typ host',
                         'sdpMid': '0', 'sdpMLineIndex': 0})

    def one(command, inviter=BOB, invitee=ALICE, **more):
        return frame(command, invite_id='call-1', **dict({'from': inviter, 'to': invitee}, **more))

    def sdp(kind, data='', **more):
        return one('call_sdp', type=kind, data=data, **more)

    def put(name, *steps):
        write('fuzz_calls', name, script(*steps))

    # One-to-one, alice calling bob: she sends her public key, bob's call key comes back
    # wrapped under it, then the sealed offer, answer and candidates.
    put('outgoing', '!call 1002',
        one('call_invite_id', ALICE, BOB),
        one('call_accept', BOB, ALICE),
        sdp('call_key', call_key=wrapped),
        '!peer sdp offer ' + offer.replace('\r\n', '|'),
        sdp('answer', seal(offer, call_key)),
        sdp('candidate', seal(candidate, call_key)),
        '!peer up', '!hangup', one('call_reject', ALICE, BOB))
    # Bob calling alice: she answers and makes the call key for his public key.
    put('incoming', one('call_invite'), '!accept',
        sdp('pub_key', pub_key=bob_key),
        sdp('offer', seal(offer, call_key)),
        '!peer sdp answer ' + offer.replace('\r\n', '|'),
        '!peer sdp candidate ' + candidate,
        one('call_reject'))
    put('busy', '!call 1002', frame('call_busy', **{'from': ALICE, 'to': BOB}))
    put('offline', '!call 1003', frame('call_offline', **{'from': ALICE, 'to': CAROL}))
    put('rejected', '!call 1002', one('call_invite_id', ALICE, BOB), one('call_reject'))
    put('refused', '!call 1004', frame('callInvite', status='error', error='no such user'))
    put('second-invite', one('call_invite'), frame('call_invite', invite_id='call-2',
                                                   **{'from': CAROL, 'to': ALICE}))
    put('hangup-before-id', '!call 1002', '!hangup', one('call_invite_id', ALICE, BOB))
    put('ice-during-call', one('call_invite'), '!accept',
        frame('server_info', config=DEMO['config']), '!ice turn:127.0.0.1:3478',
        one('call_reject'))
    put('connection-lost', one('call_invite'), '!accept', '!lost')
    put('broken-frame', one('call_invite'), '{"command":"call_sdp","invite_id":')
    put('logout', '!call 1002', one('call_invite_id', ALICE, BOB), frame('logout'))
    put('no-ice', '!noice', '!call 1002', one('call_invite'))
    put('foreign-accept', '!call 1002', one('call_invite_id', ALICE, BOB),
        one('call_accept', CAROL, ALICE), one('call_reject', CAROL, ALICE))
    put('undecryptable-key', '!call 1002', one('call_invite_id', ALICE, BOB),
        one('call_accept', BOB, ALICE), sdp('call_key', call_key='AAAA'))
    put('foreign-sdp', one('call_invite'), '!accept',
        frame('call_sdp', invite_id='call-9', type='pub_key', data='', pub_key=bob_key,
              **{'from': CAROL, 'to': ALICE}),
        frame('callSdp', status='error', error='no such call'))
    put('notices', one('missing_call'), one('call_recall'), one('call_mediastreamer_ok'),
        one('call_connection_established'),
        frame('chat_call_invite', chat_id=DEMO_CHAT, **{'from': BOB}))

    # Group calls in the demo chat (alice, bob, carol).
    def ring(by=BOB):
        return frame('chatCall.Notification.Ringing', chat_id=DEMO_CHAT, user_id=by)

    def pairs(*users):
        listed = [[a, b] for i, a in enumerate(users) for b in users[i + 1:]]
        return frame('chatCall.GetP2PStates',
                     pairs=[{'user_pair': sorted(p), 'state': ''} for p in listed])

    def payload(sender, kind, text):
        return frame('chatCall.Notification.Payload', from_user_id=sender, kind=kind,
                     payload=text)

    answered = frame('chatCall.Answer', error_code=0)
    put('chat-incoming', ring(), '!chataccept', answered, pairs(BOB, ALICE),
        payload(BOB, 'call_key', wrapped), payload(BOB, 'offer', seal(offer, call_key)),
        '!link 1002 sdp answer ' + offer.replace('\r\n', '|'), '!link 1002 state 3',
        frame('chatCall.Notification.UserAnswered', user_id=CAROL, chat_id=DEMO_CHAT),
        payload(CAROL, 'pub_key', bob_key),
        frame('chatCall.Notification.UserHangUp', chat_id=DEMO_CHAT, user_id=CAROL),
        '!chathangup')
    put('chat-outgoing', '!chatcall 5001',
        frame('chatCall.GetState', error_code=0, state=0, call_initiator_user_id=0),
        frame('chatCall.Ring', error_code=0),
        frame('chatCall.Notification.UserAnswered', user_id=BOB, chat_id=DEMO_CHAT),
        payload(BOB, 'pub_key', bob_key), payload(BOB, 'answer', seal(offer, call_key)),
        '!link 1002 state 2', '!link 1002 sdp offer x',
        frame('chatCall.Notification.Finished', chat_id=DEMO_CHAT))
    put('chat-join', '!chatcall 5001',
        frame('chatCall.GetState', error_code=0, state=1, call_initiator_user_id=BOB),
        answered, pairs(BOB, CAROL, ALICE), payload(BOB, 'call_key', wrapped),
        payload(CAROL, 'offer', seal(offer, call_key)),
        payload(CAROL, 'candidate', seal(candidate, call_key)),
        frame('chatCall.Notification.UserHangUp', chat_id=DEMO_CHAT, user_id=BOB),
        frame('chatCall.Notification.Finished', chat_id=DEMO_CHAT))
    put('chat-asked-leaves', ring(), '!chataccept', pairs(BOB, CAROL, ALICE),
        frame('chatCall.Notification.UserHangUp', chat_id=DEMO_CHAT, user_id=BOB),
        payload(CAROL, 'call_key', wrapped))
    put('chat-errors', '!chatcall 5001',
        frame('chatCall.GetState', error_code=403, status='error'),
        frame('chatCall.Answer', error_code=404, status='error'),
        frame('chatCall.SendPayloadToUser', error_code=409, status='error'))
    put('chat-stranger', ring(), '!chataccept', payload(DAVE, 'pub_key', bob_key),
        frame('chatCall.Notification.UserAnswered', user_id=DAVE, chat_id=DEMO_CHAT))
    put('chat-during-call', one('call_invite'), '!accept', ring(CAROL),
        frame('chatCall.GetState', error_code=0, state=1, call_initiator_user_id=CAROL))
    put('chat-other-chat', ring(), frame('chatCall.Notification.Ringing', chat_id=SECOND_CHAT,
                                         user_id=BOB),
        '!chataccept', frame('chatCall.Notification.Finished', chat_id=DEMO_CHAT),
        '!lost')


# ---------------------------------------------------------------------------------------------
# fuzz_filerecords: alice's file lists, the search results of her dialog with bob and of the demo
# chat, deletion replies and contact records (KorvainTestServer.cpp, FileListAnswers.cpp)


def filerecords_seeds():
    files = demo_files(ALICE)

    def listed(records):
        return frame('listFiles', files=records)

    def found(records):
        # A conversation's search result names its records differently.
        return frame('file_storage.file.search', payload=[
            {'id': f['file_id'], 'name': f['name'], 'key_version': f['key_version'],
             'sender_id': f['sender_id'], 'size': f['size'], 'url_key': f['file_key']}
            for f in records])

    def deleted(file_id, ok=True, command='deleteFile'):
        if ok:
            return frame(command, file_id=file_id, status='ok')
        return frame(command, file_id=file_id, status='error', error_code=120003)

    def put(name, *steps):
        write('fuzz_filerecords', name, script(*steps))

    dialog_files = [f for f in files if f['chat_id'] == 0 and f['user_id'] == BOB]
    chat_files = [f for f in files if f['chat_id'] == DEMO_CHAT]
    # Dave is no contact of alice's: a file from him waits for his record.
    from_dave = dict(files[0], file_id=50, user_id=DAVE, sender_id=DAVE, my=0,
                     name='От Дейва.txt')
    put('lists', listed(files), '!list 1', '!list 2', '!list 3', '!search отч', '!search',
        '!list 1', '!search .TXT')
    put('pending-contact', '!list 1', listed(files + [from_dave]),
        frame('contact_update', contact=contact_record(ALICE, DAVE)), '!search дейв')
    put('pending-contact-null', '!list 1', listed([from_dave]),
        frame('contact_update', contact=None), '!reset', listed([from_dave]))
    put('delete', listed(files), '!list 1', '!delete 2', deleted(2), '!delete 1',
        deleted(1, False), deleted(7, command='deteleFile'), listed(files))
    put('delete-unlisted', listed(files), deleted(3), '!list 2', deleted(99, False))
    put('odd-records', '!list 1', listed([
        dict(files[0], size='3000000000'), dict(files[0], file_id=files[0]['file_id']),
        dict(files[1], chat_id=None, user_id=None), dict(files[1], file_id=60, chat_id=9999),
        dict(files[1], file_id=61, size=-5, key_version='2', time='2025-12-15 10:00:00'),
        dict(files[1], file_id=62, name='', my=7), dict(files[1], file_id=63, account_id=BOB)]))
    many = [dict(files[i % len(files)], file_id=100 + i, my=i % 3 % 2,
                 name='%s %03d' % (files[i % len(files)]['name'], i)) for i in range(120)]
    put('many', listed(many), '!list 1', '!search 0', '!search 01', '!list 2', '!search 1',
        listed(many[::3]), '!search', '!list 1')
    put('dialog-page', '!show d', found(dialog_files), '!pagedelete d %d' % dialog_files[0]['file_id'],
        deleted(dialog_files[0]['file_id']), '!find d Договор', found(dialog_files[1:]))
    put('dialog-page-error', '!show d', found(dialog_files),
        '!pagedelete d %d' % dialog_files[-1]['file_id'],
        deleted(dialog_files[-1]['file_id'], False))
    put('chat-page', '!show c', found(chat_files), '!find c Повестка', found([]),
        found(chat_files))
    put('page-stranger', '!show d',
        found([dict(dialog_files[0], sender_id=DAVE, key_version=7)]),
        frame('contact_update', contact=contact_record(ALICE, DAVE)))
    put('unasked', found(dialog_files), deleted(1), frame('file_storage.file.search'))


# ---------------------------------------------------------------------------------------------
# fuzz_client: scripts for the whole client logged in as alice (fuzz_client.cpp says what each
# step does). Frames of peers are made by the fuzzer from the demo's keys; what is written out
# here are the server's replies and the steps around them. The first seeds each open a question
# or menu in answer to the server, or under a peer's notification, and go on inside it: the
# connection dropped, a hand-over, a list that replaces the rows.


def client_seeds():
    files = demo_files(ALICE)
    listed = frame('listFiles', files=files)
    sessions_error = frame('get_session_list', status='error', error_code=5)
    terminate_error = frame('terminate_session', status='error', error_code=3)
    delete_error = frame('deleteFile', file_id=files[0]['file_id'], status='error',
                         error_code=120003)
    long_text = '!type %s 70000 x'

    def put(name, *steps):
        write('fuzz_client', name, script(*steps))

    # Questions and notes shown in answer to the server, the connection dropped while they are
    # open (the security page's session list and its end, the account page's invitation and
    # search code, the files section's deletion).
    put('sessions-error-drop', '!mute get_session_list', '!settings security', sessions_error,
        '!drop', '!answer 0', '!reconnect', '!settings security')
    put('terminate-error-drop', '!settings security', '!mute terminate_session',
        '!endsessions', terminate_error, '!drop', '!answer 0')
    put('invite-sent-drop', '!invite', '!answer 1 new.colleague@example.org', '!drop',
        '!answer 0')
    put('invite-error-drop', '!reply create_admin_invite ' +
        compact(frame('create_admin_invite', error_code=7)), '!invite',
        '!answer 1 new.colleague@example.org', '!drop', '!answer 0')
    put('searchcode-drop', '!searchcode', '!drop', '!answer 0')
    put('file-delete-error-drop', '!section 3', listed, delete_error, '!drop', '!answer 0')
    # The chat editor's refusal in answer to a key reply: carol's record comes without a public
    # key, and the server has none for her either.
    put('chat-editor-refuse-drop',
        frame('contact_update', contact=dict(contact_record(ALICE, CAROL), pub_key='')),
        '!reply keys.public_key.fetch ' + compact(frame('keys.public_key.fetch', payload={})),
        '!editchat', '!savechat', '!drop', '!answer 0')
    # The message field's notice of a text too long, open while a peer's hand-over builds the
    # page again.
    put('notice-dialog-handover', long_text % 'd', '!gk d 1002 4 1 0', '!answer 0')
    put('notice-chat-handover', long_text % 'c', '!gk c 5001 1002 0 1 0', '!answer 0')
    # One hand-over frame of two thousand entries, each a decryption.
    put('handover-2000', '!gk d 1002 10 2000 2')
    # Chat messages from a sender the chat's record lacks, one after another.
    put('held-stranger', *['!msg c 5001 1004 1 flood %d' % i for i in range(8)])
    # A contact list the input keeps from the client after a new log-in: the next input starts
    # from its session all the same.
    put('contact-list-kept-after-log-in', '!mute getContactList', frame('logout'), '!reconnect',
        '!msg d 1002 1 after the log-in')

    # Frames and lists at the scale where a cost that grows faster than what they carry, or with
    # a count a peer chooses, shows: every road a few at a time would pass.
    long_piece = '!type d 65536 x'  # sent as 16 pieces
    put('read-one-id-200-times', long_piece, '!send d', '!read d 1002 1 200')
    put('read-64-ids', *[long_piece, '!send d'] * 4, '!read d 1002 64')
    put('chat-stream-64x8k', '!open c', '!flood c 5001 1002 64 16384')
    put('dialog-stream-200', '!flood d 1002 200 512')
    # The peer planted two thousand versions, which the server's key reply hands back: a message
    # under the newest makes the dialog ask for them.
    put('key-reply-2000', '!keys d 1002 2000 0', '!msg d 1002 2002 under the newest key')
    # Floods of messages under a version nobody holds while the key requests they make are
    # answered for another account, or not at all: each request still ends, and those that
    # joined it go out together, never one a message.
    refused = {'your_id': CAROL, 'from': CAROL, 'group_keys': {}}
    put('key-replies-refused',
        '!reply getGroupKey ' + compact(frame('group_key', user_id=BOB, chat_id=0, **refused)),
        '!reply getChatKey ' + compact(frame('group_key', user_id=0, chat_id=DEMO_CHAT, **refused)),
        '!repeat 256', '!msg d 1002 9 under a key nobody holds', '!open c', '!repeat 256',
        '!msg c 5001 1002 9 under a key nobody holds', '!keys d 1002 1 0',
        '!msg d 1002 3 under the newest key')
    put('key-requests-unanswered', '!mute getGroupKey', '!mute getChatKey', '!repeat 256',
        '!msg d 1002 9 under a key nobody holds', '!open c', '!repeat 256',
        '!msg c 5001 1002 9 under a key nobody holds', '!wait 1000')
    put('chat-update-300', '!open c', '!members 5001 1002 300 0 1')
    put('chat-update-1000', '!open c', '!members 5001 1002 1000 0 1')
    put('chat-update-300-resolved', '!open c', '!members 5001 1002 300 0')
    put('chat-update-8000-unknown', '!members 5001 1002 0 8000')
    put('files-of-64-strangers', '!section 3', frame('listFiles', files=[
        dict(files[0], file_id=100 + i, user_id=2000000 + i, sender_id=2000000 + i)
        for i in range(64)]))
    put('handovers-unreadable-100000', '!repeat 10', '!gk d 1002 3 100000 6')
    # The same, thousands of times, with the connection down: nothing can arrive, nothing is
    # built.
    put('drop-repeated-handover', '!drop', '!repeat 5120', '!gk d 1002 3 100000 6')
    # Members and file owners the client does not know, named after it asked for its records
    # again (a chat message from a sender the chat's record lacks): each of them is asked for.
    put('strangers-after-a-refresh',
        "!msg c 5001 1004 1 dave writes before the chat's record names him",
        '!members 5001 1002 3 2', '!section 3', frame('listFiles', files=[
            dict(files[0], file_id=300 + i, user_id=2100000 + i, sender_id=2100000 + i)
            for i in range(2)]))
    put('conference-8mib', '!open c', '!conference c 200 8388608')
    put('conference-8mib-dialog', '!conference d 200 8388608')
    put('page-of-4000', '!history d 1002 4000', '!page d 1002 4000')
    put('page-of-4000-repeated', '!history d 1002 4000', '!repeat 256', '!page d 1002 4000')
    put('chat-page-of-4000-repeated', '!history c 5001 4000', '!open c', '!repeat 256',
        '!page c 5001 4000')
    # Thousands of messages at once, readable and not (each of the latter asks for the key).
    put('dialog-flood-4096', '!flood d 1002 4096 16')
    put('dialog-flood-4096-undecryptable', '!flood d 1002 4096 0')
    # The newest page again and again, nobody asking: records the open dialog shows already.
    put('page-repeated-512', '!repeat 512', '!page d 1002 10')
    put('chat-page-of-4000', '!history c 5001 4000', '!open c', '!page c 5001 4000')

    # Every other list a frame brings, at the scale where a cost per item shows, each through
    # the road the program gives it (and the group call's state and participants nobody asked
    # for).
    unasked = [1002, 1003, 1004, 1099] + list(range(2001, 2061))
    put('chat-call-unasked-64-ids',
        frame('chatCall.GetState', error_code=0, state=0, call_initiator_user_id=0),
        frame('chatCall.GetP2PStates',
              pairs=[{'user_pair': [ALICE, other], 'state': ''} for other in unasked]))
    # The search reply as large as an input holds: names that sort apart only by case and by
    # letters outside ASCII.
    names = ['anna', 'Anna', 'ANNA', 'Боря', 'боря', 'Ёж', 'ёж', 'Zoe', 'zoe', 'Яна', 'Al']
    put('search-reply-large', in_order({'command': 'search', 'search_results': [
        {'id': 20000 + i, 'name': '%s%d' % (names[i % len(names)], i % 7)}
        for i in range(2240)]}))

    # Sessions of four systems; in the large list only every fourth says when it was last seen.
    def session(number, seen=True):
        entry = {'session_id': '%x' % (number + 1), 'ip': '10.0.%d.%d' % divmod(number, 256)}
        if seen:
            entry['last_change'] = 1718000000 + 61 * number
        entry['device_os'] = ('Linux', 'Windows', 'Android', 'macOS')[number % 4]
        if not seen and number % 4 == 0:
            entry['last_change'] = 1718000000 + 61 * number
        return entry

    def session_list(entries):
        return in_order({'command': 'get_session_list', 'status': 'ok', 'payload': entries})

    put('session-list-large', '!settings security',
        session_list([session(i, seen=False) for i in range(975)]), '!sessionmenu 487',
        '!answer 0')
    # A session's menu open while the list comes again without the sessions before it.
    replaced = [session(i) for i in range(20)]
    put('session-menu-list-replaced', '!settings security', session_list(replaced),
        '!sessionmenu 10', session_list(replaced[5:]), '!answer 0', '!endsessions')
    # A hundred contact groups, four hundred contacts spread over them.
    own = account(ALICE)

    def contact(entry, status, **more):
        return dict({'id': entry['id'], 'name': entry['name'], 'login': entry['login'],
                     'email': entry['email'], 'status': status, 'auth': 'authed'}, **more)

    contacts = [contact(own, 'online')] + [
        contact(account(c['id']), 'offline', **{k: v for k, v in c.items()
                                                 if k not in ('id', 'auth')})
        for c in own['contacts']]
    contacts += [{'id': 20000 + i, 'name': 'Контакт %d' % i, 'login': 'contact%d' % i,
                  'status': 'offline', 'auth': 'authed', 'group_id': i % 100 + 1}
                 for i in range(400)]
    groups = own['groups'] + [{'id': g, 'name': 'Группа %d' % g} for g in range(2, 101)]
    put('contact-groups-100', in_order({'command': 'contact_list', 'users': contacts,
                                        'groups': groups, 'chats': own['chats']}))
    # Unread counters of three thousand dialogs nobody has, and of a chat nobody has.
    counters = dict({'1002': 7, '1003': 2}, **{str(30000 + i): 1 for i in range(3000)})
    put('unread-counters-3000', in_order({'command': 'unreaded', 'info': {
        'user': counters, 'chat': {'5001': 3, '5002': 1, '9999': 5}}}))
    # Unread counters at the largest int, from each road that sets or steps them: a counter
    # updated beside the others the log-in left, two counters in one "unreaded", and a
    # conversation's counter there before one more message of a chat behind the dialog or of a
    # dialog with no page.
    largest = 2147483647
    put('unread-updated-at-int-max',
        frame('unread_updated', type='user', id=BOB, count=largest))
    put('unreaded-two-at-int-max',
        frame('unreaded', info={'user': {str(BOB): largest, str(CAROL): largest}, 'chat': {}}))
    put('unread-at-int-max-then-a-chat-message',
        frame('unreaded', info={'user': {}, 'chat': {str(DEMO_CHAT): largest}}),
        '!msg c 5001 1002 1 one more')
    put('unread-at-int-max-then-a-dialog-message',
        frame('unreaded', info={'user': {str(CAROL): largest}, 'chat': {}}),
        '!msg d 1003 1 one more')
    # Every number a frame of the script carries at one of its limits (FuzzScript::jsonNumber).
    put('numbers-at-their-limits', '!unread c 5001 ~2', '!msg c 5001 1002 1 past the top',
        '!unread d 1003 ~3', '!unread d 1003 ~7', '!msg d 1003 1 from carol',
        '!unread d 1002 ~6', '!msg d 1002 ~2 under the largest version',
        '!msg d ~4 1 from nobody', '!msg c ~5 1002 1 to no chat', '!msg c 5001 1002 ~3 x',
        '!gkreq c 5001 ~1', '!read d ~2 3', '!cleared c ~6', '!page c ~7 3',
        '!chat 5001 1001 Demo 1001 1002 1003 ~2 ~5', '!contact delete ~5',
        '!contact online ~4', '!call ring ~4 ~2', '!call finished ~0 1002', '!chatgone ~5')
    # Public keys nobody asked for, none of them a key.
    not_a_key = '-----BEGIN PUBLIC KEY-----\\nnot a key\\n-----END PUBLIC KEY-----\\n'
    keys = {str(30000 + i): not_a_key for i in range(700)}
    keys.update({str(BOB): not_a_key, str(DAVE): not_a_key})
    put('public-keys-700', '!open c',
        in_order({'command': 'keys.public_key.fetch', 'action_id': 0, 'payload': keys}),
        '!msg c 5001 1002 1 after the keys')
    put('invitations-700', in_order({'command': 'list_invites', 'invites': [
        {'id': i + 1, 'email': 'invitee%d@example.org' % i, 'created': 1718000000 + i,
         'status': 'sent'} for i in range(700)]}))
    # The files section's list, and a conversation's file search from its menu.
    put('file-list-300', '!section 3', frame('listFiles', files=[
        dict(files[0], file_id=i + 1, name='Отчёт %d.txt' % i, my=i % 2,
             sender_id=ALICE if i % 2 else BOB, time=files[0]['time'] + i,
             user_id=CAROL if i % 3 == 0 else BOB) for i in range(300)]),
        '!filemenu 2', '!answer -1')
    found = files[1]
    put('file-search-500', '!reply file_storage.file.search ' + in_order({
        'command': 'file_storage.file.search', 'status': 'ok', 'payload': [
            {'id': i + 1, 'name': 'Договор %d.txt' % i, 'key_version': found['key_version'],
             'sender_id': found['sender_id'], 'size': int(found['size']),
             'url_key': found['file_key']} for i in range(500)]}),
        '!menu d', '!answer 3', '!msg d 1002 2 after the files')
    # The organisation: 300 users in 15 units, six security groups linking units and users.
    users = [{'id': 20000 + i, 'login': 'user%d' % i, 'name': 'Сотрудник %d' % i,
              'email': 'user%d@example.org' % i, 'is_enabled': True,
              'last_online': 1700000000 + i, 'ou_id': i % 15 + 1,
              'admin_in_ou_ids': [i % 15 + 1] if i % 50 == 0 else [], 'editable': True}
             for i in range(1, 301)]
    units = [{'id': u, 'name': 'Отдел %d' % u, 'parent_ou_id': 0 if u <= 10 else 1,
              'editable': True, 'guid': 'ou-%d' % u} for u in range(1, 16)]
    sec_groups = [{'id': 100000 + g, 'name': 'Группа %d' % g, 'owner_ou_id': g + 1,
                   'linked_users_ids': list(range(20000 + g * 10 + 1, 20000 + g * 10 + 11)),
                   'linked_org_units_ids': [g * 7 % 15 + 1, (g * 7 + 1) % 15 + 1],
                   'discoverable_sec_group_ids': [100000 + g % 6 + 1]} for g in range(1, 7)]
    put('organisation-300', '!reply admin.getAllList ' + in_order({
        'command': 'admin.getAllList', 'status': 'ok',
        'payload': {'users': users, 'org_units': units, 'sec_groups': sec_groups}}),
        '!section 2', '!wait 200', '!section 1')
    # A notes folder of 360 entries, sealed under alice's own key as her client writes it.
    own_key = conversation_keys(users=[ALICE, ALICE])
    folder = []
    for i in range(360):
        if i % 2 == 0:
            folder.append({'type': 'note', 'name': 'Памятка %d' % i, 'content': 'Купить хлеб'})
        else:
            folder.append({'type': 'account', 'name': 'Учётная запись %d' % i,
                           'login': 'user%d' % i, 'password': 'Пароль-%d' % i,
                           'email': 'user%d@example.org' % i,
                           'uri': 'https://service%d.example.org' % (i % 97), 'comment': ''})
    put('notes-folder-360', '!reply getNode ' + in_order({
        'command': 'getNode', 'value': seal(in_order(folder), own_key[max(own_key)])}),
        '!section 4', '!wait 200', '!section 1')
    # A group call's member list, two members and sixty-two ids of nobody, as the user joins the
    # call bob started from the chat page.
    put('group-call-members-64', '!reply chatCall.GetState ' + in_order({
        'command': 'chatCall.GetState', 'chat_id': DEMO_CHAT, 'state': 1,
        'call_initiator_user_id': BOB}),
        '!reply chatCall.GetP2PStates ' + in_order({
            'command': 'chatCall.GetP2PStates', 'chat_id': DEMO_CHAT,
            'pairs': [{'user_pair': [ALICE, BOB]}, {'user_pair': [BOB, CAROL]}] +
                     [{'user_pair': [ALICE, 40000 + i]} for i in range(62)]}),
        '!groupcall', '!wait 200', '!call finished 5001 1002')

    # Menus and questions open while frames arrive.
    put('menu-dialog-handover', '!menu d', '!gk d 1002 4 1 0', '!answer 1')
    put('menu-chat-handover', '!menu c', '!gk c 5001 1002 0 1 0', '!answer 2')
    put('clear-question-handover', '!menu d', '!answer 1', '!gk d 1002 5 1 0', '!answer 0')
    put('clear-question-drop', '!menu c', '!answer 2', '!drop', '!answer 0', '!reconnect',
        '!msg c 5001 1002 1 back again')
    put('bubble-menu-message', '!bubble d 0', '!msg d 1002 2 while the menu is open',
        '!answer 1')
    put('bubble-menu-chat-removed', '!bubble c 0', '!chatgone 5001', '!answer 0')
    put('field-menu-chat-update', '!type c 20 draft', '!fieldmenu c',
        '!chat 5001 1001 Renamed 1001 1003', '!answer 8')
    put('field-menu-contact-deleted', '!type d 20 draft', '!fieldmenu d',
        '!contact delete 1002', '!answer 4')
    put('menu-drop-reconnect', '!menu d', '!drop', '!answer 2', '!reconnect',
        '!msg d 1002 2 after the reconnect')
    put('session-menu-drop', '!sessionmenu 0', '!drop', '!answer 0')
    put('session-menu-logout', '!sessionmenu 1', frame('logout'), '!answer 0')
    put('file-menu-question-rows', '!section 3', listed, '!filemenu 0', '!answer 1',
        frame('listFiles', files=[]), '!answer 0')
    put('file-menu-question-drop', '!section 3', listed, '!filemenu 0', '!answer 1', '!drop',
        '!answer 0')
    put('notice-broken-frame', long_text % 'd', '!broken not a frame', '!answer 0')
    put('sessions-error-logout', '!mute get_session_list', '!settings security',
        sessions_error, frame('logout'), '!answer 0')
    put('sessions-error-chat-removed', '!mute get_session_list', '!settings security',
        sessions_error, '!chatgone 5001', '!gk d 1002 6 1 0', '!answer 0')

    # Every notification the dispatcher routes, from members, non-members and strangers.
    put('messages', '!msg d 1002 1 привет', '!msg d 1002 2 second key', '!msg d 1002 9 no key',
        '!msg d 1003 1 from carol', '!msg d 1004 1 from a stranger', '!msg d 1099 1 nobody',
        '!msg c 5001 1002 1 in the chat', '!msg c 5001 1003 1 carol here',
        '!msg c 5002 1002 1 other chat', '!msg c 5999 1002 1 no such chat')
    put('handovers', '!gk d 1002 1 2 1', '!gk d 1002 3 3 0', '!gk d 1003 1 1 0',
        '!gk d 1004 1 1 0', '!gk c 5001 1002 0 1 0', '!gk c 5001 1004 0 1 0',
        '!gk c 5002 1002 0 2 0', '!gk c 5001 1001 2 1 0')
    put('handover-garbage', '!gk d 1002 4 1 2', '!gk d 1002 5 1 3', '!gk d 1002 6 1 4',
        '!gk d 1002 7 1 5', '!gk c 5001 1002 0 1 5', '!gk d 1002 -3 2 0')
    put('key-requests', '!gkreq d 1002', '!gkreq d 1004', '!gkreq c 5001 1002',
        '!gkreq c 5001 1004', '!gkreq c 5002 1002')
    put('removals', '!remove d 1002 0', '!remove d 1002 3', '!remove c 5001 0',
        '!cleared d 1002', '!cleared c 5001', '!msg d 1002 2 after clearing')
    put('pages-and-reads', '!page d 1002 10', '!page c 5001 5', '!page d 1003 3',
        '!read d 1002 5', '!read d 1004 2', '!page d 1002 0')
    put('chat-changes', '!chat 5001 1001 Demo 1001 1002 1003 1004', '!msg c 5001 1004 1 joined',
        '!chat 5001 1002 Taken 1001 1002', '!chat 5003 1002 New 1001 1002',
        '!msg c 5003 1002 1 hello', '!chatgone 5002', '!chatgone 5001')
    put('contacts', '!contact update 1004', '!contact online 1003', '!contact offline 1002',
        '!contact delete 1003', '!msg d 1003 1 after deletion')
    put('calls', '!call invite 1002', '!call reject 1002', '!call ring 5001 1002',
        '!call finished 5001 1002', '!call invite 1004')
    put('security-page', '!settings security', '!sessionmenu 0', '!answer 0',
        '!endsessions', '!settings language', '!settings calls', '!settings account')
    put('files-section', '!section 3', listed, '!filemenu 2', '!answer -1',
        frame('deleteFile', file_id=files[1]['file_id'], status='ok'), '!section 1')
    put('chat-editor', '!editchat', '!savechat', '!answer 0', '!editchat 5002', '!savechat')
    put('typing-and-sending', '!type d 12 привет', '!send d', '!type c 12 hello', '!send c',
        '!wait 300')
    put('reconnect', '!drop', '!msg d 1002 1 lost', '!reconnect', '!msg d 1002 1 back')
    # Texts sent while the connection is down stay in their fields, and go once it is back.
    put('sent-while-dropped', '!drop', '!type d 12 привет', '!send d', '!type c 5 hello',
        '!send c', '!reconnect', '!send d', '!send c', '!wait 300')
    # What else a user gives while no account is logged in on the connection: dropped under the
    # pages, or the reconnect's log-in under way. A favourite (under the account's own key, which
    # the first one fetches, and while that key is awaited), a chat's save (and while its members'
    # keys are awaited), a chat opened that has no key yet, a file (sent offline, and one whose
    # upload ends once the connection is gone).
    kept = '!msg %s 1002 1 keep this one'
    put('favourite-saved-offline-dialog', kept % 'd', '!bubble d -1', '!answer 1', '!drop',
        '!bubble d -1', '!answer 1')
    put('favourite-saved-offline-chat', '!open c', kept % 'c 5001', '!drop', '!bubble c -1',
        '!answer 1')
    put('favourite-key-awaited-drop', '!mute getGroupKey', kept % 'd', '!bubble d -1',
        '!answer 1', '!drop')
    put('chat-saved-offline', '!drop', '!editchat', '!savechat')
    put('chat-save-keys-awaited-drop',
        frame('contact_update', contact=dict(contact_record(ALICE, CAROL), pub_key='')),
        '!mute keys.public_key.fetch', '!editchat', '!savechat', '!drop')
    put('chat-saved-while-reconnecting', '!drop', '!connect', '!type d 5 hello', '!send d',
        '!editchat', '!savechat', '!reconnect')
    put('chat-opened-offline-then-sent', '!chat 5003 1002 New 1001 1002 1003', '!drop',
        '!open 5003', '!type f 5 hello', '!send f', '!reconnect', '!send f')
    put('file-sent-offline', '!drop', '!sendfile d 3000', '!reconnect')
    put('file-upload-ends-offline', '!open c', '!sendfile c 3000 drop', '!reconnect')
    # A log-in whose reply never comes, then the server's log-out and a reconnect: the wait ends
    # on a page the user can act on, and the next input's log-in brings the session back.
    put('login-reply-unanswered-then-logged-out', '!mute login', frame('logout'), '!reconnect',
        '!wait 1000')
    put('unread-reply-unanswered-then-logged-out', '!mute getUnread', frame('logout'),
        '!reconnect', '!wait 1000')

    # The rest of what the dispatcher routes, as frames the server sends as they are: files,
    # vanishing messages, read marks, subscriptions and call signals, from a member (bob), a
    # contact outside the chat (dave) and nobody (1099); some while a menu is open.
    dialog = history_records(users=[ALICE, BOB])
    chat = history_records(chat=DEMO_CHAT)

    def note(records, kind, sender, msg_id, **changes):
        record = dict(next(r for r in records if r.get('type', 'msg') == kind))
        record.pop('_held', None)
        if record.get('type') == 'msg':
            record.pop('type')
        record.update({'from': sender, 'msg_id': msg_id, 'readed': 0}, **changes)
        if 'chat_id' not in record:
            record['to'] = ALICE
        return frame(record.pop('type', kind if kind != 'msg' else 'newmsg'), **record)

    def between(command, sender, msg_id=None, **more):
        fields = dict({'from': sender, 'to': ALICE}, **more)
        if msg_id is not None:
            fields.update(msg_id=msg_id, receivedtime=NOW)
        return frame(command, **fields)

    sd = note(dialog, 'msg_sd', BOB, 901)
    sd_text = sd.pop('sd_text')
    vanishing = dict({k: v for k, v in sd.items() if k != 'command'},
                     msg=compact({'text': sd_text, 'ttl': 60, 'time_passed': 0}))
    put('files-and-vanishing',
        dict(note(dialog, 'file_sent', BOB, 900), command='dialog_file_sent'),
        dict(note(dialog, 'file_sent', DAVE, 902), command='dialog_file_sent'),
        dict(note(chat, 'file_sent', BOB, 903), command='chat_file_sent'),
        dict(note(chat, 'file_sent', DAVE, 904, chat_id=SECOND_CHAT), command='chat_file_sent'),
        between('dialog_file_uploading', BOB), frame('chat_file_uploading', chat_id=DEMO_CHAT,
                                                     **{'from': 1099}),
        dict(sd, command='newmsg_sd'), frame('newmsg_sd_text', **vanishing),
        frame('msg_sd_started', **vanishing), frame('newmsg_sd_text', **dict(vanishing,
                                                                             **{'from': 1099})))
    put('read-marks', '!msg d 1002 2 to be read', between('readed_msg', BOB, msg_id=4),
        between('readed_msg', DAVE, msg_id=4), between('readed_msg', 1099, msg_id=999999),
        frame('unread_updated', type='user', id=BOB, count=3),
        frame('unread_updated', type='chat', id=DEMO_CHAT, count=2),
        frame('unread_updated', type='chat', id=5999, count=-1),
        frame('chat.messages.wasRead', payload={'user_id': DAVE, 'msg_ids': [1, 2, 3]}))
    put('subscriptions', between('subscribe_request', DAVE, 905),
        between('subscribe_accepted', BOB, 906), between('subscribe_canceled', DAVE, 907),
        between('subscribe_request', 1099, 908))
    invite = dict(invite_id='fuzz-call')
    put('call-signals', between('call_invite', BOB, 909, **invite),
        between('call_sdp', BOB, type='pub_key', data='',
                pub_key=base64.b64encode(pem('bob.pub.pem').encode()).decode(), **invite),
        between('call_recall', BOB, **invite), between('call_accept', DAVE, **invite),
        between('call_busy', BOB), between('call_offline', BOB),
        between('call_invite_id', ALICE, **invite), between('missing_call', BOB, 910),
        between('missing_call', 1099, 911), '!call reject 1002')
    put('chat-call-signals', frame('chat_call_invite', chat_id=DEMO_CHAT, **{'from': BOB}),
        frame('chat_call_invite', chat_id=DEMO_CHAT, **{'from': DAVE}),
        '!call ring 5001 1004',
        frame('chatCall.Notification.UserAnswered', chat_id=DEMO_CHAT, user_id=CAROL),
        frame('chatCall.Notification.Payload', from_user_id=DAVE, kind='pub_key',
              payload=base64.b64encode(pem('bob.pub.pem').encode()).decode()),
        frame('chatCall.Notification.UserHangUp', chat_id=DEMO_CHAT, user_id=CAROL),
        '!call finished 5001 1002')
    put('menu-file-and-missed-call', '!menu d',
        dict(note(dialog, 'file_sent', BOB, 912), command='dialog_file_sent'),
        between('missing_call', BOB, 913), '!answer -1')
    put('bubble-menu-vanishing', '!bubble d 0', dict(sd, command='newmsg_sd', msg_id=914),
        frame('msg_sd_started', **dict(vanishing, msg_id=914)), '!answer 0')


# ---------------------------------------------------------------------------------------------
# fuzz_history: pages of the demo's histories and every record family alone, moved into the
# history fuzzer's world


def history_seeds():
    world = WORLDS['history']
    pages = {
        'dialog': resealed(history_records(users=[ALICE, BOB]), world),
        'carol': resealed(history_records(users=[ALICE, CAROL]), world),
        'notes': resealed(history_records(users=[ALICE, ALICE]), world),
        'chat': resealed(history_records(chat=DEMO_CHAT), world, chat=True),
    }
    seen = set()
    for name, records in pages.items():
        # The server pages from the newest record down.
        write('fuzz_history', 'page-' + name, list(reversed(records)))
        for record in records:
            kind = record.get('type', 'msg')
            if kind in seen:
                continue
            seen.add(kind)
            write('fuzz_history', 'record-' + kind, record)
    # Notifications name their family in "command" instead.
    dialog = pages['dialog']
    for command, kind in (('newmsg', 'msg'), ('newmsg_sd', 'msg_sd'),
                          ('dialog_file_sent', 'file_sent'), ('gk_sent', 'gk_sent'),
                          ('dialog_gk_request', 'gk_request'), ('call_invite', 'call_invite'),
                          ('call_reject', 'call_accept'), ('call_invite_id', 'call_invite'),
                          ('subscribe_canceled', 'subscribe_request'),
                          ('contact_delete', 'subscribe_request')):
        record = dict(next(r for r in dialog if r.get('type', 'msg') == kind))
        record.pop('type', None)
        record['command'] = command
        write('fuzz_history', 'note-' + command, record)
    sd = next(r for r in dialog if r.get('type') == 'msg_sd')
    for command in ('newmsg_sd_text', 'msg_sd_started'):
        record = {k: v for k, v in sd.items() if k not in ('type', 'sd_text')}
        record.update(command=command,
                      msg=compact({'text': sd['sd_text'], 'ttl': 60, 'time_passed': 0}))
        write('fuzz_history', 'note-' + command, record)
    # Records of no known family, and an empty page.
    write('fuzz_history', 'record-unknown', dict(dialog[0], type='poll_created'))
    write('fuzz_history', 'page-empty', [])

# ---------------------------------------------------------------------------------------------
# fuzz_organisation: the payload of "admin.getAllList" as the server makes it from the demo
# (OrganisationAnswers.cpp), whole and by its families


def organisation_seeds():
    org = DEMO['organisation']
    units = [dict(u, editable=u.get('editable', True)) for u in org['org_units']]
    editable = {u['id']: u['editable'] for u in units}
    groups = [dict(g, editable=editable.get(g.get('owner_ou_id'), False))
              for g in org['sec_groups']]
    users = []
    for user in org['users']:
        user = dict(user)
        try:
            holder = account(user['id'])
            user.update(login=holder['login'], name=holder['name'], email=holder.get('email', ''),
                        is_admin=holder.get('admin', False))
        except StopIteration:
            pass
        user['editable'] = editable.get(user.get('ou_id'), False)
        users.append(user)
    whole = {'users': users, 'org_units': units, 'sec_groups': groups}
    write('fuzz_organisation', 'demo', whole)
    write('fuzz_organisation', 'units', {'users': [], 'org_units': units, 'sec_groups': []})
    write('fuzz_organisation', 'groups', {'users': [], 'org_units': [], 'sec_groups': groups})
    write('fuzz_organisation', 'users', {'users': users, 'org_units': [], 'sec_groups': []})
    write('fuzz_organisation', 'empty', {'users': [], 'org_units': [], 'sec_groups': []})
    # Everything locked, as an administrator of another unit sees it.
    write('fuzz_organisation', 'locked', {
        'users': [dict(u, editable=False) for u in users],
        'org_units': [dict(u, editable=False) for u in units],
        'sec_groups': [dict(g, editable=False) for g in groups]})
    write('fuzz_organisation', 'null', 'null')
    # Numbers no integer holds where the readers take times and ids, and the invitation's reply
    # in the same payload.
    write('fuzz_organisation', 'numbers-past-64-bits', {
        'users': [dict(users[0], last_online=1e19), dict(users[-1], last_online=-1e19)],
        'org_units': units, 'sec_groups': [], 'id': 7, 'code': 'K-1', 'ttl': 1e19,
        'created_time': -9.3e18})

# ---------------------------------------------------------------------------------------------
# fuzz_vault: the demo vaults' folders as the server seals them (NotesAnswers.cpp), under the
# vault fuzzer's user keys, and the note nodes' replies


def vault_seeds():
    folders = []

    def store(items, path, up_name, up_key, key_text):
        content = []
        if up_key:
            content.append({'type': 'folderUp', 'name': up_name, 'key': up_key})
        for item in items:
            item = dict(item)
            if item.get('type') == 'folder':
                sub = path + '/' + item['name']
                sub_key = base64.b64encode(hashlib.sha256(sub.encode()).digest()).decode()
                store(item.pop('items', []), sub, item['name'], key_text, sub_key)
                item['key'] = sub_key
            elif 'content' in item:
                item['size'] = str(len(item.pop('content').encode()))
            content.append(item)
        folders.append((path or '/', content))

    for vault in DEMO['vaults']:
        store(vault['root'], '', '', '', seal('root', VAULT_KEYS[2], x923=True))
    for number, (path, content) in enumerate(folders):
        write('fuzz_vault', 'plain-%d' % number, 'P' + compact(content))
        write('fuzz_vault', 'blob-%d' % number, 'B' + seal(compact(content), VAULT_KEYS[2]))
    # A folder written before the newest key came, and the replies that hold no folder.
    write('fuzz_vault', 'blob-old-key', 'B' + seal(compact(folders[0][1]), VAULT_KEYS[1]))
    write('fuzz_vault', 'blob-not-json', 'B' + seal('это не JSON', VAULT_KEYS[2]))
    write('fuzz_vault', 'blob-garbled', 'BAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA')
    for name, value in (('null', 'null'), ('empty', '""'), ('number', '5'), ('object', '{}')):
        write('fuzz_vault', 'value-' + name, 'B' + value)
    # Nodes as "get_note_tree" lists them and as "get_note" gives one.
    node_key = hashlib.sha256(b'node key of the fuzz seeds').digest()
    nodes = []
    for number, (path, content) in enumerate(folders[:3], start=1):
        nodes.append({
            'id': number, 'parent_id': number - 1, 'version': 1, 'key_version': 1,
            'key': seal(node_key, VAULT_KEYS[1]),
            'display_info': seal(compact({'title': path, 'type': 2}), node_key),
            'value': seal(compact(content), node_key)})
    write('fuzz_vault', 'node-tree', 'N' + compact(nodes))
    write('fuzz_vault', 'node-one', 'N' + compact(nodes[0]))
    write('fuzz_vault', 'node-get', 'N' + compact({'id': 1, 'version': 2, 'value': nodes[0]['value']}))
    write('fuzz_vault', 'node-other-key', 'N' + compact(dict(nodes[0], key_version=2)))

# ---------------------------------------------------------------------------------------------
# Byte formats: buffers, file containers and the file service's answers


def bytes_seeds():
    key = bytes(range(32))  # the key of fuzz_buffer.cpp and fuzz_container.cpp
    texts = [b'', 'Привет! Как дела?'.encode(), bytes(range(256))]
    for number, text in enumerate(texts):
        write('fuzz_buffer', 'pkcs7-%d' % number,
              base64.b64decode(seal(text, key)))
        write('fuzz_buffer', 'x923-%d' % number,
              base64.b64decode(seal(text, key, x923=True)))
    # Containers as the file service stores the demo's files: one piece, its CRC at the front.
    for entry in DEMO['history']:
        for row in entry.get('records', []):
            if 'file' in row:
                content = row['file']['content'].encode()
                sealed = base64.b64decode(seal(content, key))
                write('fuzz_container', 'file-%d' % (len(made.get('fuzz_container', ())) + 1),
                      b'\0' + sealed)
    write('fuzz_container', 'empty', b'\0')
    # The upload answers of FileService.cpp, and names from the demo.
    names = [row['file']['name'] for entry in DEMO['history']
             for row in entry.get('records', []) if 'file' in row]
    write('fuzz_filetransfer', 'answer-ok',
          '\0<?xml version="1.0"?><root><response>success</response><info><key>k</key>'
          '<name>%s</name><size>81</size></info></root>' % names[0])
    write('fuzz_filetransfer', 'answer-error',
          '\0<?xml version="1.0"?><root><response>error</response><error>too big</error></root>')
    write('fuzz_filetransfer', 'answer-broken', '\0<root><response>success</response><info>')
    for number, name in enumerate(names + ['..', 'con.txt', ' trailing. ', 'a/../../b']):
        write('fuzz_filetransfer', 'name-%d' % number, '\1' + name)


def png_chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def png(width, height, depth, colour, rows, extra=b'', interlace=0, idats=1):
    """A PNG of raw `rows` (each with its filter byte), `extra` chunks after the IHDR."""
    header = struct.pack('>IIBBBBB', width, height, depth, colour, 0, 0, interlace)
    data = zlib.compress(rows, 9)
    step = -(-len(data) // idats)
    body = b''.join(png_chunk(b'IDAT', data[i:i + step]) for i in range(0, len(data), step))
    return (b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', header) + extra + body +
            png_chunk(b'IEND', b''))


def adam7(width, height, pixel):
    """The raw rows of an interlaced PNG: the seven passes, each row with its filter byte."""
    passes = ((0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2))
    raw = b''
    for x0, y0, dx, dy in passes:
        columns = range(x0, width, dx)
        if not columns:
            continue
        for y in range(y0, height, dy):
            raw += b'\0' + b''.join(pixel(x, y) for x in columns)
    return raw


def convert(*arguments):
    """A picture ImageMagick writes, read from its standard output."""
    return subprocess.run(['convert'] + list(arguments), check=True,
                          stdout=subprocess.PIPE).stdout


def picture_seeds():
    # fuzz_picture.cpp: the first byte chooses the road, 0 a chat's icon from outside, 1 a picked
    # .png file, 3 a picked .jpg file; the rest is the picture.
    def rows(width, height, pixel):
        return (b'\0' + pixel * width) * height
    # Metadata as editors write it, padded for later edits: a megabyte of it inflates from a
    # kilobyte.
    xmp = (b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF/></x:xmpmeta>' + b' ' * (1 << 20) +
           b'<?xpacket end="w"?>')
    pngs = {
        'rgb': png(16, 12, 8, 2, rows(16, 12, b'\xc0\x40\x20')),
        'rgba-interlaced': png(9, 7, 8, 6,
                               adam7(9, 7, lambda x, y: bytes((x * 28, y * 36, 99, 200))),
                               interlace=1),
        'palette-transparent': png(8, 8, 1, 3, rows(1, 8, b'\x5a'),
                                   png_chunk(b'PLTE', b'\xff\0\0\0\0\xff') +
                                   png_chunk(b'tRNS', b'\x80')),
        'grey16': png(4, 4, 16, 0, rows(4, 4, b'\x12\x34')),
        'grey-alpha': png(5, 3, 8, 4, rows(5, 3, b'\x80\xff')),
        'split-idat': png(32, 32, 8, 2, rows(32, 32, b'\x10\x80\xf0'), idats=4),
        'text': png(4, 4, 8, 2, rows(4, 4, b'\xff\0\0'),
                    png_chunk(b'tEXt', b'Comment\0a note') +
                    png_chunk(b'zTXt', b'Comment\0\0' + zlib.compress(b'a longer note ' * 8)) +
                    png_chunk(b'iTXt', b'XML:com.adobe.xmp\0\1\0\0\0' + zlib.compress(xmp, 9))),
        'profile': png(4, 4, 8, 2, rows(4, 4, b'\0\xff\0'),
                       png_chunk(b'iCCP', b'icc\0\0' + zlib.compress(b'\0' * 512)) +
                       png_chunk(b'gAMA', struct.pack('>I', 45455)) +
                       png_chunk(b'pHYs', struct.pack('>IIB', 3780, 3780, 1))),
        # Picked PNGs of 16 megapixels, read row by row: in a few kilobytes, and in full colour.
        'wide-mono': png(4096, 4096, 1, 0, rows(512, 4096, b'\0')),
        'wide-rgba': png(4096, 4096, 8, 6, rows(4096, 4096, b'\xc8\x1e\x1e\xff')),
    }
    for name, picture in pngs.items():
        # Pictures from outside are refused at once past four megapixels.
        if not name.startswith('wide'):
            write('fuzz_picture', 'png-%s-icon' % name, b'\0' + picture)
        write('fuzz_picture', 'png-%s-picked' % name, b'\1' + picture)
    jpegs = {
        'photo': convert('-size', '96x64', 'gradient:red-blue', '-quality', '85', 'jpg:-'),
        'progressive': convert('-size', '300x200', 'gradient:yellow-navy', '-interlace', 'JPEG',
                               'jpg:-'),
        # Large and flat: its scans are a few bytes each.
        'progressive-flat': convert('-size', '2048x2048', 'xc:gray60', '-interlace', 'JPEG',
                                    'jpg:-'),
        'grey': convert('-size', '40x30', 'gradient:', '-colorspace', 'Gray', 'jpg:-'),
        'cmyk': convert('-size', '32x32', 'xc:cyan', '-colorspace', 'CMYK', 'jpg:-'),
        'full-chroma': convert('-size', '24x24', 'gradient:green-white', '-sampling-factor',
                               '1x1', '-define', 'jpeg:restart-interval=1', 'jpg:-'),
        'commented': convert('-size', '16x16', 'xc:orange', '-set', 'comment', 'a note',
                             'jpg:-'),
    }
    for name, picture in jpegs.items():
        write('fuzz_picture', 'jpeg-%s-icon' % name, b'\0' + picture)
        write('fuzz_picture', 'jpeg-%s-picked' % name, b'\3' + picture)
    # Bombs: a part that costs far more than its bytes, repeated as often as the road takes (an
    # icon's base64 text is at most 1 MiB, a picked file is read up to the fuzzer's 1 MiB input).
    icon_room, picked_room = (1 << 20) * 3 // 4, (1 << 20) - 1
    text = pngs['text']
    texts = text.index(b'zTXt') - 4
    pixels = text.index(b'IDAT') - 4
    notes = text[texts:pixels]
    for name, room in (('icon', icon_room), ('picked', picked_room)):
        copies = (room - len(text) + len(notes)) // len(notes)
        write('fuzz_picture', 'png-text-bomb-%s' % name,
              (b'\0' if name == 'icon' else b'\1') + text[:texts] + notes * copies + text[pixels:])
    # Ten thousand copies of the last scan, a few bytes each that make the decoder visit every
    # block of the picture: half a minute under ASan, far past the fuzzer's limit.
    flat = jpegs['progressive-flat']
    scan = flat[flat.rindex(b'\xff\xda'):-2]
    write('fuzz_picture', 'jpeg-scans-bomb-picked', b'\3' + flat[:-2] + scan * 10000 + flat[-2:])


def main():
    dispatch_seeds()
    calls_seeds()
    filerecords_seeds()
    client_seeds()
    history_seeds()
    organisation_seeds()
    vault_seeds()
    bytes_seeds()
    picture_seeds()
    for fuzzer, names in made.items():
        folder = os.path.join(HERE, fuzzer)
        for name in os.listdir(folder):
            if name.startswith('fx-') and name not in names:
                os.remove(os.path.join(folder, name))
    for fuzzer in sorted(made):
        print('%s: %d seeds made' % (fuzzer, len(made[fuzzer])))


if __name__ == '__main__':
    main()
