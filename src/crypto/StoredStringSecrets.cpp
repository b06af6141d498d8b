#include "StoredStringSecrets.h"

#include "CryptographyFailure.h"
#include "RandomBytes.h"
#include "SecretFile.h"

#include <QRegularExpression>

namespace {
constexpr int KeyLength = 32;
constexpr int IvLength = 16;
const char *const KeyName = "storedStringKey";
const char *const IvName = "storedStringIv";

QByteArray readHexSetting(const QList<QByteArray> &lines, const char *name, int length)
{
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9a-fA-F]*$"));
    const QByteArray prefix = QByteArray(name) + '=';
    for (const QByteArray &line : lines) {
        if (!line.startsWith(prefix))
            continue;
        const QByteArray hex = line.mid(prefix.size()).trimmed();
        if (hex.size() != 2 * length || !hexDigits.match(QString::fromLatin1(hex)).hasMatch())
            break;
        return QByteArray::fromHex(hex);
    }
    throw CryptographyFailure(std::string("StoredStringSecrets: missing or malformed ") + name);
}
} // namespace

QString StoredStringSecrets::defaultPath()
{
    return SecretFile::userDataLocation() + QStringLiteral("/stored-strings.key");
}

QByteArray StoredStringSecrets::generateContent()
{
    return QByteArray(KeyName) + '=' + randomBytes(KeyLength).toHex() + '\n' + IvName + '=' + randomBytes(IvLength).toHex()
           + '\n';
}

StoredStringSecrets StoredStringSecrets::load(const QString &path)
{
    const QByteArray content = SecretFile::readOrCreate(path, &StoredStringSecrets::generateContent);
    const QList<QByteArray> lines = content.split('\n');
    return StoredStringSecrets(readHexSetting(lines, KeyName, KeyLength), readHexSetting(lines, IvName, IvLength));
}

const StoredStringSecrets &StoredStringSecrets::installation()
{
    // Thread-safe once-only initialisation; a failure is thrown again on the next call.
    static const StoredStringSecrets secrets = load(defaultPath());
    return secrets;
}
