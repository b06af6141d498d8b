#pragma once

#include <QtGlobal>

// The state the instances of one build share, as laid out in the shared-memory block.
struct InstanceBlockData
{
    quint8 primary;
    quint8 padding1[3];
    quint32 secondaryCount;
    qint64 primaryPid;
    char primaryUser[128];
    quint16 checksum;
    quint8 padding2[6];

    static constexpr int checkedBytes = 144;

    quint16 computeChecksum() const;
    bool isConsistent() const { return checksum == computeChecksum(); }
    void updateChecksum() { checksum = computeChecksum(); }
    // No primary, no secondaries, checksum set.
    void initialise();
    void setPrimary(qint64 pid, const QByteArray &userName);
    void clearPrimary();
};
static_assert(sizeof(InstanceBlockData) == 152, "the shared block has a fixed size");
