/*
 * Describes a file or folder by its slash-separated path and metadata, and derives name, parent
 * folder and depth from that path. The constructor brings the path to Unicode form NFC, which
 * isInFolder relies on when it compares parts directly. Splitting goes through cleanedParts,
 * except where depth can take a shortcut. Equality and order look at the path alone.
 */
#include "FsObject.h"

#include "RelativePath.h"
#include "StringUtil.h"

#include <QDir>
#include <QStringList>

const QString FsObject::typeFile = QStringLiteral("f");
const QString FsObject::typeDir = QStringLiteral("d");

namespace {

// True when ".." parts climb above the path's top, as in "a/../../x".
bool climbsOut(const QStringList &parts)
{
    int depth = 0;
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            --depth;
        else if (part != QLatin1String("."))
            ++depth;
        // Tested after each part, because a later name would raise the depth again: "../a" ends at
        // 0 but has been at -1.
        if (depth < 0)
            return true;
    }
    return false;
}

// Splits a path into its names, resolving "." and "..": "a//b/../c" gives a and c, while
// "a/../../x" comes back with all four parts.
QStringList cleanedParts(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Cleaning such a path would hide the climb (or drop it at the root); its parts stay as they
    // are, so whatever turns them into a local path refuses them.
    if (climbsOut(parts))
        return parts;
    return QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// True for a path that cleaning leaves as it is: names between single slashes, none of them "." or
// "..", and no slash at either end.
bool isPlainPath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/')))
        return false;
    qsizetype start = 0;
    // Since the path doesn't end in a slash, the last part ends at size() and start moves to
    // size() + 1, which stops the loop. For "a/b" start runs 0, 2, 4. An empty part means a double
    // slash.
    while (start <= path.size()) {
        qsizetype end = path.indexOf(QLatin1Char('/'), start);
        if (end < 0)
            end = path.size();
        const QStringView part = QStringView(path).mid(start, end - start);
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

FsObject::FsObject(const QString &objectId, const QString &path, qint64 size, const QDateTime &localMtime,
                   const QDateTime &remoteMtime, const QString &access, const QString &type, const QString &checksum,
                   const QString &parentId)
    : m_objectId(objectId), m_path(path), m_size(size), m_localMtime(localMtime), m_remoteMtime(remoteMtime),
      m_access(access), m_type(type), m_checksum(checksum), m_parentId(parentId)
{
    if (!m_path.isEmpty()) {
        m_path = m_path.normalized(QString::NormalizationForm_C);
    }
}

// Copies field by field, so a new member must be added here and in the move assignment below. An
// invalid local time is copied as well and only logged.
FsObject &FsObject::operator=(const FsObject &other)
{
    if (this == &other) {
        return *this;
    }
    m_objectId = other.m_objectId;
    m_path = other.m_path;
    m_size = other.m_size;
    m_localMtime = other.m_localMtime;
    m_remoteMtime = other.m_remoteMtime;
    m_access = other.m_access;
    m_type = other.m_type;
    m_checksum = other.m_checksum;
    m_parentId = other.m_parentId;
    warnIfLocalMtimeInvalid();
    return *this;
}

FsObject &FsObject::operator=(FsObject &&other) noexcept
{
    if (this == &other) {
        return *this;
    }
    m_objectId = std::move(other.m_objectId);
    m_path = std::move(other.m_path);
    m_size = other.m_size;
    m_localMtime = std::move(other.m_localMtime);
    m_remoteMtime = std::move(other.m_remoteMtime);
    m_access = std::move(other.m_access);
    m_type = std::move(other.m_type);
    m_checksum = std::move(other.m_checksum);
    m_parentId = std::move(other.m_parentId);
    warnIfLocalMtimeInvalid();
    return *this;
}

void FsObject::warnIfLocalMtimeInvalid() const
{
    if (!m_localMtime.isValid()) {
        qWarning("FsObject::operator= - localMtime initialized with QDateTime's default constructor");
    }
}

void FsObject::setLocalMtime(const QDateTime &localMtime)
{
    m_localMtime = localMtime;
    if (!m_localMtime.isValid()) {
        qWarning("FsObject::setLocalMtime - localMtime initialized with QDateTime's default constructor");
    }
}

QString FsObject::fileName() const
{
    const QStringList parts = cleanedParts(m_path);
    return parts.isEmpty() ? QString() : parts.last();
}

// Empty for a path with fewer than two parts. A leading slash is lost in the split: "/a/b.txt"
// gives "a".
QString FsObject::dirPath() const
{
    QStringList parts = cleanedParts(m_path);
    if (parts.size() < 2) {
        return QString();
    }
    parts.removeLast();
    return parts.join(QLatin1Char('/'));
}

// The number of names in the cleaned path: "a/b/c" gives 3, "a/b/../c" gives 2 and an empty path
// 0. The shortcut must agree with cleanedParts.
int FsObject::depth() const
{
    // The usual path is plain: counting its slashes spares splitting and cleaning it.
    if (isPlainPath(m_path))
        return int(m_path.count(QLatin1Char('/'))) + 1;
    return cleanedParts(m_path).size();
}

// Not a plain test: on success the path is cut down to the part below the folder, so
// "Docs/2024/a.txt" in "Docs" becomes "2024/a.txt", and asking again compares the shortened path.
// An empty or root folder matches everything and leaves the path alone, as does a false result.
bool FsObject::isInFolder(const QString &folder)
{
    const QString cleanedFolder = QDir::cleanPath(folder);
    if (folder.isEmpty() || cleanedFolder.isEmpty() || cleanedFolder == QLatin1String("/")) {
        return true;
    }
    const QStringList folderParts =
        folder.normalized(QString::NormalizationForm_C).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Cutting the folder off "Team/../../x" would leave "../../x": such paths lie in no folder.
    if (!RelativePath::isClean(m_path)) {
        return false;
    }
    QStringList pathParts = m_path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The path needs at least one part more than the folder, so the folder itself doesn't count as
    // lying in it.
    if (folderParts.size() >= pathParts.size()) {
        return false;
    }
    // Comparing whole parts keeps "Documents/a" out of the folder "Doc", which a plain prefix test
    // would let in.
    for (int i = 0; i < folderParts.size(); ++i) {
        if (folderParts.at(i) != pathParts.at(i)) {
            return false;
        }
    }
    m_path = pathParts.mid(folderParts.size()).join(QLatin1Char('/'));
    return true;
}

// Objects with the same path are equal even if their ids, sizes or times differ, so this can't be
// used to detect a changed file.
bool FsObject::operator==(const FsObject &other) const
{
    return StringUtil::equalsNormalized(m_path, other.m_path);
}

// Orders by the same normalized path that equality uses; the other fields don't break ties.
bool FsObject::operator<(const FsObject &other) const
{
    return StringUtil::lessNormalized(m_path, other.m_path);
}
