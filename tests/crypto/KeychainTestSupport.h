#pragma once

#include "DeviceInfo.h"
#include "Job.h"

#include <QEventLoop>
#include <QSettings>

// The main backend is the Secret Service of the session: only the private one that
// scripts/with-keyring.sh starts may be written to, never a developer's own keyring.
#define REQUIRE_PRIVATE_KEYRING()                                                                                      \
    do {                                                                                                               \
        if (qgetenv("KELVARA_PRIVATE_BUS") != "1")                                                                     \
            QSKIP("needs the private Secret Service of scripts/with-keyring.sh");                                      \
    } while (false)

// Device parameters as the local database sets them once it is open: a fresh random salt, but a
// small iteration count, so the many derivations of a test run stay fast under the sanitizers.
inline void loadTestDeviceParameters()
{
    QByteArray parameters = DeviceInfo::generateParameters().left(DeviceInfo::SaltLength);
    const qint32 iterations = 1000;
    parameters.append(reinterpret_cast<const char *>(&iterations), sizeof iterations);
    DeviceInfo::setCurrent(DeviceInfo("1", "device", "name", "2026-01-01", parameters));
}

// Runs one job to its end in a local event loop, as the two-copy store does.
template <typename JobType>
JobType &runToEnd(JobType &job, const QString &key, QSettings *settings)
{
    job.setKey(key);
    job.setSettings(settings);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job;
}
