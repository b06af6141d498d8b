/*
 * Reads one entry of the sync API's list from JSON and writes the body of a save or an edit.
 * Reading takes the folder number and looks up its category name in the table that
 * setCategoryNames() must have supplied before. Writing adds the hex cipher text and IV.
 */
#include "EmptyPasswordTO.h"

#include <QJsonDocument>

#include "JsonUtil.h"

bool EmptyPasswordTO::loadFromJsonObject(const QJsonObject &json)
{
    bool ok = false;
    QString values[6];
    const char *const keys[6] = {"id", "title", "username", "url", "comment", "folderId"};
    for (int i = 0; i < 6; ++i) {
        // Everything lands in values first, so a failure leaves the entry's own fields untouched
        // and sets just the error text.
        values[i] = JsonUtil::getString(json, QString::fromLatin1(keys[i]), true, ok, m_errorString);
        if (!ok)
            return false;
    }
    m_id = values[0];
    m_title = values[1];
    m_username = values[2];
    m_url = values[3];
    m_comment = values[4];
    m_folderId = values[5];
    // Not a number reads as folder 0.
    const int folder = m_folderId.toInt(nullptr, 10);
    // Without a table, or with a folder it lacks, the category name stays unset and the folder
    // text stays as sent.
    if (m_categoryNames && m_categoryNames->contains(folder)) {
        m_categoryName = m_categoryNames->value(folder);
        m_folderId = QString::number(folder);
    }
    return true;
}

QString EmptyPasswordTO::toString() const
{
    // One arg() call with all values replaces in a single pass, so a title holding "%3" is not
    // expanded again.
    return QStringLiteral("{id:%1,title:%2,username:%3,url:%4,folderId:%5,comment: %6,}")
        .arg(m_id, m_title, m_username, m_url, m_folderId, m_comment);
}

QJsonDocument DravoPasswordTO::toJsonDocument() const
{
    // A category to be created has no id yet: the body then carries folder 0 plus the name,
    // otherwise just the folder id.
    const bool createsCategory = m_categoryChanged && m_newCategory;
    QJsonObject body{{"id", m_id.toInt(nullptr, 10)},
                     {"title", m_title},
                     {"username", m_username},
                     {"password", m_password},
                     {"transportIv", QString::fromLatin1(m_transportIv)},
                     {"url", m_url},
                     {"comment", m_comment},
                     {"folderId", createsCategory ? 0 : m_folderId.toInt(nullptr, 10)}};
    if (createsCategory)
        body.insert("categoryName", m_categoryName);
    return QJsonDocument(body);
}
