#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// The share link the service created: its id, its address and the ready-made addresses of its actions.
class DeepLinkResultTO
{
public:
    static inline const QString keyDeepLinkId = QStringLiteral("deepLinkId");
    static inline const QString keyUrl = QStringLiteral("url");
    static inline const QString keyActionUrls = QStringLiteral("actionUrls");
    static inline const QString keyOpen = QStringLiteral("open");
    static inline const QString keyPreview = QStringLiteral("preview");
    static inline const QString keyDownload = QStringLiteral("download");

    DeepLinkResultTO() = default;
    explicit DeepLinkResultTO(const QString &deepLinkId);

    QString deepLinkId() const { return m_deepLinkId; }
    QString url() const { return m_url; }
    QString openUrl() const { return m_openUrl; }
    QString previewUrl() const { return m_previewUrl; }
    QString downloadUrl() const { return m_downloadUrl; }
    QString errorString() const { return m_errorString; }

    // Reads the data of the service's answer; on failure the fields stay as they were and errorString()
    // holds the reader's text.
    bool loadFromJsonObject(const QJsonObject &data);
    // "actionUrls" holds only the action addresses that are set, and is left out when none is.
    QJsonObject toJsonObject() const;
    QJsonDocument toJsonDocument() const;

    void logJsonFormatted() const;
    void logJsonCompact() const;

private:
    QString m_deepLinkId;
    QString m_url;
    QString m_openUrl;
    QString m_previewUrl;
    QString m_downloadUrl;
    QString m_errorString;
};
