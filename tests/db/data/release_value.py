#!/usr/bin/env python3
"""Releases a protected database value without the client's code.

The value is AES-256-GCM without a tag, which is AES-256-CTR whose first counter block is the
12-byte IV followed by the 32-bit big-endian counter 2 (GCM keeps counter 1 for the tag).
Arguments: key as hex, protected text and IV text (both base64url with padding).
Prints the plain value as UTF-8.
"""
import base64
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def main() -> int:
    key = bytes.fromhex(sys.argv[1])
    cipher_bytes = base64.urlsafe_b64decode(sys.argv[2])
    iv = base64.urlsafe_b64decode(sys.argv[3])
    if len(key) != 32 or len(iv) != 12:
        print("bad key or IV length", file=sys.stderr)
        return 2
    decryptor = Cipher(algorithms.AES(key), modes.CTR(iv + b"\x00\x00\x00\x02")).decryptor()
    plain = decryptor.update(cipher_bytes) + decryptor.finalize()
    sys.stdout.buffer.write(plain)
    return 0


if __name__ == "__main__":
    sys.exit(main())
