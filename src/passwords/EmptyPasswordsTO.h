#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include "EmptyPasswordTO.h"

// The sync API's password list of the private safe, without secrets, with the safe's folders.
class EmptyPasswordsTO
{
public:
    bool loadFromJsonObject(const QJsonObject &json);
    QString errorString() const { return m_errorString; }

    QList<EmptyPasswordTO> passwords() const { return m_passwords; }
    int passwordsMax() const { return m_passwordsMax; }
    // Each entry's category name counted once.
    QMap<QString, int> passwordCountPerCategory() const;
    // The id of a folder of exactly that name; 0 when there is none.
    int categoryIdForName(const QString &name) const;

private:
    bool readFolders(const QJsonObject &json, QHash<int, QString> &folders);

    int m_passwordsMax = 0;
    QList<EmptyPasswordTO> m_passwords;
    QString m_errorString;
    QHash<int, QString> m_folders;
};

// One sync-API password with its transport-encrypted secret.
class SinglePasswordTO
{
public:
    bool loadFromJsonObject(const QJsonObject &json);
    QString errorString() const { return m_errorString; }

    QString id() const { return m_id; }
    // Hex cipher text, as the service sent it.
    QString password() const { return m_password; }
    QByteArray transportIv() const { return m_transportIv; }

private:
    QString m_id;
    QString m_password;
    QByteArray m_transportIv;
    QString m_errorString;
};
