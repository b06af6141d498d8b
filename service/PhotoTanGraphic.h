#pragma once

#include <QByteArray>
#include <QString>

// The graphic of a photoTAN challenge: a 175 by 175 PNG that shows the TAN's digits, as a bank's app
// would read them from the screen. Written by hand (grey scale, one zlib stream), for the service links
// no image library.
namespace PhotoTanGraphic {
constexpr int side = 175;
// The PNG bytes; characters other than digits are left blank.
QByteArray png(const QString &digits);
} // namespace PhotoTanGraphic
