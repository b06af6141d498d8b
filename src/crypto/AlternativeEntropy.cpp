#include "AlternativeEntropy.h"

#include "DeviceInfo.h"
#include "Pbkdf2.h"

#include <QMutex>
#include <QMutexLocker>

namespace AlternativeEntropy {
namespace {
// Every read and write of an alternative copy needs the entropy, and each derivation costs tens of
// milliseconds: the last one is kept for as long as the device parameters stay the same.
struct LastDerivation
{
    QMutex mutex;
    QByteArray material;
    qint32 iterations = 0;
    QByteArray entropy;
};

LastDerivation &lastDerivation()
{
    static LastDerivation last;
    return last;
}
} // namespace

bool derive(QByteArray &entropy)
{
    QByteArray material;
    const qint32 iterations = DeviceInfo::current().keyDerivationParameters(material);
    if (material.size() != DeviceInfo::SaltLength || iterations <= 0)
        return false;
    LastDerivation &last = lastDerivation();
    const QMutexLocker lock(&last.mutex);
    if (last.iterations == iterations && last.material == material) {
        entropy = last.entropy;
        return true;
    }
    QByteArray derived(Pbkdf2KeyLength, '\0');
    if (!pbkdf2HmacSha256(material, QByteArray(), std::uint32_t(iterations), derived))
        return false;
    last.material = material;
    last.iterations = iterations;
    last.entropy = derived;
    entropy = derived;
    return true;
}

} // namespace AlternativeEntropy
