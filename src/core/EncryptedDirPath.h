#pragma once

#include <QString>

// Where a locally encrypted safe keeps its backing files: a hidden folder beside its local folder,
// ".<name>-encrypted/" (a folder /data/Private gives /data/.Private-encrypted/).
class EncryptedDirPath
{
public:
    // Turns the local folder path, in place, into the path of its storage folder, with native separators
    // and a trailing separator.
    static void make(QString &path);
    static QString of(QString path);
};
