/*
 * Fills, compares and registers the value that carries one password entry through the views. The
 * constructor and setAll share one path, which also resets the category tracking, so an entry
 * starts out with its current category as the initial one.
 */
#include "PasswordViewModel.h"

#include <QDebug>

// Members that setAll does not touch keep their in-class defaults, such as row 0, version 0 and an
// empty password id.
PasswordViewModel::PasswordViewModel(QString title, QString password, QString url, QString username, QString comment,
                                     QString category, QString safeName, int safeType, int safeId, int viewMode)
{
    setAll(std::move(title), std::move(password), std::move(url), std::move(username), std::move(comment),
           std::move(category), std::move(safeName), safeType, safeId, viewMode);
}

PasswordViewModel::~PasswordViewModel()
{
    // The clear password should not linger in freed memory.
    password.fill(QChar(0));
    password.clear();
}

void PasswordViewModel::setAll(QString title, QString password, QString url, QString username, QString comment,
                               QString category, QString safeName, int safeType, int safeId, int viewMode)
{
    this->title = std::move(title);
    this->password = std::move(password);
    this->url = std::move(url);
    this->username = std::move(username);
    this->comment = std::move(comment);
    this->viewMode = viewMode;
    // Copied here and moved only in the next statement; the other order would leave category with
    // a moved-from text.
    this->category = category;
    initialCategory = std::move(category);
    categoryChanged = false;
    this->safeName = std::move(safeName);
    this->safeType = safeType;
    this->safeId = safeId;
}

// Changes the current category only. The initial category stays for comparison, and the changed
// flag is left to setCategoryChanged.
void PasswordViewModel::setCategory(QString name)
{
    qInfo("PasswordViewModel::setCategory: Updated category");
    category = std::move(name);
}

void PasswordViewModel::setCategoryChanged(bool changed)
{
    if (changed)
        qInfo("PasswordViewModel::setCategoryChanged: Category changed");
    else
        qInfo("PasswordViewModel::setCategoryChanged: Category unchanged");
    categoryChanged = changed;
}

// Password id, version, row, view mode and the category tracking do not count. With safeId -1 an
// entry is unequal even to itself.
bool PasswordViewModel::operator==(const PasswordViewModel &other) const
{
    return safeId != -1 && safeId == other.safeId && title == other.title && password == other.password &&
           url == other.url && username == other.username && comment == other.comment && category == other.category;
}

// TarvekPasswordRI puts this text into its request paths, so callers there need type 0 or 1 to get
// a filled path segment.
QString safeTypeToString(int type)
{
    switch (type) {
    case PasswordViewModel::PRIVATE:
        return QStringLiteral("PRIVATE");
    case PasswordViewModel::TEAM:
        return QStringLiteral("TEAM");
    default:
        return QString();
    }
}

void registerPasswordViewModelMetaTypes()
{
    qRegisterMetaType<PasswordViewModel>("PasswordViewModel");
    qRegisterMetaType<PasswordViewModel::PasswordSafeType>("PasswordViewModel::PasswordSafeType");
}
