#pragma once

#include <QHostAddress>
#include <QString>

// Who is at the other end of a TCP connection on this machine. Every client of a loopback service comes from
// 127.0.0.1, so the address tells nobody apart: the local user that owns the connecting socket does, as the
// kernel lists it in /proc/net/tcp (the peer's end of the connection, with its owner's uid).
namespace LoopbackPeer {
// "uid N" for the owner of the socket at peerAddress:peerPort that is connected to localAddress:localPort;
// the peer address when no such socket is listed (another machine, or no /proc).
QString of(const QHostAddress &localAddress, quint16 localPort, const QHostAddress &peerAddress, quint16 peerPort);
// The uid in a /proc/net/tcp text of the socket at from connected to to, written as the kernel writes them
// ("0100007F:1F90"); -1 when no line names that pair.
long long ownerIn(const QByteArray &table, const QByteArray &from, const QByteArray &to);
// An IPv4 address and port as /proc/net/tcp writes them; empty for an address that is no IPv4 one.
QByteArray tableForm(const QHostAddress &address, quint16 port);
} // namespace LoopbackPeer
