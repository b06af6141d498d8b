#pragma once

#include <QByteArray>
#include <QString>

// A folder opened one component of its absolute path at a time, none of them followed when it is a symbolic link:
// the descriptor is the folder the path names literally, whatever links exist or are swapped in along the way, and
// the folder can be removed by its name from its parent's descriptor. Closes both descriptors when destroyed.
class NoFollowFolder
{
public:
    explicit NoFollowFolder(const QString &absolutePath);
    ~NoFollowFolder();
    NoFollowFolder(const NoFollowFolder &) = delete;
    NoFollowFolder &operator=(const NoFollowFolder &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // The open folder (readable); -1 when it could not be opened.
    int fd() const { return m_fd; }
    // The errno of a failed opening: ELOOP or ENOTDIR for a link or a file on the way, ENOENT when it is missing,
    // EINVAL for a relative path or the root folder.
    int error() const { return m_error; }

    // Removes the folder itself, once it is empty, by its name from the parent it was opened through.
    bool removeIfEmpty();
    // Whether another file system is mounted at the folder: it lies on another device than its parent.
    bool isMountPoint() const;

private:
    int m_parentFd = -1;
    int m_fd = -1;
    QByteArray m_name;
    int m_error = 0;
};
