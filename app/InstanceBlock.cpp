/*
 * Decides under the lock of a shared-memory block whether this process is the primary or a
 * numbered secondary. A start calls openLocked, then claimLocked, then unlock, so that no other
 * instance can change the block between the check of its checksum and the new entry. claimLocked
 * relies on openLocked having left the block locked and consistent. releasePrimary takes the lock
 * itself and does nothing when no block is attached.
 */
#include "InstanceBlock.h"

#include "IPrimaryLock.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

InstanceBlock::InstanceBlock(const QString &name, IPrimaryLock *primaryLock, int inconsistencyLimitMs)
    : m_memory(name), m_primaryLock(primaryLock), m_inconsistencyLimitMs(inconsistencyLimitMs)
{
}

InstanceBlock::~InstanceBlock()
{
    if (m_memory.isAttached())
        m_memory.detach();
}

QString InstanceBlock::errorText() const
{
    return QStringLiteral("%1 %2").arg(int(m_memory.error())).arg(m_memory.errorString());
}

void InstanceBlock::sleepBriefly()
{
    QThread::msleep(QRandomGenerator::global()->bounded(10) + 8);
}

bool InstanceBlock::openLocked(QString &failureText)
{
    if (m_memory.create(int(sizeof(InstanceBlockData)), QSharedMemory::ReadWrite)) {
        if (!m_memory.lock()) {
            failureText = QStringLiteral("SingleApplication: Unable to lock memory block after create.");
            return false;
        }
        block()->initialise();
    } else if (m_memory.error() == QSharedMemory::AlreadyExists) {
        if (!m_memory.attach(QSharedMemory::ReadWrite)) {
            failureText = QStringLiteral("SingleApplication: Unable to attach to shared memory block.");
            return false;
        }
        if (!m_memory.lock()) {
            failureText = QStringLiteral("SingleApplication: Unable to lock memory block after attach.");
            return false;
        }
    } else {
        failureText = QStringLiteral("SingleApplication: Unable to create block.");
        return false;
    }
    // The system may round a block up to whole pages, so a larger size is accepted and only one
    // below the 152 bytes of the structure is refused.
    if (m_memory.size() < int(sizeof(InstanceBlockData))) {
        // A block of another layout under our key cannot be read safely.
        m_memory.unlock();
        failureText = QStringLiteral("SingleApplication: Unable to attach to shared memory block.");
        return false;
    }
    return waitUntilConsistent(failureText);
}

bool InstanceBlock::waitUntilConsistent(QString &failureText)
{
    QElapsedTimer timer;
    timer.start();
    while (!block()->isConsistent()) {
        // With the default limit of 5000 ms, a block still inconsistent at 5001 ms is reset, which
        // also puts the count of secondaries back to 0.
        if (timer.elapsed() > m_inconsistencyLimitMs) {
            qWarning("SingleApplication: Shared memory block has been in an inconsistent state from more than 5s. "
                     "Assuming primary instance failure.");
            block()->initialise();
            break;
        }
        // The lock is given up during the pause because the instance that has yet to finish
        // writing the block needs it; holding it would only run out the time limit.
        if (!m_memory.unlock()) {
            qDebug("SingleApplication: Unable to unlock memory for random wait.");
            qDebug("%s", qUtf8Printable(m_memory.errorString()));
        }
        sleepBriefly();
        if (!m_memory.lock()) {
            failureText = QStringLiteral("SingleApplication: Unable to lock memory after random wait.");
            return false;
        }
    }
    return true;
}

bool InstanceBlock::claimLocked(qint64 pid, const QByteArray &userName, quint32 &index)
{
    InstanceBlockData *data = block();
    // The primary lock decides, not the flag in the block: after a crash the flag is still 1 while
    // the lock is free again.
    if (m_primaryLock->tryAcquire()) {
        if (data->primary)
            qWarning("SingleApplication: the primary instance (pid %lld) ended without releasing the block; "
                     "this instance takes its place",
                     static_cast<long long>(data->primaryPid));
        data->setPrimary(pid, userName);
        index = 0;
        return true;
    }
    // The count is not lowered when a secondary ends, so indexes are not reused until the block is
    // reset: after 2 the next secondary gets 3.
    data->secondaryCount += 1;
    data->updateChecksum();
    index = data->secondaryCount;
    return false;
}

void InstanceBlock::unlock(const char *debugText)
{
    if (!m_memory.unlock()) {
        qDebug("%s", debugText);
        qDebug("%s", qUtf8Printable(m_memory.errorString()));
    }
}

void InstanceBlock::releasePrimary()
{
    if (!m_memory.isAttached())
        return;
    const bool locked = m_memory.lock();
    // The entry is cleared before the primary lock is dropped. In the other order, if the memory
    // lock was not obtained, a successor could register first and have its new entry wiped.
    block()->clearPrimary();
    m_primaryLock->release();
    if (locked)
        m_memory.unlock();
}
