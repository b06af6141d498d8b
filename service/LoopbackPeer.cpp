#include "LoopbackPeer.h"

#include <QFile>
#include <QtEndian>

namespace LoopbackPeer {

QByteArray tableForm(const QHostAddress &address, quint16 port)
{
    bool ipv4 = false;
    const quint32 value = address.toIPv4Address(&ipv4);
    if (!ipv4)
        return QByteArray();
    // The kernel prints the address as the number its bytes in network order make on this machine.
    return QByteArray::number(qToBigEndian(value), 16).rightJustified(8, '0').toUpper() + ':' +
           QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
}

long long ownerIn(const QByteArray &table, const QByteArray &from, const QByteArray &to)
{
    // "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode"
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || fields.at(1) != from || fields.at(2) != to)
            continue;
        bool ok = false;
        const long long uid = fields.at(7).toLongLong(&ok);
        return ok ? uid : -1;
    }
    return -1;
}

QString of(const QHostAddress &localAddress, quint16 localPort, const QHostAddress &peerAddress, quint16 peerPort)
{
    const QByteArray peer = tableForm(peerAddress, peerPort);
    if (!peer.isEmpty() && peerAddress.isLoopback()) {
        QFile table(QStringLiteral("/proc/net/tcp"));
        if (table.open(QIODevice::ReadOnly)) {
            const long long uid = ownerIn(table.readAll(), peer, tableForm(localAddress, localPort));
            if (uid >= 0)
                return QStringLiteral("uid %1").arg(uid);
        }
    }
    return peerAddress.toString();
}

} // namespace LoopbackPeer
