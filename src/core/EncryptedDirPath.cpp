/*
 * Derives the storage folder's path by editing the text alone, without consulting the disk.
 */
#include "EncryptedDirPath.h"

#include <QDir>

void EncryptedDirPath::make(QString &path)
{
    const QChar separator = QDir::separator();
    path = QDir::toNativeSeparators(path);
    // With a trailing separator left on, the dot would land behind the name.
    if (path.endsWith(separator))
        path.chop(1);
    path.insert(path.lastIndexOf(separator) + 1, QLatin1Char('.'));
    path += QStringLiteral("-encrypted");
    path += separator;
}

QString EncryptedDirPath::of(QString path)
{
    make(path);
    return path;
}
