/*
 * Builds file, folder and setting values with fixed defaults for sync tests, and captures Qt's log
 * output. The builders are free functions that share nothing, while MessageLog swaps the
 * process-wide message handler and collects into one static list. Logs that overlap must therefore
 * nest, the last one created going first, or the wrong handler is put back.
 */
#pragma once

#include "FsObject.h"
#include "SyncSetting.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace SyncTest {

// A moment in whole milliseconds from a count of seconds since the epoch, so 10.2 s can be written.
inline QDateTime at(double seconds)
{
    // The cast cuts towards zero, so a fraction of a millisecond is lost: 1.5 gives 1500 and
    // 0.0015 gives 1.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000.0), Qt::UTC);
}

inline FsObject file(const QString &path, qint64 size, const QDateTime &localMtime = QDateTime(),
                     const QDateTime &remoteMtime = QDateTime(), const QString &checksum = QString(),
                     const QString &objectId = QString())
{
    return FsObject(objectId, path, size, localMtime, remoteMtime, QString(), FsObject::typeFile, checksum,
                    QString());
}

inline FsObject folder(const QString &path, const QString &objectId = QString())
{
    // Both times are the same moment, 100000 ms after the epoch, so the two sides of a folder do
    // not differ by time.
    return FsObject(objectId, path, 4096, at(100), at(100), QString(), FsObject::typeDir, QString(), QString());
}

inline SyncSetting setting(const QString &localDir, const QString &remoteDir = QStringLiteral("/"))
{
    SyncSetting result(7);
    result.setLocalDir(localDir);
    result.setRemoteDir(remoteDir);
    result.setSafeId(QStringLiteral("safe-1"));
    result.setSafeName(QStringLiteral("Team"));
    result.setSafeType(QStringLiteral("TEAMSAFE"));
    return result;
}

// Collects every message of the process while it lives, each as its level word, a blank and the text.
class MessageLog
{
public:
    MessageLog()
    {
        // The list outlives each log, so it is emptied here; a nested log thereby also drops what
        // the outer one had collected.
        lines().clear();
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog() { qInstallMessageHandler(m_previous); }
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    static QStringList &lines()
    {
        static QStringList collected;
        return collected;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        const char *level = type == QtDebugMsg      ? "debug"
                            : type == QtInfoMsg     ? "info"
                            : type == QtWarningMsg  ? "warning"
                            : type == QtCriticalMsg ? "critical"
                                                    : "fatal";
        lines() << QString::fromLatin1(level) + QLatin1Char(' ') + text;
    }

    QtMessageHandler m_previous;
};

} // namespace SyncTest
