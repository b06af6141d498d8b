#pragma once

#include "AESCalculator.h"

// AES-256-CBC with PKCS#7 padding and a 16-byte IV.
class AESCBCCalculator : public AESCalculator
{
public:
    explicit AESCBCCalculator(const QByteArray &key);

    bool encrypt(const QByteArray &input, QByteArray &output, const QByteArray &iv) override;
    bool decrypt(const QByteArray &input, QByteArray &output, const QByteArray &iv) override;
};
