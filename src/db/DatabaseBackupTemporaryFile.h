#pragma once

#include <QFile>
#include <QString>

// A private copy of the database file, made beside it so that the final rename into the
// backup name stays on one file system. The copy gets a unique owner-only name; the
// destructor removes it unless it was moved into place.
class DatabaseBackupTemporaryFile : public QFile
{
    Q_OBJECT
public:
    explicit DatabaseBackupTemporaryFile(const QString &dbPath);
    ~DatabaseBackupTemporaryFile() override;

    bool isValid() const { return m_valid; }
    bool renameTo(const QString &target);

private:
    bool copyFrom(const QString &source);

    bool m_valid = false;
};
