/*
 * Keeps the categories of each password safe in two tables keyed by safe id, one from category
 * name to category id and one from name to password count, beside a sorted list of the registered
 * safes. Registering a safe gives it empty tables, which the create, set and increase methods fill
 * and the decrease method counts down. The lookups read one table or the list, so a category can
 * have an id without having a count, and a safe can have categories without being registered.
 */
#include "PasswordCategoryModel.h"

#include <QDebug>
#include <QSet>

#include <algorithm>

#include "EmptyPasswordsTO.h"

QString privateDisplayName = QStringLiteral("Private Safe");

namespace {
constexpr int privateSafeKey = 0;

// Characters a category name must not hold.
const QString forbiddenCharacters = QStringLiteral("\\/:?<>|*\"");

// The returned bytes live until the end of the log statement, which is long enough for the
// constData() pointer passed to it.
QByteArray local(const QString &text)
{
    return text.toLocal8Bit();
}
} // namespace

void PasswordCategoryModel::addSafe(QString name, QString displayName, int passwordSafeId, bool isPrivate, int role)
{
    // The name is copied, not moved, because it is needed again below for privateDisplayName.
    _passwordSafes.append(
        PasswordSafeEntry{name, std::move(displayName), passwordSafeId, isPrivate, SafeAccessRights::toUserRole(role)});
    std::sort(_passwordSafes.begin(), _passwordSafes.end(),
              [](const PasswordSafeEntry &a, const PasswordSafeEntry &b) { return a.name < b.name; });
    // insert() replaces what is there, so registering a safe again empties its categories; they
    // have to be loaded after this call.
    _categoryNameIdLookup.insert(passwordSafeId, {});
    _categoryNameSizeLookup.insert(passwordSafeId, {});
    if (isPrivate)
        privateDisplayName = name;
}

bool PasswordCategoryModel::createCategoryIfDoesNotExist(int passwordSafeId, QString categoryName, int categoryId)
{
    // A negative id is logged but still stored.
    if (categoryId < 0)
        qWarning("PasswordCategoryModel::createCategoryIfDoesNotExist: Negative category id on insert: %d for category "
                 "name: '%s'",
                 categoryId, local(categoryName).constData());
    // Both tables get an entry, so the size methods can index them afterwards. The safe is not
    // added to the list, so containsCategory() and getSafesWithCategory() do not see it.
    if (!_categoryNameIdLookup.contains(passwordSafeId)) {
        qWarning("PasswordCategoryModel::createCategoryIfDoesNotExist: unknown passwordSafeId: %d", passwordSafeId);
        _categoryNameIdLookup.insert(passwordSafeId, {});
        _categoryNameSizeLookup.insert(passwordSafeId, {});
    }
    QHash<QString, int> &ids = _categoryNameIdLookup[passwordSafeId];
    const bool isNew = !ids.contains(categoryName);
    // The id is overwritten even for a known name, so the latest id wins. No count is created
    // here: categorySize() gives 0 until one is set.
    ids.insert(categoryName, categoryId);
    return isNew;
}

bool PasswordCategoryModel::setCategorySize(int passwordSafeId, QString categoryName, int categoryId, int size)
{
    const bool isNew = createCategoryIfDoesNotExist(passwordSafeId, categoryName, categoryId);
    // The count is replaced, not added to, so loading the same list twice does not double it.
    _categoryNameSizeLookup[passwordSafeId].insert(categoryName, size);
    return isNew;
}

bool PasswordCategoryModel::increaseCategorySize(int passwordSafeId, QString categoryName, int categoryId)
{
    const bool isNew = createCategoryIfDoesNotExist(passwordSafeId, categoryName, categoryId);
    // A missing count starts at 0, so the first password of a category makes it 1.
    ++_categoryNameSizeLookup[passwordSafeId][categoryName];
    return isNew;
}

// Returns true when the category holds no password after the call, and false when some remain or
// the category has no count.
bool PasswordCategoryModel::decreaseCategorySize(int passwordSafeId, QString categoryName)
{
    auto sizes = _categoryNameSizeLookup.find(passwordSafeId);
    if (sizes == _categoryNameSizeLookup.end()) {
        qWarning("PasswordCategoryModel::decreaseCategorySize: category name doesn't exist: '%s' (passwordSafeId: %d)",
                 local(categoryName).constData(), passwordSafeId);
        return false;
    }
    auto size = sizes->find(categoryName);
    if (size == sizes->end()) {
        qWarning("PasswordCategoryModel::decreaseCategorySize: category name doesn't exist in this safe: '%s' "
                 "(passwordSafeId: %d)",
                 local(categoryName).constData(), passwordSafeId);
        return false;
    }
    --*size;
    // A count already at 0 drops to -1, is set back to 0 and then goes on as an emptied category,
    // so the result is true.
    if (*size < 0) {
        qWarning("PasswordCategoryModel::decreaseCategorySize - size of category name '%s' (passwordSafeId: %d) below "
                 "zero after decrease, setting to 0",
                 local(categoryName).constData(), passwordSafeId);
        *size = 0;
    }
    qInfo("PasswordCategoryModel::decreaseCategorySize: Decreased category size for category name '%s' "
          "(passwordSafeId: %d) to %d",
          local(categoryName).constData(), passwordSafeId, *size);
    // From here on the category is empty. For the private safe just the name and id go; the count
    // stays at 0, so a later increase gives 1 and reports the category as new again.
    if (*size != 0)
        return false;
    // An empty private folder vanishes on the sync API; a gateway category stays until deleted.
    if (passwordSafeId == privateSafeKey)
        _categoryNameIdLookup[passwordSafeId].remove(categoryName);
    return true;
}

int PasswordCategoryModel::categorySize(int passwordSafeId, const QString &categoryName) const
{
    return _categoryNameSizeLookup.value(passwordSafeId).value(categoryName, 0);
}

QStringList PasswordCategoryModel::getCategoryNames(int passwordSafeId) const
{
    const auto ids = _categoryNameIdLookup.constFind(passwordSafeId);
    if (ids == _categoryNameIdLookup.cend()) {
        qWarning("PasswordCategoryModel::getCategoryNames: Unknown safe: %d", passwordSafeId);
        return {};
    }
    // The names come in hash order, so a caller that shows them has to sort them.
    return ids->keys();
}

QStringList PasswordCategoryModel::getAllCategoryNames() const
{
    // The set merges a name that occurs in several safes into one.
    QSet<QString> names;
    for (const auto &ids : _categoryNameIdLookup) {
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            names.insert(it.key());
    }
    return names.values();
}

// Gives 0 for an unknown safe or category. A category may also be stored with id 0, so
// isNewCategory() is the way to tell whether a name is known.
int PasswordCategoryModel::getIdForCategoryName(int passwordSafeId, QString categoryName) const
{
    const auto ids = _categoryNameIdLookup.constFind(passwordSafeId);
    if (ids == _categoryNameIdLookup.cend())
        return 0;
    if (ids->isEmpty()) {
        qInfo("PasswordCategoryModel::getIdForCategoryName: There are no category names in the lookup table "
              "_categoryNameIdLookup");
        return 0;
    }
    const auto id = ids->constFind(categoryName);
    if (id == ids->cend()) {
        qWarning("PasswordCategoryModel::getIdForCategoryName: No entry for category '%s'",
                 local(categoryName).constData());
        return 0;
    }
    return *id;
}

QString PasswordCategoryModel::getCategoryNameForId(int passwordSafeId, int categoryId) const
{
    // value() yields an empty table for an unknown safe, so the search then ends with a null name.
    const QHash<QString, int> ids = _categoryNameIdLookup.value(passwordSafeId);
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        if (it.value() == categoryId)
            return it.key();
    }
    return QString();
}

bool PasswordCategoryModel::isNewCategory(int passwordSafeId, QString categoryName) const
{
    const auto ids = _categoryNameIdLookup.constFind(passwordSafeId);
    // An unknown safe has no categories, so every name counts as new there. The comparison is
    // case-sensitive, unlike the one in validateCategoryName().
    return ids == _categoryNameIdLookup.cend() || !ids->contains(categoryName);
}

bool PasswordCategoryModel::containsCategory(int passwordSafeId, QString categoryName, bool anySafe) const
{
    // Only registered safes are searched; with anySafe set, passwordSafeId plays no part.
    for (const PasswordSafeEntry &safe : _passwordSafes) {
        if (!anySafe && safe.passwordSafeId != passwordSafeId)
            continue;
        const auto ids = _categoryNameIdLookup.constFind(safe.passwordSafeId);
        if (ids == _categoryNameIdLookup.cend())
            continue;
        if (ids->contains(categoryName))
            return true;
        // The requested safe has been examined and lacks the name, so the remaining safes need no
        // look.
        if (!anySafe)
            return false;
    }
    return false;
}

QList<PasswordSafeEntry> PasswordCategoryModel::getSafesWithCategory(QString categoryName) const
{
    QList<PasswordSafeEntry> safes;
    for (const PasswordSafeEntry &safe : _passwordSafes) {
        // This asks the count table, so a category that was created but never given a count is not
        // found.
        if (_categoryNameSizeLookup.value(safe.passwordSafeId).contains(categoryName))
            safes.append(safe);
    }
    return safes;
}

const PasswordSafeEntry *PasswordCategoryModel::findSafe(int passwordSafeId) const
{
    // The pointer refers into _passwordSafes and is valid only until that list changes; callers
    // copy what they need at once.
    for (const PasswordSafeEntry &safe : _passwordSafes) {
        if (safe.passwordSafeId == passwordSafeId)
            return &safe;
    }
    return nullptr;
}

QString PasswordCategoryModel::getSafeName(int passwordSafeId) const
{
    const PasswordSafeEntry *safe = findSafe(passwordSafeId);
    return safe ? safe->name : QString();
}

SafeAccessRights::UserRole PasswordCategoryModel::getSafeRole(int passwordSafeId) const
{
    const PasswordSafeEntry *safe = findSafe(passwordSafeId);
    return safe ? safe->role : SafeAccessRights::UserRole::Undefined;
}

void PasswordCategoryModel::clear()
{
    // Only the inner tables are emptied. The safe ids stay as keys, so getCategoryNames() then
    // returns an empty list without the warning for an unknown safe.
    for (auto &ids : _categoryNameIdLookup)
        ids.clear();
    for (auto &sizes : _categoryNameSizeLookup)
        sizes.clear();
}

PasswordCategoryModel::CategoryNameError PasswordCategoryModel::validateCategoryName(QString categoryName,
                                                                                     int passwordSafeId) const
{
    // The checks run in a fixed order and the first failure is returned, so a name that is too
    // long and holds a forbidden character gives LENGTH. 128 UTF-16 units pass, 129 do not.
    if (categoryName.size() > maxCategoryNameLength)
        return CategoryNameError::LENGTH;
    for (QChar character : forbiddenCharacters) {
        if (categoryName.contains(character))
            return CategoryNameError::SPECIAL;
    }
    // Names differing only in case clash within a safe: "mail" is refused beside "Mail". A
    // category's own current name is refused as well.
    const QString lowered = categoryName.toLower();
    const QHash<QString, int> ids = _categoryNameIdLookup.value(passwordSafeId);
    for (auto it = ids.cbegin(); it != ids.cend(); ++it) {
        if (it.key().toLower() == lowered)
            return CategoryNameError::NAME;
    }
    return CategoryNameError::NONE;
}

void PasswordCategoryModel::loadPrivateCategories(const EmptyPasswordsTO &passwords)
{
    // The counts come from the entries, so a folder without passwords is not added. Two entries in
    // folder 5, "Mail", give "Mail" the id 5 and the count 2. Categories from an earlier load stay
    // unless clear() ran before.
    const QMap<QString, int> counts = passwords.passwordCountPerCategory();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        setCategorySize(privateSafeKey, it.key(), passwords.categoryIdForName(it.key()), it.value());
}
