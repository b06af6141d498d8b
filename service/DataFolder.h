#pragma once

#include <QString>
#include <QStringList>

// The local service's data folder: it must be a folder of the user who runs the program, closed to
// everybody else, and while it holds no store yet, it may hold nothing but the service's own files.
// A program that works on the folder holds its lock ("service.lock", which names its process).
class DataFolder
{
public:
    explicit DataFolder(const QString &path);
    ~DataFolder();
    DataFolder(const DataFolder &) = delete;
    DataFolder &operator=(const DataFolder &) = delete;

    // The folder of the user's data home (XDG_DATA_HOME, ~/.local/share) the service uses by default.
    static QString defaultPath();

    // Checks the folder; makes it (0700) when it is missing and create is true. False, with the reason
    // in errorString(), for a folder of another user, one open to others, or one with foreign files.
    bool check(bool create);
    // Takes the lock for this process; false when another program holds it.
    bool lock();
    // The name of a file of the folder ("store.db", "certificates", ...) as a path.
    QString filePath(const QString &name) const;
    const QString &path() const { return m_path; }
    const QString &errorString() const { return m_errorString; }

    static const QString storeName;
    static const QString contentsName;
    static const QString certificatesName;
    static const QString passwordName;

private:
    bool fail(const QString &message);
    // The entries of the folder that are none of the service's files.
    QStringList foreignEntries() const;

    QString m_path;
    QString m_errorString;
    int m_lockDescriptor = -1;
};
