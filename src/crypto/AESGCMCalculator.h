#pragma once

#include "AESCalculator.h"

// AES-256-GCM with a 12-byte IV and without an authentication tag: only the counter-mode
// part of GCM. The data written this way (database values, encrypted names) hold no tag,
// so reading them must not ask for one.
class AESGCMCalculator : public AESCalculator
{
public:
    explicit AESGCMCalculator(const QByteArray &key);

    bool encrypt(const QByteArray &input, QByteArray &output, const QByteArray &iv) override;
    bool decrypt(const QByteArray &input, QByteArray &output, const QByteArray &iv) override;
};
