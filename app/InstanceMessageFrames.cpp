/*
 * Writes and reads the length frames and introductions of the instance socket. Both directions go
 * through prepared, so that sender and receiver use the same stream version and byte order.
 */
#include "InstanceMessageFrames.h"

#include <QDataStream>
#include <QIODevice>

namespace {
QDataStream &prepared(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_6);
    stream.setByteOrder(QDataStream::BigEndian);
    return stream;
}
} // namespace

QByteArray InstanceMessageFrames::lengthFrame(quint64 length)
{
    QByteArray frame;
    QDataStream stream(&frame, QIODevice::WriteOnly);
    prepared(stream) << length;
    return frame;
}

// A frame that is too short reads as 0. The length is returned as announced; comparing it with
// maximumBodyLength is left to the caller.
quint64 InstanceMessageFrames::readLength(const QByteArray &frame)
{
    QDataStream stream(frame);
    quint64 length = 0;
    prepared(stream) >> length;
    return length;
}

QByteArray InstanceMessageFrames::introduction(const QString &blockName, InstanceConnectionKind kind, quint32 index)
{
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    prepared(stream) << blockName.toLatin1() << quint8(kind) << index;
    // The checksum is computed before it is appended. With a 44-character name it covers 4 + 44 +
    // 1 + 4 = 53 bytes, and the whole body has 55.
    stream << qChecksum(QByteArrayView(body), Qt::ChecksumIso3309);
    return body;
}

InstanceMessageFrames::Introduction InstanceMessageFrames::parseIntroduction(const QByteArray &body,
                                                                             const QString &blockName)
{
    Introduction result;
    // The checksum takes the last two bytes, so a shorter body would give a negative length below.
    if (body.size() < 2)
        return result;
    QDataStream stream(body);
    prepared(stream);
    QByteArray name;
    quint8 kind = 0;
    quint32 index = 0;
    quint16 checksum = 0;
    stream >> name >> kind >> index >> checksum;
    const quint16 expected = qChecksum(QByteArrayView(body.constData(), body.size() - 2), Qt::ChecksumIso3309);
    result.valid = stream.status() == QDataStream::Ok && QString::fromLatin1(name) == blockName && checksum == expected;
    // Kind and index are filled in even when the check failed, so valid has to be tested first.
    result.kind = InstanceConnectionKind(kind);
    result.index = index;
    return result;
}
