#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// PBKDF2 with HMAC-SHA-256 and one 32-byte block. 0 iterations fail, and out is left as it was.
constexpr int Pbkdf2KeyLength = 32;

bool pbkdf2HmacSha256(const QByteArray &password, const unsigned char *salt, std::size_t saltLength,
                      std::uint32_t iterations, unsigned char *out);
// out must already hold 32 bytes; the derived key is written into it.
bool pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, std::uint32_t iterations, QByteArray &out);
