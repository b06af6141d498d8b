#pragma once

#include <QString>

// Paths the server or the database name inside a safe, before they touch the local disk. A clean
// path has one optional leading "/" and then components separated by single "/", none of them
// empty, "." or "..", and holds no NUL and no backslash.
class RelativePath
{
public:
    static bool isClean(const QString &path);

    // The local path of a clean relative path below root; empty when the path is not clean or the
    // result would not lie strictly inside root. Use it wherever a remote path becomes a local one.
    static QString underRoot(const QString &root, const QString &relative);
};
