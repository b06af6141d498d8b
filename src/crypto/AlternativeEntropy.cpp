#include "AlternativeEntropy.h"

#include "DeviceInfo.h"
#include "Pbkdf2.h"

namespace AlternativeEntropy {

bool derive(QByteArray &entropy)
{
    QByteArray material;
    const qint32 iterations = DeviceInfo::current().keyDerivationParameters(material);
    if (material.size() != DeviceInfo::SaltLength || iterations <= 0)
        return false;
    QByteArray derived(Pbkdf2KeyLength, '\0');
    if (!pbkdf2HmacSha256(material, QByteArray(), std::uint32_t(iterations), derived))
        return false;
    entropy = derived;
    return true;
}

} // namespace AlternativeEntropy
