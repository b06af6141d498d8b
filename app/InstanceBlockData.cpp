/*
 * Changes the shared fields and closes each change with a new checksum, without which other
 * instances would take the block for half-written.
 */
#include "InstanceBlockData.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>

quint16 InstanceBlockData::computeChecksum() const
{
    // The checked bytes are all those before the checksum field: 1 + 3 + 4 + 8 + 128 = 144.
    return qChecksum(QByteArrayView(reinterpret_cast<const char *>(this), checkedBytes), Qt::ChecksumIso3309);
}

void InstanceBlockData::initialise()
{
    primary = 0;
    secondaryCount = 0;
    primaryPid = -1;
    primaryUser[0] = '\0';
    updateChecksum();
}

void InstanceBlockData::setPrimary(qint64 pid, const QByteArray &userName)
{
    primary = 1;
    primaryPid = pid;
    // At most 127 bytes are kept, which leaves room for the terminator.
    const int length = qMin(int(userName.size()), int(sizeof(primaryUser)) - 1);
    std::memcpy(primaryUser, userName.constData(), size_t(length));
    primaryUser[length] = '\0';
    updateChecksum();
}

void InstanceBlockData::clearPrimary()
{
    primary = 0;
    primaryPid = -1;
    primaryUser[0] = '\0';
    updateChecksum();
}
