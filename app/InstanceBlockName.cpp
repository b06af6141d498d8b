/*
 * Hashes the identity of a build and its user into one name. The order and form of the parts must
 * stay the same, or instances would compute different names and miss each other.
 */
#include "InstanceBlockName.h"

#include <QCryptographicHash>

QString InstanceBlockName::compute(const Inputs &inputs)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayLiteral("SingleApplication"));
    hash.addData(inputs.applicationName.toUtf8());
    hash.addData(inputs.organizationName.toUtf8());
    hash.addData(inputs.organizationDomain.toUtf8());
    if (!inputs.userData.isEmpty())
        hash.addData(inputs.userData.join(QString()).toUtf8());
    hash.addData(inputs.applicationVersion.toUtf8());
    hash.addData(inputs.executablePath.toLower().toUtf8());
    hash.addData(inputs.userName.toUtf8());
    // Base64 can yield "/", which would act as a path separator in a local server's name.
    return QString::fromLatin1(hash.result().toBase64()).replace(QLatin1Char('/'), QLatin1Char('_'));
}
