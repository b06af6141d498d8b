#pragma once

#include <QByteArray>

class BigNum;

// Bytes from OpenSSL's generator. Throws CryptographyFailure when the generator fails,
// so predictable bytes are never handed out as random ones.
QByteArray randomBytes(int count);

// Sets value to count random bytes read as one unsigned big-endian number; true when it is not zero.
// Throws CryptographyFailure when the generator fails.
bool randomBigNum(BigNum &value, int count);
