#pragma once

#include <QtGlobal>

// Who is at the other end of a connected local socket, as the kernel reports it.
struct PeerCredentials
{
    bool known = false;
    qint64 pid = -1;
    quint32 uid = 0;

    static PeerCredentials of(qintptr socketDescriptor);
    // True when the peer is known and runs as the same user as this process.
    bool isCurrentUser() const;
};
