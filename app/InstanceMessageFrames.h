#pragma once

#include "InstanceConnectionKind.h"

#include <QByteArray>
#include <QString>

// The byte forms both ends of the instance socket agree on (Qt data streams of format 17, big-endian).
class InstanceMessageFrames
{
public:
    InstanceMessageFrames() = delete;

    static constexpr char acknowledgement = 0x0A;
    // The largest body a frame may announce. The messages are short JSON texts with at most a path or a
    // link in them; a larger announcement is no message of ours and must not make the receiver buffer it.
    static constexpr quint64 maximumBodyLength = 1024 * 1024;

    // The 8-byte length frame that announces a body.
    static QByteArray lengthFrame(quint64 length);
    static quint64 readLength(const QByteArray &frame);
    // Block name (Latin-1), kind, instance index and a CRC over everything before it.
    static QByteArray introduction(const QString &blockName, InstanceConnectionKind kind, quint32 index);

    struct Introduction
    {
        bool valid = false;
        InstanceConnectionKind kind = InstanceConnectionKind::Invalid;
        quint32 index = 0;
    };
    // Valid when the stream reads cleanly, the name matches and the checksum holds.
    static Introduction parseIntroduction(const QByteArray &body, const QString &blockName);
};
