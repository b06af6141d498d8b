#include "NameIndexFile.h"

#include <QIODevice>
#include <QtEndian>

namespace NameIndexFile {

QList<NameRecord> parse(const QByteArray &data, qsizetype offset, qsizetype *end)
{
    QList<NameRecord> records;
    qsizetype position = offset;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    while (data.size() - position >= headerSize) {
        const quint32 length = qFromLittleEndian<quint32>(bytes + position + headerSize - 4);
        // A length running past the end is a record cut short, never something to trust.
        if (quint64(data.size() - position - headerSize) < length)
            break;
        NameRecord record;
        record.number = qFromLittleEndian<quint32>(bytes + position);
        record.checksum = data.mid(position + 4, checksumSize);
        record.iv = data.mid(position + 4 + checksumSize, ivSize);
        record.ciphertext = data.mid(position + headerSize, qsizetype(length));
        records.append(record);
        position += headerSize + qsizetype(length);
    }
    *end = position;
    return records;
}

QByteArray serialise(const NameRecord &record)
{
    QByteArray bytes(headerSize, '\0');
    auto *header = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint32>(record.number, header);
    memcpy(header + 4, record.checksum.constData(), checksumSize);
    memcpy(header + 4 + checksumSize, record.iv.constData(), ivSize);
    qToLittleEndian<quint32>(quint32(record.ciphertext.size()), header + headerSize - 4);
    bytes.append(record.ciphertext);
    return bytes;
}

bool write(QIODevice &device, const NameRecord &record)
{
    const QByteArray bytes = serialise(record);
    return device.write(bytes) == bytes.size();
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace NameIndexFile
