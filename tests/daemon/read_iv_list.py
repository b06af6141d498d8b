#!/usr/bin/env python3
"""Reads a storage folder's name index on its own and prints what it holds as JSON.

Usage: read_iv_list.py <index file> <key as hexadecimal text>

Each record is a little-endian number, the SHA-256 of the clear name, a 12-byte iv and the
ciphertext length, then the ciphertext: AES-256-GCM without tag, which is AES-CTR from the counter
block iv + 00000002. A 16-byte key is used twice over. Names are CESU-8.
"""
import hashlib
import json
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

HEADER = struct.Struct('<I32s12sI')


def name_key(text):
    key = bytes.fromhex(''.join(text.split()))
    return key + key if len(key) == 16 else key


def clear_name(key, iv, ciphertext):
    decryptor = Cipher(algorithms.AES(key), modes.CTR(iv + b'\x00\x00\x00\x02')).decryptor()
    return decryptor.update(ciphertext) + decryptor.finalize()


def cesu8_to_text(data):
    # Each UTF-16 unit is its own sequence; surrogatepass lets the pairs through, UTF-16 joins them.
    return data.decode('utf-8', 'surrogatepass').encode('utf-16-le', 'surrogatepass').decode('utf-16-le')


def main():
    data = open(sys.argv[1], 'rb').read()
    key = name_key(sys.argv[2])
    records = []
    position = 0
    while len(data) - position >= HEADER.size:
        number, checksum, iv, length = HEADER.unpack_from(data, position)
        start = position + HEADER.size
        if len(data) - start < length:
            break
        clear = clear_name(key, iv, data[start:start + length])
        records.append({
            'number': number,
            'name': cesu8_to_text(clear),
            'checksum_ok': hashlib.sha256(clear).digest() == checksum,
            'iv': iv.hex(),
        })
        position = start + length
    print(json.dumps({'records': records, 'trailing': len(data) - position}))


main()
