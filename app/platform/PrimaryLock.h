#pragma once

#include "IPrimaryLock.h"

#include <QString>

// An exclusive flock on a file of the user's runtime folder.
class PrimaryLock : public IPrimaryLock
{
public:
    explicit PrimaryLock(QString path);
    ~PrimaryLock() override;
    PrimaryLock(const PrimaryLock &) = delete;
    PrimaryLock &operator=(const PrimaryLock &) = delete;

    bool tryAcquire() override;
    void release() override;
    bool isHeld() const override { return m_fd >= 0; }
    const QString &path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};
