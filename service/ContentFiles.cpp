/*
 * Stores contents as files under random names in one folder. newPartPath and newContentPath only
 * make paths; write or the upload code then creates the files. m_store decides two things: with
 * it, contents are synced to the disk and discard waits for the store's commit; without it, both
 * are skipped.
 */
#include "ContentFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <unistd.h>

#include "FileSync.h"
#include "ServiceStore.h"

namespace {
const QString partSuffix = QStringLiteral(".part");

QString randomName()
{
    // Four words of 32 bits are 16 random bytes, which give a name of 32 hex digits.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}
} // namespace

ContentFiles::ContentFiles() : m_temporary(std::make_unique<QTemporaryDir>()), m_folder(m_temporary->path()) {}

bool ContentFiles::useFolder(const QString &folder, ServiceStore *store)
{
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    // Deletes the temporary folder with all that was written there, so the switch belongs before
    // the first content.
    m_temporary.reset();
    m_folder = folder;
    m_store = store;
    return true;
}

QString ContentFiles::newPartPath() const
{
    return m_folder + QLatin1Char('/') + randomName() + partSuffix;
}

QString ContentFiles::newContentPath() const
{
    return m_folder + QLatin1Char('/') + randomName();
}

QString ContentFiles::nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString ContentFiles::pathOf(const QString &name) const
{
    return m_folder + QLatin1Char('/') + name;
}

bool ContentFiles::write(const QString &path, const QByteArray &content) const
{
    QFile out(path);
    // NewOnly refuses an existing file. flush has to come before fdatasync, which sees only what
    // has left QFile's own buffer.
    bool written = out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) &&
                   out.write(content) == content.size() && out.flush() &&
                   (!isDurable() || ::fdatasync(out.handle()) == 0);
    out.close();
    written = written && syncEntries();
    if (!written)
        QFile::remove(path);
    return written;
}

bool ContentFiles::syncEntries() const
{
    return !isDurable() || FileSync::syncFolder(m_folder);
}

void ContentFiles::discard(const QString &path) const
{
    if (m_store)
        m_store->afterCommit([path]() { QFile::remove(path); });
    else
        QFile::remove(path);
}

QStringList ContentFiles::removeUnnamed(const QSet<QString> &named, bool partsToo) const
{
    QStringList removed;
    const QStringList present = QDir(m_folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : present) {
        // Part files stay here because an upload may still be writing to them.
        if (!partsToo && name.endsWith(partSuffix))
            continue;
        if (!named.contains(name) && QFile::remove(pathOf(name)))
            removed.append(name);
    }
    return removed;
}
