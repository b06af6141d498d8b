#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz programs into the folder given, one subfolder per program.

Each seed is a well-formed input of the program's format, in the shapes the service, the daemon and the
client send, so that the fuzzer starts from inputs that reach deep into each parser.
"""
import json
import os
import struct
import sys


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode())


def envelope(data, status=200):
    return json.dumps({"status": status, "message": "OK", "data": data}).encode()


SAFE = {"safe_id": "s1", "safe_type": "private", "safe_name": "Private", "display_safe_name": "Private",
        "access": "rw", "storage_quota": 1073741824, "storage_used": 1024, "expiry_date": "2030-01-01 00:00:00",
        "has_trash": True, "root_folder_id": "r1", "role_type": 1, "last_mod": "2026-12-01 10:00:00",
        "passwordSafe4TeamsEnabled": False, "safeId": 3, "type": 1}
OBJECT = {"object_id": "o1", "path": "folder/file.txt", "size": 12, "mtime": "2026-12-01 10:00:00",
          "access": "rw", "type": "file", "checksum": "sha256:00"}
PASSWORD = {"id": 7, "title": "Mail", "username": "me", "url": "https://example.invalid", "comment": "",
            "categoryName": "Work", "folderId": "f", "password": "00ff", "transportIv": "00" * 16}
TIMES = {"createdTimestamp": "2026-12-01T10:00:00.000Z", "modifiedTimestamp": "2026-12-01T10:00:00Z"}

# The families in the order of fuzz_service_json's switch.
SERVICE_JSON = [
    {"name": "Kelvara", "version_compatible": "2.0.0", "version_latest": "2.25.1"},
    {"prefix": "LIVE", "group": "LIVE", "name": "Live", "url": "https://service.invalid", "deeplinks_hostname": "d",
     "ssl": True},
    {"filesafes": [SAFE, dict(SAFE, safe_id="s2", safe_type="team")]},
    SAFE,
    {"filesafe_objects": [OBJECT, dict(OBJECT, object_id="o2", path="folder", type="folder", size=0)]},
    OBJECT,
    {"activationStatus": "ACTIVE", "executionTime": "2026-12-01 10:00:00"},
    {"featureFlags": {"PrivateSafePasswordsInTarvekComponentFeatureFlag": True}},
    {"bytes": "ZGFzIGlzdCBlaW4gV29ydA=="},
    {"privatespaceLocked": False},
    {"loginState": "IDENTIFIED", "salt": "0a1b2c3d", "b": "ab" * 128},
    {"loginState": "VERIFIED", "iterations": [1000], "m2": "cd" * 32,
     "supported2faMethods": [{"name": "MTAN", "_status": "ACTIVE", "default_active": True}],
     "thirdParty": {"MTAN_mobilePhoneNumber": "+49"}},
    {"loginState": "TAN_SENT", "code": "123"},
    {"loginState": "LOGGED_IN"},
    dict(TIMES, id=1, version=1, safeId=3, safeType=1, categoryName="Work"),
    {"categories": [dict(TIMES, id=1, version=1, safeId=3, safeType=1, categoryName="Work")]},
    PASSWORD,
    {"passwords": [PASSWORD], "passwordsMax": 100, "categories": []},
    {"id": 7},
    {"passwords": [dict(TIMES, id=7, version=1, categoryIds=[1, 2], content="AAAAAAAAAAAAAAAAAAAAAA==")]},
    dict(TIMES, id=7, version=1, categoryIds=[1], content="AAAAAAAAAAAAAAAAAAAAAA=="),
    {"title": "t", "username": "u", "password": "p", "comment": "c", "url": "https://example.invalid"},
    {"passwordsUsed": 3, "passwordQuota": 100},
    dict(TIMES, categoryIds=[1, "x", 2.5]),
]


def service_json(folder):
    for family, data in enumerate(SERVICE_JSON):
        prefix = bytes([family]) + (b"\x00" * 16 if family in (19, 20) else b"")
        write(folder, "family-%02d" % family, prefix + envelope(data))
    write(folder, "error-envelope", b"\x00" + json.dumps({"error": "not found", "code": 404}).encode())


def http(folder):
    responses = [
        b"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: application/json\r\n\r\n{\"a\"}",
        b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5;x=y\r\npedia\r\n0\r\nT: v\r\n\r\n",
        b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 429 Too Many\r\nX-SYNC-DELAY: 900\r\nContent-Length: 0\r\n\r\n",
        b"HTTP/1.0 200 OK\r\nSet-Cookie: a=b\r\nSet-Cookie: c=d\r\n\r\nuntil the end",
    ]
    for index, response in enumerate(responses):
        write(folder, "response-%d" % index, b"\x00" + bytes([3]) + b"\x07\x01\x10" + bytes([index & 1]) + response)
    # Heads as the service sends them, with lines a reply joins: cookies, a name in two spellings, and
    # the same length twice.
    heads = [
        b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nSet-Cookie: a=b; Path=/; Secure\r\nSet-Cookie: c=d\r\n"
        b"X-Trace: 1\r\nx-trace: 2\r\n\r\nbody",
        b"HTTP/1.1 413 Payload Too Large\r\nContent-Length: 2\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}",
        b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n",
    ]
    for index, head in enumerate(heads):
        write(folder, "reply-head-%d" % index, b"\x03" + head)
    write(folder, "delay", b"\x01" + b"900")
    write(folder, "download-plain", b"\x02\x01" + b"00" * 16 + b"\x02\x05\x0b" + b"plain text of a download")
    write(folder, "download-raw", b"\x02\x00" + b"0f" * 16 + b"\x00" + b"\x00" * 32)


def pipe(folder):
    requests = b'{"body":{"pid":4242},"id":1,"request":"ready"}\n{"body":{},"id":2,"request":"poll"}\n'
    write(folder, "lines", b"\x00\x02\x01\x03" + requests + b"#\nshort\n")
    write(folder, "replies", b"\x01" + b'{"body":{"event":"log","level":"info"},"id":1}\n{"id":2}\n{"id":"3"}\n')
    write(folder, "requests", b"\x02" + b"\x01" + requests)


def name_record(number, name):
    # The checksum and the cipher text need not hold: the scan's search for intact records starts here.
    import hashlib
    return (struct.pack("<I", number) + hashlib.sha256(name).digest() + b"\x01" * 12 +
            struct.pack("<I", len(name)) + name)


def storage(folder):
    write(folder, "index", b"\x00\x03123" + name_record(1, b"a.txt") + name_record(2, b"folder") + b"\x05\x00")
    write(folder, "names", b"\x01" + "Grüße 😀".encode())
    write(folder, "names-cesu8", b"\x01" + b"\xed\xa0\xbd\xed\xb8\x80")
    write(folder, "file", b"\x02\x03\x01\x04\x20" + b"\x02" * 16 + b"content" * 10)
    write(folder, "keys", b"\x03" + b"00 11 22 33 aa BB `")


def crc16_iso3309(data):
    # The CRC-16 of ISO 3309 (reflected polynomial 0x1021, start and final xor 0xFFFF), as Qt's qChecksum
    # computes it by default; "123456789" gives 0x906E.
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc ^ 0xFFFF


def introduction(block, kind, index):
    # A Qt data stream (format 17) of the block name as a Latin-1 QByteArray, the kind, the index and a
    # CRC-16 of what comes before, as InstanceMessageFrames::introduction writes it.
    name = block.encode("latin-1")
    body = struct.pack(">I", len(name)) + name + struct.pack(">BI", kind, index)
    return body + struct.pack(">H", crc16_iso3309(body))


def local_peers(folder):
    write(folder, "frames", b"\x00" + struct.pack(">Q", 42) + introduction("kelvara-fuzz-block", 1, 0))
    write(folder, "forwarded", b"\x01" + b'{"fullPathName":"/home/u/file.txt","op":"ss"}')
    arguments = [b"-ss", b"file.txt", b"-dl", b"kelvara://share/x"]
    write(folder, "command-line", b"\x02\x01\x00" + b"".join(bytes([len(a)]) + a for a in arguments))
    write(folder, "crash-pipe", b"\x03" + b"register\nupload\nunknown\n")


def settings(folder):
    config = {"config_files": {"a": "other.json"}, "colors": {"dark": {"MAIN_BG": "#000"}}, "servers": [1, 2]}
    write(folder, "config", b"\x00" + json.dumps(config).encode())
    document = {"ts": 3, "credentials": [{"server": "s", "name": "n", "password": "p", "biometric": True}],
                "localKeys": [{"id": 1, "key": "k"}]}
    write(folder, "credentials", b"\x01\x00\x00" + json.dumps(document).encode())
    servers = [{"prefix": "LIVE", "group": "LIVE", "name": "Live", "url": "https://s.invalid",
                "deeplinks_hostname": "d", "ssl": True}]
    write(folder, "servers", b"\x02\x04LIVE\x00" + json.dumps(servers).encode())
    # The settings file as the settings layer writes it, with proxy credentials whose password is stored
    # under the fuzz program's fixed stored-string key, then one whose password does not decrypt.
    asked = b"proxy.example.test:8080"
    proxy = (b"[net]\n"
             b"proxy_password=" + stored_string("s3cret pass") + b"\nproxy_url=" + asked + b"\nproxy_user=alice\n")
    write(folder, "proxy", b"\x03" + bytes([len(asked)]) + asked + proxy)
    write(folder, "proxy-damaged", b"\x03" + bytes([len(asked)]) + asked + proxy.replace(b"proxy_password=", b"proxy_password=0"))
    start = (b"[account]\nsave_username=true\nsaved_username=alice@example.invalid\n\n"
             b"[app]\nauto_login=false\ndark_mode_option=2\nlast_db_rotation_timestamp=1765000000000\n"
             b"sync_interval_minutes=15\ndefault_folder_name=${HOME}/Kelvara\n\n"
             b"[password]\nlockSeconds=60\nlocked=false\n\n"
             b"[ui]\nmain_window_geometry=@ByteArray(\\x1\\xd9\\xd0\\xcb\\0\\x3\\0\\0)\n"
             b"main_window_position=@Point(10 20)\nmain_window_size=@Size(800 600)\n")
    write(folder, "start", b"\x04" + start)


def stored_string(text):
    # AES-256-CBC with PKCS#7 padding under the fuzz program's stored-string key and IV, in lower-case hex.
    from cryptography.hazmat.primitives import padding
    from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
    padder = padding.PKCS7(128).padder()
    plain = padder.update(text.encode()) + padder.finalize()
    encryptor = Cipher(algorithms.AES(b"k" * 32), modes.CBC(b"v" * 16)).encryptor()
    return (encryptor.update(plain) + encryptor.finalize()).hex().encode()


def database(folder):
    # Rows of every type for the row reader: NULL, integer, real, text, blob, quoted text.
    write(folder, "rows", b"\x00\x01" + b"\x00" + b"\x01" + struct.pack("<q", -2 ** 63) + b"\x02" +
          struct.pack("<d", 1.5) + b"\x03\x03\xff\x00a" + b"\x04\x02\x00\x01" + b"\x05\x01x" + b"\x00\x01\x07" * 2)
    # Stored objects, then damage: a path of text, a wrong iv, a huge size, a NULL type.
    write(folder, "objects", b"\x01\x0aDocs/b.txt" + b"\x01\x05\x02..\x0c\x04\x01\x00\x06\x01" +
          struct.pack("<q", 2 ** 62) + b"\x05\x00")
    # Database files of the current schema recording a version as text: the current one, a later one
    # no step knows, the oldest one with steps, and a later one with a second device row, the user
    # table of old versions and a damaged path.
    def version(text):
        return b"\x03" + bytes([len(text)]) + text

    # The other stores, then damage: no local folder, an encryption kind of 99, a history path "..", a blob iv, a
    # safe of no type.
    write(folder, "stores", b"\x03" + b"\x02\x00" + b"\x04\x01" + struct.pack("<q", 99) + b"\x0f\x03\x02.." +
          b"\x10\x04\x03\x01\x02\x03" + b"\x08\x00")
    write(folder, "schema-current", b"\x02" + version(b"2.0.2"))
    write(folder, "schema-foreign", b"\x02" + version(b"9.9.9"))
    write(folder, "schema-oldest", b"\x02" + version(b"0.2.8"))
    # Plain paths of older versions to protect: three settings of users 1, 2 and one without a user row,
    # nested paths, a row protected before, history rows; user 1 has a key, user 2 gets one.
    def part(data):
        return bytes([len(data)]) + data

    # (A row's kind: even for an object, of setting 1 + kind / 2 % 3; odd for history, of user 1 + kind / 2 % 3;
    # plain with 0x40.)
    rows = (b"\x42" + part(b"Docs") + part(b"A") + b"\x42" + part(b"Docs/a.txt") + part(b"B") +
            b"\x44" + part(b"x/y") + part(b"C") + b"\x40" + part(b"z") + part(b"D") +
            b"\x00" + part(b"cHJvdA") + part(b"E") + part(b"aXY") +
            b"\x43" + part(b"/home/u/S1/Docs/a.txt") + part(b"/Docs/a.txt") + b"\x45" + part(b"l") + part(b"r") +
            b"\x01" + part(b"bA") + part(b"cg") + part(b"aXY"))
    write(folder, "paths", b"\x04" + bytes([1 | 4 | 16]) + bytes(range(32)) + b"\x02" + b"\x00\x01\x02" + rows)
    # No key and a store that fails; a history row of a user without a row.
    write(folder, "paths-no-key", b"\x04" + bytes([32]) + b"\x00" + b"\x00" + rows)
    write(folder, "paths-no-user", b"\x04" + bytes([4 | 16]) + bytes(range(32)) + b"\x00" + b"\x00" + rows +
          b"\x41" + part(b"nobody") + part(b"n"))
    write(folder, "schema-damaged", b"\x02" + version(b"2.1.0") + b"\x00" + version(b"3.0") + b"\x05\x00" +
          b"\x02" + b"\x22\x03\x02.." + b"\x03")


def main():
    root = sys.argv[1]
    for name, make in [("fuzz_service_json", service_json), ("fuzz_http", http), ("fuzz_pipe", pipe),
                       ("fuzz_storage", storage), ("fuzz_local_peers", local_peers), ("fuzz_settings", settings),
                       ("fuzz_database", database)]:
        make(os.path.join(root, name))


if __name__ == "__main__":
    main()
