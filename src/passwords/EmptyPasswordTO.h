#pragma once

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>

// Folder id to category name, shared by the entries of one sync-API list.
using CategoryNames = QSharedPointer<const QHash<int, QString>>;

// A sync-API password entry without its secret: a list entry, and the answer of a save or an edit.
class EmptyPasswordTO
{
public:
    bool loadFromJsonObject(const QJsonObject &json);
    QString errorString() const { return m_errorString; }
    // One line for the log; never holds a password.
    QString toString() const;

    // By title, case-sensitively by UTF-16 code units.
    bool operator<(const EmptyPasswordTO &other) const { return m_title < other.m_title; }

    void setCategoryNames(CategoryNames names) { m_categoryNames = std::move(names); }

    QString getId() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    QString getTitle() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString getUsername() const { return m_username; }
    void setUsername(const QString &username) { m_username = username; }
    QString getUrl() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }
    QString getComment() const { return m_comment; }
    void setComment(const QString &comment) { m_comment = comment; }
    QString getCategoryName() const { return m_categoryName; }
    void setCategoryName(const QString &name) { m_categoryName = name; }
    QString getFolderId() const { return m_folderId; }
    void setFolderId(const QString &folderId) { m_folderId = folderId; }
    bool isCategoryChanged() const { return m_categoryChanged; }
    void setCategoryChanged(bool changed) { m_categoryChanged = changed; }
    bool isNewCategory() const { return m_newCategory; }
    void setNewCategory(bool isNew) { m_newCategory = isNew; }

protected:
    QString m_id;
    QString m_title;
    QString m_username;
    QString m_url;
    QString m_comment;
    QString m_categoryName;
    QString m_errorString;
    QString m_folderId;
    bool m_categoryChanged = false;
    bool m_newCategory = false;
    CategoryNames m_categoryNames;
};

// The body of a sync-API save or edit: the entry with its transport-encrypted password.
class DravoPasswordTO : public EmptyPasswordTO
{
public:
    QJsonDocument toJsonDocument() const;

    QString getPassword() const { return m_password; }
    // The lower-case hex cipher text of the password.
    void setPassword(const QString &hexCipherText) { m_password = hexCipherText; }
    QByteArray getTransportIv() const { return m_transportIv; }
    // The lower-case hex text of the IV.
    void setTransportIv(const QByteArray &hexIv) { m_transportIv = hexIv; }

private:
    QString m_password;
    QByteArray m_transportIv;
};
