#pragma once

// An empty folder in which this process cannot create files, as a user meets one. Root, whom no right on a folder
// stops, gets an empty file system mounted read-only there (CI runs as root, with the right to mount); any other
// user gets a folder without the right to write. Made below a temporary folder that goes with it.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class UnwritableFolder
{
public:
    explicit UnwritableFolder(const QString &name = QStringLiteral("read-only folder"))
    {
        m_path = m_base.filePath(name);
        if (!m_base.isValid() || !QDir().mkpath(m_path)) {
            m_error = QStringLiteral("the folder %1 could not be made").arg(m_path);
            return;
        }
        const QByteArray native = QFile::encodeName(m_path);
        if (::geteuid() == 0) {
            if (::mount("tmpfs", native.constData(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k,mode=0755") !=
                0) {
                m_error = QStringLiteral("no read-only file system could be mounted on %1: %2")
                              .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
                return;
            }
            m_mounted = true;
        } else if (::chmod(native.constData(), 0555) != 0) {
            m_error = QStringLiteral("the rights of %1 could not be taken: %2")
                          .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_ready = true;
        m_locked = true;
    }
    ~UnwritableFolder() { makeWritable(); }
    UnwritableFolder(const UnwritableFolder &) = delete;
    UnwritableFolder &operator=(const UnwritableFolder &) = delete;

    bool isReady() const { return m_ready; }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

    // Gives the folder back to its user, as one who mended it would: the same path, empty and writable.
    void makeWritable()
    {
        if (!m_locked)
            return;
        const QByteArray native = QFile::encodeName(m_path);
        if (m_mounted)
            ::umount2(native.constData(), MNT_DETACH);
        else
            ::chmod(native.constData(), 0755);
        m_mounted = false;
        m_locked = false;
    }

private:
    QTemporaryDir m_base;
    QString m_path;
    QString m_error;
    bool m_mounted = false;
    bool m_ready = false;
    bool m_locked = false;
};
