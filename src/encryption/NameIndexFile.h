#pragma once

#include "NameIndexScan.h"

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

// What one reading of index bytes found.
struct NameIndexReading
{
    QList<NameRecord> records; // in file order
    // The offset of a record cut short at the end (one being appended right now), else the end of the data.
    qsizetype end = 0;
    qsizetype skippedBytes = 0; // unreadable bytes, each stretch followed by an intact record
};

// The record layout of ".iv_list", shared with the drive daemon: number (4 bytes, little-endian),
// checksum (32), iv (12), ciphertext length L (4, little-endian), ciphertext (L). No header, no padding.
namespace NameIndexFile {
constexpr int checksumSize = int(halvorn::daemon::api::NameIndexScan::checksumSize);
constexpr int ivSize = int(halvorn::daemon::api::NameIndexScan::ivSize);
constexpr int headerSize = int(halvorn::daemon::api::NameIndexScan::headerSize);
constexpr const char *fileName = ".iv_list";

// The records of data from offset on, read exactly as the drive daemon reads them (NameIndexScan.h): a
// damaged record costs no record after it. nameKey is the key the names are encrypted under.
NameIndexReading parse(const QByteArray &data, qsizetype offset, const QByteArray &nameKey);
QByteArray serialise(const NameRecord &record);
// Writes one record; false when the device took less than all of it.
bool write(QIODevice &device, const NameRecord &record);
QString hex(const QByteArray &bytes);
}
