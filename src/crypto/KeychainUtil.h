#pragma once

#include "IKeychainUtil.h"
#include "Job.h"
#include "KeychainException.h"
#include "KeychainStoreGeneration.h"

#include <QDateTime>
#include <QEventLoop>
#include <QSettings>
#include <QtDebug>

#include <limits>

// Keeps each credential document twice, in the main backend (local keys as attributes) and in
// the alternative one (local keys inside the JSON). A load reads both, merges their local keys,
// returns the newer copy and repairs the other. Every job runs to its end in a local event loop.
template <typename WriteJob, typename ReadJob, typename DeleteJob> class KeychainUtil : public IKeychainUtil
{
public:
    explicit KeychainUtil(const QString &appNameInternal)
        : m_service(appNameInternal), m_settings(appNameInternal, QString())
    {
    }

    int store(const QString &key, SecureSettings &document, bool updateTimestamp) override
    {
        if (updateTimestamp)
            document.ts = currentTimestamp();
        const quint64 mine = KeychainStoreGeneration::begin(key);
        storeInternal(key, document, false);
        // Another store of this key ran while ours waited: its copies are the newer ones, and
        // our alternative write would overwrite them. The caller sees the count and redoes its change.
        if (KeychainStoreGeneration::current(key) != mine) {
            qInfo() << "KeychainUtil::store: a later store of" << key << "ran meanwhile, alt store left to it";
            return 0;
        }
        return storeInternal(key, document, true);
    }

    SecureSettings load(const QString &key) override
    {
        SecureSettings mainCopy;
        SecureSettings altCopy;
        const int m = loadInternal(key, mainCopy, false);
        const int a = loadInternal(key, altCopy, true);
        if (m == 0 && a == 0)
            return reconcile(key, mainCopy, altCopy);
        if (m != 0 && a == 0) {
            storeInternal(key, altCopy, false);
            return altCopy;
        }
        if (m == 0) {
            storeInternal(key, mainCopy, true);
            return mainCopy;
        }
        if (m != NotFound && a != NotFound) {
            qWarning() << "KeychainUtil::load both main store and alt store invalid - throwing exception";
            throw KeychainException(m, QStringLiteral("Error while reading key %1").arg(key));
        }
        if (!isUnreadable(m) && !isUnreadable(a)) {
            qWarning() << "KeychainUtil::load - at least one store returned empty data";
            return SecureSettings();
        }
        // A copy that exists but cannot be read may hold keys: an empty document here would
        // let the next store overwrite it, so loading fails instead.
        qWarning() << "KeychainUtil::load one store missing and the other unreadable - throwing exception";
        throw KeychainException(isUnreadable(m) ? m : a, QStringLiteral("Error while reading key %1").arg(key));
    }

    int remove(const QString &key) override
    {
        removeInternal(key, false);
        return removeInternal(key, true);
    }

    quint64 storeGeneration(const QString &key) const override { return KeychainStoreGeneration::current(key); }

private:
    static constexpr int NotFound = 8;
    static constexpr int Unavailable = 1;
    static constexpr int Unparsable = 14;

    // Absent (8) and a backend that is not there at all (1) say nothing about stored content;
    // every other failure means a copy exists that could not be read.
    static bool isUnreadable(int code) { return code != 0 && code != NotFound && code != Unavailable; }

    static const char *backendName(bool alternative) { return alternative ? "alt" : "main"; }

    static qint32 currentTimestamp()
    {
        // Past 2038 the field stays at its largest value instead of wrapping to the past.
        return qint32(qMin<qint64>(QDateTime::currentSecsSinceEpoch(), std::numeric_limits<qint32>::max()));
    }

    SecureSettings reconcile(const QString &key, SecureSettings &mainCopy, SecureSettings &altCopy)
    {
        mainCopy.mergeLocalKeys(altCopy);
        if (mainCopy.ts != altCopy.ts) {
            const bool mainNewer = mainCopy.ts > altCopy.ts;
            qWarning() << "KeychainUtil::load timestamp mismatch, the most recent store:"
                       << (mainNewer ? "main" : "alternative");
            const int r = mainNewer ? storeInternal(key, mainCopy, true) : storeInternal(key, altCopy, false);
            qInfo() << "KeychainUtil::load timestamp-based update of" << (mainNewer ? "alternative" : "main")
                    << "store -" << (r == 0 ? "successful" : "error") << "code:" << r;
        }
        return mainCopy.ts < altCopy.ts ? altCopy : mainCopy;
    }

    void runJob(QKeychain::Job &job, const QString &key)
    {
        job.setKey(key);
        job.setSettings(&m_settings);
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec(QEventLoop::AllEvents);
    }

    int storeInternal(const QString &key, const SecureSettings &document, bool alternative)
    {
        WriteJob job(m_service, alternative);
        const KeychainData data = SecureSettings::toBytes(document, job.supportsAttributes());
        qInfo() << "KeychainUtil::storeInternal: storing" << data.bytes.size() << "bytes and" << data.attributes.size()
                << "attributes to" << backendName(alternative) << "store";
        job.setKeychainData(data);
        runJob(job, key);
        if (job.error() != 0)
            qWarning() << "KeychainUtil::storeInternal: Writing key:" << key << "to" << backendName(alternative)
                       << "store failed" << job.errorString();
        return job.error();
    }

    int loadInternal(const QString &key, SecureSettings &document, bool alternative)
    {
        ReadJob job(m_service, alternative);
        runJob(job, key);
        if (job.error() != 0) {
            qWarning() << "KeychainUtil::loadInternal: Reading key:" << key << "from" << backendName(alternative)
                       << "store failed: " << job.errorString();
            return job.error();
        }
        const KeychainData data = job.keychainData();
        document = SecureSettings::fromBytes(data, job.supportsAttributes());
        if (!document.isValid()) {
            qWarning() << "KeychainUtil::loadInternal: Reading key:" << key << "from" << backendName(alternative)
                       << "store: failed to parse JSON";
            return Unparsable;
        }
        qInfo() << "KeychainUtil::loadInternal: loaded" << data.bytes.size() << "bytes and" << data.attributes.size()
                << "attributes from" << backendName(alternative) << "store";
        return 0;
    }

    int removeInternal(const QString &key, bool alternative)
    {
        DeleteJob job(m_service, alternative);
        runJob(job, key);
        if (job.error() != 0)
            qWarning() << "KeychainUtil::removeInternal: Removing key:" << key << "from" << backendName(alternative)
                       << "store failed: " << job.errorString();
        return job.error();
    }

    const QString m_service;
    QSettings m_settings;
};
