#pragma once

#include <QByteArray>

namespace Base64Url {

// The same bytes as QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding). Qt's decoder
// runs every character through a chain of tests, which shows when a load releases every path;
// the stored texts are clean padded base64url and go through a table, anything else through Qt.
QByteArray decode(const QByteArray &text);

} // namespace Base64Url
