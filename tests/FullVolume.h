#pragma once

// A writable folder on a volume with less free space than the reserve that every volume keeps, so that a sync run
// finds no room for its files: an empty file system of 1 MiB mounted there, which needs root (CI runs as root).
// Made below a temporary folder that goes with it.
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <unistd.h>

class FullVolume
{
public:
    explicit FullVolume(const QString &name = QStringLiteral("full volume"))
    {
        m_path = m_base.filePath(name);
        if (!m_base.isValid() || !QDir().mkpath(m_path)) {
            m_error = QStringLiteral("the folder %1 could not be made").arg(m_path);
            return;
        }
        if (::geteuid() != 0) {
            m_error = QStringLiteral("mounting a small file system needs root");
            return;
        }
        const QByteArray native = QFile::encodeName(m_path);
        if (::mount("tmpfs", native.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") != 0) {
            m_error = QStringLiteral("no small file system could be mounted on %1: %2")
                          .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~FullVolume()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    FullVolume(const FullVolume &) = delete;
    FullVolume &operator=(const FullVolume &) = delete;

    bool isReady() const { return m_mounted; }
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

private:
    QTemporaryDir m_base;
    QString m_path;
    QString m_error;
    bool m_mounted = false;
};
