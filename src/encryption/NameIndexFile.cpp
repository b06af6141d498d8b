/*
 * Converts between index bytes and name records. Reading leaves the search for record boundaries
 * to the shared scan and supplies the test that decides whether a candidate is intact; writing
 * lays out the header and ciphertext in one buffer, so that a record goes to the device in a
 * single call.
 */
#include "NameIndexFile.h"

#include "AESGCMCalculator.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QtEndian>

namespace NameIndexFile {

NameIndexReading parse(const QByteArray &data, qsizetype offset, const QByteArray &nameKey)
{
    namespace Scan = halvorn::daemon::api::NameIndexScan;
    AESGCMCalculator cipher(nameKey);
    // Intact means that the ciphertext decrypts under the record's iv and the clear bytes hash to
    // the stored checksum.
    const auto isIntact = [&cipher](const unsigned char *record, std::size_t length) {
        const auto *at = reinterpret_cast<const char *>(record);
        QByteArray clear;
        return cipher.decrypt(QByteArray::fromRawData(at + headerSize, qsizetype(length)), clear,
                              QByteArray(at + Scan::ivOffset, ivSize)) &&
               QCryptographicHash::hash(clear, QCryptographicHash::Sha256) ==
                   QByteArray::fromRawData(at + Scan::checksumOffset, checksumSize);
    };
    // The offset must lie within the data, or the unsigned length below would wrap.
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData()) + offset;
    const Scan::Result scan = Scan::scan(bytes, std::size_t(data.size() - offset), isIntact);

    NameIndexReading reading;
    for (const Scan::Record &found : scan.records) {
        // The scan counts from offset: with offset 100, a record found at 60 lies at 160 in data.
        const qsizetype position = offset + qsizetype(found.offset);
        NameRecord record;
        record.number = qFromLittleEndian<quint32>(bytes + found.offset);
        record.checksum = data.mid(position + Scan::checksumOffset, checksumSize);
        record.iv = data.mid(position + Scan::ivOffset, ivSize);
        record.ciphertext = data.mid(position + headerSize, qsizetype(found.ciphertextLength));
        reading.records.append(record);
    }
    for (const Scan::Stretch &skipped : scan.skipped)
        reading.skippedBytes += qsizetype(skipped.size);
    reading.end = offset + qsizetype(scan.completeEnd);
    return reading;
}

QByteArray serialise(const NameRecord &record)
{
    QByteArray bytes(headerSize, '\0');
    auto *header = reinterpret_cast<uchar *>(bytes.data());
    qToLittleEndian<quint32>(record.number, header);
    // Copies fixed lengths, so checksum and iv must hold at least 32 and 12 bytes.
    memcpy(header + 4, record.checksum.constData(), checksumSize);
    memcpy(header + 4 + checksumSize, record.iv.constData(), ivSize);
    // The length field is the header's last four bytes, at 4 + 32 + 12 = 48.
    qToLittleEndian<quint32>(quint32(record.ciphertext.size()), header + headerSize - 4);
    bytes.append(record.ciphertext);
    return bytes;
}

bool write(QIODevice &device, const NameRecord &record)
{
    const QByteArray bytes = serialise(record);
    // An error returns -1, which differs from the size just as a short write does; flushing is
    // left to the caller.
    return device.write(bytes) == bytes.size();
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace NameIndexFile
