#include "RandomBytes.h"

#include "BigNum.h"
#include "CryptographyFailure.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace {
void fillRandom(QByteArray &bytes, const char *caller)
{
    if (bytes.isEmpty())
        return;
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(bytes.size())) != 1)
        throw CryptographyFailure(std::string(caller) + ": the random source failed");
}
} // namespace

QByteArray randomBytes(int count)
{
    if (count < 0)
        throw CryptographyFailure("randomBytes: negative count");
    QByteArray bytes(count, '\0');
    fillRandom(bytes, "randomBytes");
    return bytes;
}

bool randomBigNum(BigNum &value, int count)
{
    if (count < 0)
        throw CryptographyFailure("randomBigNum: negative count");
    QByteArray bytes(count, '\0');
    fillRandom(bytes, "randomBigNum");
    BN_bin2bn(reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()), value.get());
    OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    return !BN_is_zero(value.get());
}
