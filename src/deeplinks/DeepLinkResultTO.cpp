/*
 * Converts the service's answer about a share link between JSON and fields. Loading reads into
 * local variables first and takes them over together, so a half-read answer never mixes with older
 * values. Writing uses the same keys, and both log methods print what it produces.
 */
#include "DeepLinkResultTO.h"

#include "JsonUtil.h"

#include <QDebug>

// Leaves the addresses empty, so toJsonObject() then gives an empty "url" and no "actionUrls".
DeepLinkResultTO::DeepLinkResultTO(const QString &deepLinkId) : m_deepLinkId(deepLinkId) {}

bool DeepLinkResultTO::loadFromJsonObject(const QJsonObject &data)
{
    bool ok = false;
    QString error;
    QString deepLinkId;
    QString url;
    QJsonObject actionUrls;
    QString open;
    QString preview;
    QString download;
    deepLinkId = JsonUtil::getString(data, keyDeepLinkId, true, ok, error);
    // Each read runs only if the one before succeeded; this keeps the error text of the first
    // failure from being overwritten.
    if (ok)
        url = JsonUtil::getString(data, keyUrl, true, ok, error);
    if (ok)
        actionUrls = JsonUtil::getObject(data, keyActionUrls, false, ok, error);
    // With no action addresses in the answer the three texts stay empty, and a successful load
    // then clears those of an earlier one.
    if (ok && !actionUrls.isEmpty()) {
        open = JsonUtil::getString(actionUrls, keyOpen, false, ok, error);
        if (ok)
            preview = JsonUtil::getString(actionUrls, keyPreview, false, ok, error);
        if (ok)
            download = JsonUtil::getString(actionUrls, keyDownload, false, ok, error);
    }
    if (!ok) {
        m_errorString = error;
        return false;
    }
    m_deepLinkId = deepLinkId;
    m_url = url;
    m_openUrl = open;
    m_previewUrl = preview;
    m_downloadUrl = download;
    m_errorString.clear();
    return true;
}

QJsonObject DeepLinkResultTO::toJsonObject() const
{
    // The id and the address are written even when empty, unlike the action addresses.
    QJsonObject object{{keyDeepLinkId, m_deepLinkId}, {keyUrl, m_url}};
    QJsonObject actionUrls;
    if (!m_openUrl.isEmpty())
        actionUrls.insert(keyOpen, m_openUrl);
    if (!m_previewUrl.isEmpty())
        actionUrls.insert(keyPreview, m_previewUrl);
    if (!m_downloadUrl.isEmpty())
        actionUrls.insert(keyDownload, m_downloadUrl);
    if (!actionUrls.isEmpty())
        object.insert(keyActionUrls, actionUrls);
    return object;
}

QJsonDocument DeepLinkResultTO::toJsonDocument() const
{
    return QJsonDocument(toJsonObject());
}

void DeepLinkResultTO::logJsonFormatted() const
{
    // noquote() keeps the line breaks and quotation marks of the JSON from being escaped.
    qDebug().noquote() << "DeepLinkResultTO::logJsonFormatted: Indented JSON data of the result:"
                       << toJsonDocument().toJson(QJsonDocument::Indented);
}

void DeepLinkResultTO::logJsonCompact() const
{
    qDebug().noquote() << "DeepLinkResultTO::logJsonCompact: Compact JSON data of the result:"
                       << toJsonDocument().toJson(QJsonDocument::Compact);
}
