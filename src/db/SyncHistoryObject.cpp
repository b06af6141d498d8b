/*
 * Builds a recorded step from values handed to it and answers the text search over its two paths.
 */
#include "SyncHistoryObject.h"

SyncHistoryObject::SyncHistoryObject(qint64 id, qint64 syncHistoryId, const QString &localDir, const QString &remoteDir,
                                     const QString &type, int state, int action, const QDateTime &timestamp)
    : m_id(id), m_syncHistoryId(syncHistoryId), m_localDir(localDir), m_remoteDir(remoteDir), m_type(type),
      m_state(state), m_action(action), m_timestamp(timestamp)
{
}

// Empty text matches every step, since QString::contains finds it in any string.
bool SyncHistoryObject::contains(const QString &text) const
{
    return m_localDir.contains(text, Qt::CaseSensitive) || m_remoteDir.contains(text, Qt::CaseSensitive);
}
