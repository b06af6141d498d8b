#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// One object of a safe and the link actions asked for: the body of a share-link request.
class SafeObjectRequestTO
{
public:
    static inline const QString keySafeObject = QStringLiteral("safeObject");
    static inline const QString keySafeId = QStringLiteral("safeId");
    static inline const QString keyRootFolderId = QStringLiteral("rootFolderId");
    static inline const QString keyId = QStringLiteral("id");
    static inline const QString keyPath = QStringLiteral("path");
    static inline const QString keyActions = QStringLiteral("actions");

    SafeObjectRequestTO() = default;
    SafeObjectRequestTO(qint64 safeId, qint64 rootFolderId, qint64 id, const QString &path,
                        const QStringList &actions);

    qint64 safeId() const { return m_safeId; }
    qint64 rootFolderId() const { return m_rootFolderId; }
    qint64 id() const { return m_id; }
    QString path() const { return m_path; }
    QStringList actions() const { return m_actions; }
    QString errorString() const { return m_errorString; }

    // "actions" is left out while the list is empty.
    QJsonObject toJsonObject() const;
    QJsonDocument toJsonDocument() const;
    // On failure the fields stay as they were and errorString() tells why.
    bool loadFromJsonObject(const QJsonObject &object);

    void logJsonFormatted() const;
    void logJsonCompact() const;

private:
    qint64 m_safeId = 0;
    qint64 m_rootFolderId = 0;
    qint64 m_id = 0;
    QString m_path;
    QStringList m_actions;
    QString m_errorString;
};
