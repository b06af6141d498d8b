#pragma once

#include <QString>

// The brand keys ("brand/brand") that tell the editions apart.
namespace BrandKeys {
inline const QString brisel = QStringLiteral("brisel");   // the bank edition
inline const QString halvorn = QStringLiteral("halvorn"); // the maker's own edition
inline const QString vrk = QStringLiteral("vrk");
} // namespace BrandKeys
