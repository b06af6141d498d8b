/*
 * Turns the sync API's answers into a sorted password list with its folders, or into one password
 * with its secret. For the list, the folders have to be read before the entries, because each
 * entry resolves its category name through the folder table while it loads. Counting and the
 * search by name then work on what was stored.
 */
#include "EmptyPasswordsTO.h"

#include <QJsonArray>

#include <algorithm>

#include "JsonUtil.h"

bool EmptyPasswordsTO::loadFromJsonObject(const QJsonObject &json)
{
    bool ok = false;
    const int max = JsonUtil::getInt(json, QStringLiteral("passwordsMax"), true, ok, m_errorString);
    if (!ok)
        return false;
    // Folders read before a later failure stay, as the table is filled while reading.
    if (!readFolders(json, m_folders))
        return false;
    const QJsonArray entries = JsonUtil::getArray(json, QStringLiteral("passwords"), true, ok, m_errorString);
    if (!ok)
        return false;
    // One table is built for the whole list and shared by its entries. It is a snapshot: later
    // changes to m_folders do not reach it.
    const CategoryNames names = CategoryNames::create(m_folders);
    QList<EmptyPasswordTO> read;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject object = JsonUtil::toObject(entries.at(i), ok, m_errorString);
        if (!ok)
            return false;
        EmptyPasswordTO entry;
        entry.setCategoryNames(names);
        if (!entry.loadFromJsonObject(object)) {
            // The entry keeps its own error text, which is lost with it unless it is copied here.
            m_errorString = entry.errorString();
            return false;
        }
        read.append(entry);
    }
    // Entries with equal titles keep the service's order; upper case sorts before lower case, so
    // "Zoo" precedes "apple".
    std::stable_sort(read.begin(), read.end());
    // Reached once every entry was read, so a failed load keeps the previous list and maximum.
    m_passwords = read;
    m_passwordsMax = max;
    return true;
}

bool EmptyPasswordsTO::readFolders(const QJsonObject &json, QHash<int, QString> &folders)
{
    const QJsonValue categories = json.value(QStringLiteral("categories"));
    // An absent or mistyped "categories" means no folders, not an error.
    if (!categories.isArray())
        return true;
    bool ok = false;
    for (const QJsonValue &element : categories.toArray()) {
        const QJsonObject folder = element.toObject();
        const int id = JsonUtil::getInt(folder, QStringLiteral("id"), true, ok, m_errorString);
        if (!ok)
            return false;
        const QString name = JsonUtil::getString(folder, QStringLiteral("name"), true, ok, m_errorString);
        if (!ok)
            return false;
        folders.insert(id, name);
        // The value is dropped; the call just makes a folder without a readable path fail the
        // load.
        JsonUtil::getString(folder, QStringLiteral("path"), true, ok, m_errorString);
        if (!ok)
            return false;
    }
    return true;
}

QMap<QString, int> EmptyPasswordsTO::passwordCountPerCategory() const
{
    QMap<QString, int> counts;
    // A missing key starts at 0; entries without a category are counted under the empty name.
    for (const EmptyPasswordTO &entry : m_passwords)
        ++counts[entry.getCategoryName()];
    return counts;
}

int EmptyPasswordsTO::categoryIdForName(const QString &name) const
{
    // Hash order is unspecified, so with two folders of the same name either id may be returned.
    for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return 0;
}

bool SinglePasswordTO::loadFromJsonObject(const QJsonObject &json)
{
    bool ok = false;
    const QString id = JsonUtil::getString(json, QStringLiteral("id"), true, ok, m_errorString);
    if (!ok)
        return false;
    const QString password = JsonUtil::getString(json, QStringLiteral("password"), true, ok, m_errorString);
    if (!ok)
        return false;
    const QString iv = JsonUtil::getString(json, QStringLiteral("transportIv"), true, ok, m_errorString);
    if (!ok)
        return false;
    m_id = id;
    m_password = password;
    // The cipher text stays hex, but the IV is decoded to raw bytes: "0aff" becomes the two bytes
    // 0x0a and 0xff.
    m_transportIv = QByteArray::fromHex(iv.toLatin1());
    return true;
}
