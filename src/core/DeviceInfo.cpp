/*
 * Builds and takes apart the 132-byte parameter block of key derivation, and holds the
 * process-wide DeviceInfo value. generateParameters() writes 128 bytes of salt and then a 4-byte
 * iteration count; keyDerivationParameters() reads the same layout back, so the two must change
 * together. current() hands out a copy, so changes to it take effect only through setCurrent().
 */
#include "DeviceInfo.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <QtGlobal>

#include <openssl/rand.h>

#include <cstdlib>

namespace {

DeviceInfo &processWideValue()
{
    static DeviceInfo value;
    return value;
}

bool openSslRandom(unsigned char *buffer, int length)
{
    // RAND_bytes reports failure as 0 or -1, so only a comparison with 1 is right; a plain truth
    // test would accept -1.
    return RAND_bytes(buffer, length) == 1;
}

const char *const fallbackMessage = "DeviceInfo::generateParameters ::RAND_bytes failed, using Qt rand";

} // namespace

DeviceInfo::DeviceInfo(const QString &dbVersion, const QString &deviceId, const QString &deviceName,
                       const QString &creationTime, const QByteArray &parameters)
    : m_dbVersion(dbVersion), m_deviceId(deviceId), m_deviceName(deviceName), m_creationTime(creationTime),
      m_parameters(parameters)
{
}

qint32 DeviceInfo::keyDerivationParameters(QByteArray &salt) const
{
    if (m_parameters.size() != ParametersLength) {
        salt.clear();
        return 0;
    }
    salt = m_parameters.left(SaltLength);
    return qFromLittleEndian<qint32>(m_parameters.constData() + SaltLength);
}

QByteArray DeviceInfo::generateParameters()
{
    return generateParameters(&openSslRandom);
}

QByteArray DeviceInfo::generateParameters(const RandomSource &source)
{
    qInfo("DeviceInfo::generateParameters");

    QByteArray parameters(ParametersLength, '\0');
    auto *salt = reinterpret_cast<unsigned char *>(parameters.data());
    if (!source(salt, SaltLength)) {
        qInfo("%s", fallbackMessage);
        // Overwrites the whole salt, including bytes the failed source may have written already.
        for (int i = 0; i < SaltLength; ++i)
            salt[i] = static_cast<unsigned char>(QRandomGenerator::global()->generate() & 0xff);
    }

    unsigned char randomBytes[4] = {};
    qint32 random = 0;
    // The source is asked a second time on its own, so salt and count fall back independently of
    // each other.
    if (source(randomBytes, sizeof randomBytes)) {
        random = qFromLittleEndian<qint32>(randomBytes);
    } else {
        qInfo("%s", fallbackMessage);
        random = static_cast<qint32>(QRandomGenerator::global()->generate());
    }

    // The fixed byte order lets a stored block be read on a machine of either endianness.
    qToLittleEndian<qint32>(iterationCountFor(random), parameters.data() + SaltLength);
    return parameters;
}

qint32 DeviceInfo::iterationCountFor(qint32 random)
{
    // Widened first, so the smallest 32-bit value has an absolute value.
    const qint64 magnitude = std::llabs(static_cast<qint64>(random));
    // For -70001 the remainder is 1 and the result 80001. The smallest value has the magnitude
    // 2147483648, which leaves 23648 and gives 103648.
    return MinIterations + static_cast<qint32>(magnitude % IterationRange);
}

DeviceInfo DeviceInfo::current()
{
    return processWideValue();
}

void DeviceInfo::setCurrent(const DeviceInfo &info)
{
    processWideValue() = info;
}
