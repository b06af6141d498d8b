#pragma once

#include <QByteArray>

// The entropy that binds the alternative copies to this installation: PBKDF2-HMAC-SHA256 over the
// 128 bytes of the device parameters, empty salt, their iteration count. False while the device
// parameters are not loaded (or malformed), so nothing is ever protected under a weak entropy.
namespace AlternativeEntropy {
bool derive(QByteArray &entropy);
}
