#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// One record of a storage folder's name index ".iv_list": the stored number of a clear name, the SHA-256
// of the name's bytes, the random iv and the name bytes encrypted under it.
struct NameRecord
{
    quint32 number = 0;
    QByteArray checksum;   // 32 bytes
    QByteArray iv;         // 12 bytes
    QByteArray ciphertext; // as long as the name bytes
};

// The record layout of ".iv_list", shared with the drive daemon: number (4 bytes, little-endian),
// checksum (32), iv (12), ciphertext length L (4, little-endian), ciphertext (L). No header, no padding.
namespace NameIndexFile {
constexpr int checksumSize = 32;
constexpr int ivSize = 12;
constexpr int headerSize = 4 + checksumSize + ivSize + 4;
constexpr const char *fileName = ".iv_list";

// The complete records of data in file order, from offset on; end is set to the offset just after the
// last complete record (a record cut short, as one being appended right now, is not read).
QList<NameRecord> parse(const QByteArray &data, qsizetype offset, qsizetype *end);
QByteArray serialise(const NameRecord &record);
// Writes one record; false when the device took less than all of it.
bool write(QIODevice &device, const NameRecord &record);
QString hex(const QByteArray &bytes);
}
