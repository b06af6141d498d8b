#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "SafeAccessRights.h"

class EmptyPasswordsTO;

// One safe that holds passwords, as the password views list it.
struct PasswordSafeEntry
{
    QString name;
    QString displayName;
    int passwordSafeId = 0;
    bool isPrivate = false;
    SafeAccessRights::UserRole role = SafeAccessRights::UserRole::Undefined;
};

// The name shown for the private safe: "Private Safe" until a private safe is registered.
extern QString privateDisplayName;

// The categories of every password safe with their ids and password counts, and the safes themselves.
// Safes are keyed by their password-safe id (0 for the private safe).
class PasswordCategoryModel : public QObject
{
    Q_OBJECT
public:
    enum class CategoryNameError {
        NONE = 0,
        SPECIAL = 1,
        NAME = 2,
        LENGTH = 3,
    };
    Q_ENUM(CategoryNameError)

    static constexpr int maxCategoryNameLength = 128;

    PasswordCategoryModel() = default;

    void addSafe(QString name, QString displayName, int passwordSafeId, bool isPrivate, int role);
    bool createCategoryIfDoesNotExist(int passwordSafeId, QString categoryName, int categoryId);
    bool setCategorySize(int passwordSafeId, QString categoryName, int categoryId, int size);
    bool increaseCategorySize(int passwordSafeId, QString categoryName, int categoryId);
    bool decreaseCategorySize(int passwordSafeId, QString categoryName);

    // How many entries the safe's category holds: 0 for a category the model does not know.
    int categorySize(int passwordSafeId, const QString &categoryName) const;
    QStringList getCategoryNames(int passwordSafeId) const;
    QStringList getAllCategoryNames() const;
    int getIdForCategoryName(int passwordSafeId, QString categoryName) const;
    QString getCategoryNameForId(int passwordSafeId, int categoryId) const;
    bool isNewCategory(int passwordSafeId, QString categoryName) const;
    bool containsCategory(int passwordSafeId, QString categoryName, bool anySafe) const;
    QList<PasswordSafeEntry> getSafesWithCategory(QString categoryName) const;
    // Sorted by safe name.
    QList<PasswordSafeEntry> safes() const { return _passwordSafes; }
    int safeCount() const { return int(_passwordSafes.size()); }
    QString getSafeName(int passwordSafeId) const;
    SafeAccessRights::UserRole getSafeRole(int passwordSafeId) const;

    // Forgets the registered safes; their categories stay until clear().
    void clearSafes() { _passwordSafes.clear(); }
    // Forgets every category and count; the safes stay registered.
    void clear();
    CategoryNameError validateCategoryName(QString categoryName, int passwordSafeId) const;
    // The private safe's categories and counts from the sync API's list.
    void loadPrivateCategories(const EmptyPasswordsTO &passwords);

private:
    const PasswordSafeEntry *findSafe(int passwordSafeId) const;

    QHash<int, QHash<QString, int>> _categoryNameIdLookup;
    QHash<int, QHash<QString, int>> _categoryNameSizeLookup;
    QList<PasswordSafeEntry> _passwordSafes;
};
