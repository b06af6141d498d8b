/*
 * Holds one recorded step as a plain value: the fields are filled by the constructor and can then
 * only be read, as there are no setters.
 */
#pragma once

#include <QDateTime>
#include <QString>

// One recorded step of a run, with its paths released.
class SyncHistoryObject
{
public:
    SyncHistoryObject() = default;
    SyncHistoryObject(qint64 id, qint64 syncHistoryId, const QString &localDir, const QString &remoteDir,
                      const QString &type, int state, int action, const QDateTime &timestamp);

    qint64 id() const { return m_id; }
    qint64 syncHistoryId() const { return m_syncHistoryId; }
    QString localDir() const { return m_localDir; }
    QString remoteDir() const { return m_remoteDir; }
    QString type() const { return m_type; }
    int state() const { return m_state; }
    int action() const { return m_action; }
    QDateTime timestamp() const { return m_timestamp; }

    // The activity view's text search: case-sensitive, on either path.
    bool contains(const QString &text) const;

private:
    qint64 m_id = 0;
    qint64 m_syncHistoryId = 0;
    QString m_localDir;
    QString m_remoteDir;
    QString m_type;
    // Starts at -1 where the other numbers start at 0, so a default-built object can be told from
    // one whose state is 0.
    int m_state = -1;
    int m_action = 0;
    QDateTime m_timestamp;
};
