#pragma once

#include <QMetaType>
#include <QString>

#include "SafeTypes.h"

// One password entry as the password views show and edit it; a plain copyable value.
class PasswordViewModel
{
public:
    enum PasswordSafeType {
        PRIVATE = 0,
        TEAM = 1,
    };

    enum ViewMode {
        VIEW = 0,
        EDIT = 1,
        CREATE = 2,
    };

    PasswordViewModel() = default;
    PasswordViewModel(QString title, QString password, QString url, QString username, QString comment, QString category,
                      QString safeName, int safeType, int safeId, int viewMode);
    PasswordViewModel(const PasswordViewModel &) = default;
    PasswordViewModel &operator=(const PasswordViewModel &) = default;
    ~PasswordViewModel();

    // Leaves row, password id, saved category and version as they are.
    void setAll(QString title, QString password, QString url, QString username, QString comment, QString category,
                QString safeName, int safeType, int safeId, int viewMode);

    QString getPasswordId() const { return passwordId; }
    void setPasswordId(QString id) { passwordId = std::move(id); }
    QString getTitle() const { return title; }
    void setTitle(QString value) { title = std::move(value); }
    QString getPassword() const { return password; }
    void setPassword(QString value) { password = std::move(value); }
    QString getUrl() const { return url; }
    void setUrl(QString value) { url = std::move(value); }
    QString getUsername() const { return username; }
    void setUsername(QString value) { username = std::move(value); }
    QString getComment() const { return comment; }
    void setComment(QString value) { comment = std::move(value); }
    QString getCategory() const { return category; }
    void setCategory(QString name);
    QString getInitialCategory() const { return initialCategory; }
    QString getSavedCategory() const { return savedCategory; }
    void setSavedCategory(QString id) { savedCategory = std::move(id); }
    int getSafeId() const { return safeId; }
    void setSafeId(int id) { safeId = id; }
    int getSafeType() const { return safeType; }
    void setSafeType(int type) { safeType = type; }
    int getVersion() const { return version; }
    void setVersion(int value) { version = value; }
    int getViewMode() const { return viewMode; }
    void setViewMode(const int &mode) { viewMode = mode; }
    int getRow() const { return row; }
    void setRow(int value) { row = value; }
    bool isCategoryChanged() const { return categoryChanged; }
    void setCategoryChanged(bool changed);

    bool isPrivate() const { return safeType == PRIVATE; }

    // Same texts and the same safe; entries without a safe are never equal.
    bool operator==(const PasswordViewModel &other) const;
    bool operator!=(const PasswordViewModel &other) const { return !(*this == other); }

private:
    int row = 0;
    QString passwordId;
    QString title;
    QString password;
    QString url;
    QString username;
    QString comment;
    QString category;
    QString initialCategory;
    QString savedCategory;
    int safeId = -1;
    QString safeName;
    int safeType = PRIVATE;
    int version = 0;
    int viewMode = VIEW;
    bool categoryChanged = false;
};

Q_DECLARE_METATYPE(PasswordViewModel)
Q_DECLARE_METATYPE(PasswordViewModel::PasswordSafeType)

// The wire text of a safe type: "PRIVATE", "TEAM", or empty for any other value.
QString safeTypeToString(int type);

// Registers both meta types under their names; safe to call more than once.
void registerPasswordViewModelMetaTypes();
