#!/usr/bin/env python3
"""Computes one login's password proof without the client's code.

SRP-6 over the 1024-bit group of RFC 5054 with SHA-256 and the multiplier 3 (not H(N | g)).
Numbers enter every digest as their shortest big-endian bytes (zero is no bytes at all), and
M1 = H(H(N) xor H(g) | H(I) | s | A | B | K), M2 = H(A | M1 | K).
Reads one JSON object from stdin: user, password, a, salt, B (hex texts as the server sends them),
iterations (decimal texts), tan, deviceName and tandrelPrevious (hex). Prints a JSON object with
A, x, u, S, M1, M2 (lower-case hex), K (the K bytes in hex), userKeys (one member per iteration
count), tan, deviceName and tandrel (hex).
"""
import hashlib
import hmac
import json
import sys

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

N = int(
    "EEAF0AB9ADB38DD69C33F80AFA8FC5E86072618775FF3C0B9EA2314C9C256576D674DF7496EA81D3"
    "383B4813D692C6E0E0D5D8E250B98BE48E495C1D6089DAD15DC7D7B46154D6B6CE8EF4AD69B15D49"
    "82559B297BCF1885C529F566660E57EC68EDBC3C05726CC02FD4CBF4976EAA9AFD5138FE8376435B"
    "9FC61D2FC0EB06E3",
    16,
)
G = 2
K_MULTIPLIER = 3


def to_bytes(number: int) -> bytes:
    return number.to_bytes((number.bit_length() + 7) // 8, "big")


def from_hex(text: str) -> int:
    return int(text, 16) if text else 0


def digest(*parts: bytes) -> bytes:
    h = hashlib.sha256()
    for part in parts:
        h.update(part)
    return h.digest()


def number(digest_bytes: bytes) -> int:
    return int.from_bytes(digest_bytes, "big")


def hex_of(value: int) -> str:
    return to_bytes(value).hex()


def aes_cbc(key: bytes, iv: bytes, plain: bytes) -> bytes:
    padder = padding.PKCS7(128).padder()
    padded = padder.update(plain) + padder.finalize()
    encryptor = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return encryptor.update(padded) + encryptor.finalize()


def main() -> int:
    given = json.load(sys.stdin)
    user = given["user"].lower()
    password = given["password"]
    a = from_hex(given["a"])
    s = from_hex(given["salt"])
    B = from_hex(given["B"])

    A = pow(G, a, N)
    x = number(digest(to_bytes(s), digest((user + ":" + password).encode("utf-8"))))
    u = number(digest(to_bytes(A), to_bytes(B)))
    if B % N == 0:
        print("B is a multiple of N", file=sys.stderr)
        return 2
    S = pow((B - K_MULTIPLIER * pow(G, x, N)) % N, a + u * x, N)
    K = number(digest(to_bytes(S)))
    k_bytes = to_bytes(K)
    z = bytes(p ^ q for p, q in zip(digest(to_bytes(N)), digest(to_bytes(G))))
    M1 = number(digest(z, digest(user.encode("utf-8")), to_bytes(s), to_bytes(A), to_bytes(B), k_bytes))
    M2 = number(digest(to_bytes(A), to_bytes(M1), k_bytes))

    cipher_key = k_bytes.ljust(32, b"\0")
    a_bytes = to_bytes(A)
    iv_tan, iv_user_key, iv_device = a_bytes[0:16], a_bytes[16:32], a_bytes[32:48]
    user_keys = {}
    for count in given.get("iterations", []):
        derived = hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), to_bytes(s), int(count), 32)
        user_keys[count] = aes_cbc(cipher_key, iv_user_key, derived).hex()

    result = {
        "A": hex_of(A),
        "x": hex_of(x),
        "u": hex_of(u),
        "S": hex_of(S),
        "K": k_bytes.hex(),
        "M1": hex_of(M1),
        "M2": hex_of(M2),
        "userKeys": user_keys,
        "tan": aes_cbc(cipher_key, iv_tan, given.get("tan", "").encode("utf-8")).hex(),
        "deviceName": aes_cbc(cipher_key, iv_device, given.get("deviceName", "").encode("utf-8")).hex(),
        "tandrel": hmac.new(k_bytes, bytes.fromhex(given.get("tandrelPrevious", "")), hashlib.sha256).hexdigest(),
    }
    json.dump(result, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
