/*
 * Asks the kernel for the process and user at the other end of a socket and compares that user
 * with this process's own.
 */
#include "PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

PeerCredentials PeerCredentials::of(qintptr socketDescriptor)
{
    PeerCredentials credentials;
    struct ucred peer;
    socklen_t length = sizeof(peer);
    if (socketDescriptor < 0 ||
        ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof(peer))
        return credentials;
    credentials.known = true;
    credentials.pid = peer.pid;
    credentials.uid = peer.uid;
    return credentials;
}

bool PeerCredentials::isCurrentUser() const
{
    // known is tested first because a failed query leaves uid at 0, which is root's number.
    return known && uid == ::getuid();
}
