#pragma once

#include <QByteArray>
#include <QString>

// The byte form the drive daemon gives a name: every UTF-16 code unit encoded on its own, so a character
// outside the Basic Multilingual Plane becomes two three-byte sequences. For every other name the bytes
// equal UTF-8. Checksums and encrypted names of the name index are made over these bytes.
namespace Cesu8 {
QByteArray fromText(const QString &text);
// Also reads four-byte UTF-8 sequences, as written by earlier versions of this client; ok is false for
// malformed bytes.
QString toText(const QByteArray &bytes, bool *ok);
}
