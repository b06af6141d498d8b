#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// This installation's row of the database table db_info. The process keeps one current value, which the
// database layer sets after it has read the row.
class DeviceInfo
{
public:
    // Fills the buffer with random bytes; false when the source failed.
    using RandomSource = std::function<bool(unsigned char *buffer, int length)>;

    static constexpr int SaltLength = 128;
    static constexpr int ParametersLength = SaltLength + 4;
    static constexpr qint32 MinIterations = 80000;
    static constexpr qint32 IterationRange = 70000;

    DeviceInfo() = default;
    DeviceInfo(const QString &dbVersion, const QString &deviceId, const QString &deviceName,
               const QString &creationTime, const QByteArray &parameters);
    DeviceInfo(const DeviceInfo &other) = default;
    DeviceInfo &operator=(const DeviceInfo &other) = default;

    qint64 id() const { return m_id; }
    void setId(qint64 id) { m_id = id; }
    QString dbVersion() const { return m_dbVersion; }
    QString deviceId() const { return m_deviceId; }
    QString deviceName() const { return m_deviceName; }
    QString creationTime() const { return m_creationTime; }
    QByteArray parameters() const { return m_parameters; }

    // Writes the salt into salt and returns the iteration count. Parameters of another length than
    // ParametersLength (the default value has none) give an empty salt and 0.
    qint32 keyDerivationParameters(QByteArray &salt) const;

    // A new 128-byte salt followed by an iteration count from 80000 to 149999, little-endian.
    static QByteArray generateParameters();
    // The same from the given source, falling back to Qt's global generator where the source fails.
    static QByteArray generateParameters(const RandomSource &source);
    // The iteration count for a random value r: 80000 + |r| mod 70000, also for the smallest r.
    static qint32 iterationCountFor(qint32 random);

    static DeviceInfo current();
    static void setCurrent(const DeviceInfo &info);

private:
    qint64 m_id = 0;
    QString m_dbVersion;
    QString m_deviceId;
    QString m_deviceName;
    QString m_creationTime;
    QByteArray m_parameters;
};
