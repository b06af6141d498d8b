#pragma once

// Name index records made and found apart from the code under test: AES-256-GCM without tag is
// AES-256-CTR from the counter block iv + 00000002, a 16-byte key is used twice over.
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QtEndian>

#include <openssl/evp.h>

namespace NameIndexBytes {

constexpr int headerSize = 52;

inline QByteArray nameKey(const QByteArray &hexKey)
{
    const QByteArray key = QByteArray::fromHex(hexKey);
    return key.size() == 16 ? key + key : key;
}

inline QByteArray littleEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A record of these name bytes, with a checksum that matches them.
inline QByteArray record(quint32 number, const QByteArray &name, const QByteArray &hexKey)
{
    QByteArray iv(12, '\0');
    for (char &byte : iv)
        byte = char(QRandomGenerator::global()->bounded(256));
    const QByteArray key = nameKey(hexKey);
    QByteArray ciphertext(name.size(), '\0');
    EVP_CIPHER_CTX *context = EVP_CIPHER_CTX_new();
    const QByteArray counter = iv + QByteArray::fromHex("00000002");
    int written = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_ctr(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                       reinterpret_cast<const unsigned char *>(counter.constData()));
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char *>(ciphertext.data()), &written,
                      reinterpret_cast<const unsigned char *>(name.constData()), int(name.size()));
    EVP_CIPHER_CTX_free(context);
    return littleEndian(number) + QCryptographicHash::hash(name, QCryptographicHash::Sha256) + iv +
           littleEndian(quint32(name.size())) + ciphertext;
}

inline bool append(const QString &index, const QByteArray &bytes)
{
    QFile file(index);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The offset of each record of an intact index.
inline QList<qsizetype> recordOffsets(const QByteArray &index)
{
    QList<qsizetype> offsets;
    for (qsizetype position = 0; index.size() - position >= headerSize;) {
        offsets.append(position);
        position += headerSize + qFromLittleEndian<quint32>(index.constData() + position + 48);
    }
    return offsets;
}

// The ways a record in the middle of an index gets damaged, applied to the record at offset.
enum class Damage { LengthFarTooLarge, LengthOneShort, NameByte, ChecksumByte, BytesMissing };

inline QByteArray damaged(QByteArray index, qsizetype offset, Damage damage)
{
    const quint32 length = qFromLittleEndian<quint32>(index.constData() + offset + 48);
    switch (damage) {
    case Damage::LengthFarTooLarge:
        index.replace(offset + 48, 4, littleEndian(0xFFFFFFF0u));
        break;
    case Damage::LengthOneShort:
        index.replace(offset + 48, 4, littleEndian(length - 1));
        break;
    case Damage::NameByte:
        index[offset + headerSize] = char(index[offset + headerSize] ^ 0x21);
        break;
    case Damage::ChecksumByte:
        index[offset + 4] = char(index[offset + 4] ^ 0x01);
        break;
    case Damage::BytesMissing:
        index.remove(offset + 20, 7);
        break;
    }
    return index;
}

} // namespace NameIndexBytes
