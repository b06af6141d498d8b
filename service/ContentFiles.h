#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class ServiceStore;

// Where the file safes keep their files' contents: one file per stored content under a random name
// that is never used twice, beside the part files that uploads are received into. Without a folder
// given it works in a temporary folder that goes with it and writes nothing out to the disk (for
// tests and benches). In a data folder, a content is written out before it gets its name, and one
// that a change lets go is removed only once the store has kept the change.
class ContentFiles
{
public:
    ContentFiles();

    // Works in the folder from now on (made when missing, the owner's alone) for the store.
    bool useFolder(const QString &folder, ServiceStore *store);
    const QString &folder() const { return m_folder; }
    // True when contents are written out to the disk before they count as stored.
    bool isDurable() const { return m_store != nullptr; }

    QString newPartPath() const;
    QString newContentPath() const;
    // A stored content's name in the folder, and its path from the name.
    static QString nameOf(const QString &path);
    QString pathOf(const QString &name) const;

    // Writes the folder's entries out after a content got its name (nothing to do unless durable).
    bool syncEntries() const;
    // Writes a whole content to a new path; false when it failed (nothing is left then).
    bool write(const QString &path, const QByteArray &content) const;
    // Removes a content that is no longer stored, once the change that let it go is kept.
    void discard(const QString &path) const;
    // Removes every file of the folder that is not one of the named contents: the contents of changes
    // that were not kept and, with partsToo, the part files of uploads that never finished. The names removed.
    QStringList removeUnnamed(const QSet<QString> &named, bool partsToo = true) const;

private:
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_folder;
    ServiceStore *m_store = nullptr;
};
