/*
 * Fills the safe and category selectors with entries that carry a type and a safe id, and sets the
 * labels around them to suit the mode. addSafeItems() picks the list to use, addSafes() appends
 * its entries and calls applySafeAccessRights() for each safe. The create and edit modes answer
 * that call through checkSafeEntry(), which finds the entry again with safeItem(); the view mode
 * keeps the empty base version. The methods here append and never clear, so entries already in a
 * selector stay ahead of the new ones.
 */
#include "CategoryViewState.h"
#include "ui_CategoryView.h"

#include <QDebug>
#include <QStandardItemModel>

#include "PasswordViewRoles.h"
#include "PasswordsView.h"
#include "SafeAccessRights.h"

using PasswordViewRoles::comboItemType;
using PasswordViewRoles::comboSafeId;

void CategoryViewState::appendEntry(QComboBox *comboBox, const QString &text, ComboItemType type,
                                    const QVariant &safeId)
{
    auto *item = new QStandardItem(text);
    item->setData(QVariant::fromValue(type), comboItemType);
    // Without a safe id the role stays unset, so that safeItem() can tell such an entry from one
    // whose id is 0.
    if (safeId.isValid())
        item->setData(safeId, comboSafeId);
    // Appended last because a combo box selects the first row put into an empty model: a handler
    // of that change already finds both roles. The model takes ownership of the item.
    qobject_cast<QStandardItemModel *>(comboBox->model())->appendRow(item);
}

void CategoryViewState::addSpecialCategoryItems(const QStringList &names)
{
    appendEntry(_ui->categoriesComboBox, CategoryView::texts().newCategory, ComboItemType::NEW);
    // With no named categories, the entry for leaving the category empty is not offered.
    if (!names.isEmpty())
        appendEntry(_ui->categoriesComboBox, CategoryView::texts().noCategory, ComboItemType::NONE);
}

QString CategoryViewState::defaultCategoryText(ComboItemType) const
{
    return CategoryView::texts().noCategory;
}

void CategoryViewState::applySafeAccessRights(const PasswordSafeEntry &, const QPointer<PasswordsView> &) {}

void CategoryViewState::addSafeItems(const QList<PasswordSafeEntry> &, const QList<PasswordSafeEntry> &all,
                                     const QPointer<PasswordsView> &passwordsView)
{
    addSafes(all, passwordsView);
}

void CategoryViewState::addSafes(const QList<PasswordSafeEntry> &safes, const QPointer<PasswordsView> &passwordsView)
{
    for (const PasswordSafeEntry &safe : safes) {
        // A private safe adds no entry here, but its access check still runs and looks for an
        // existing entry with id 0.
        if (!safe.isPrivate) {
            qInfo() << "CategoryView: add safe" << safe.displayName << safe.passwordSafeId << int(safe.role);
            appendEntry(_ui->safesComboBox, safe.displayName, ComboItemType::REGULAR, safe.passwordSafeId);
        }
        applySafeAccessRights(safe, passwordsView);
    }
}

QStandardItem *CategoryViewState::safeItem(const PasswordSafeEntry &safe) const
{
    auto *model = qobject_cast<QStandardItemModel *>(_ui->safesComboBox->model());
    if (!model)
        return nullptr;
    const int wanted = safe.isPrivate ? 0 : safe.passwordSafeId;
    // The entry just added for a team safe is the last one with its id; the private safe has one entry.
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        QStandardItem *item = model->item(row);
        // An unset id converts to 0, which is also the number wanted for the private safe; ok is
        // what keeps an entry without an id from matching.
        bool ok = false;
        if (item && item->data(comboSafeId).toInt(&ok) == wanted && ok &&
            CategoryView::itemType(item->data(comboItemType)) == ComboItemType::REGULAR)
            return item;
    }
    return nullptr;
}

void CategoryViewState::checkSafeEntry(const PasswordSafeEntry &safe, const QPointer<PasswordsView> &passwordsView,
                                       int operation)
{
    if (!passwordsView)
        return;
    if (QStandardItem *item = safeItem(safe))
        passwordsView->applyAccessRights(item, int(safe.role), operation);
}

void CategoryViewState::stackLayout(bool safeSelectionVisible, const QString &safeLabel, const QString &categoryLabel)
{
    _ui->safesDescription->setVisible(safeSelectionVisible);
    _ui->categoriesDescription->show();
    // Both widgets leave their old cells first, then the label goes to row 2 and the selector
    // below it to row 3. Repeating the call gives the same layout.
    _ui->gridLayout->removeWidget(_ui->categoriesDescription);
    _ui->gridLayout->removeWidget(_ui->categoriesComboBox);
    _ui->gridLayout->addWidget(_ui->categoriesDescription, 2, 0);
    _ui->gridLayout->addWidget(_ui->categoriesComboBox, 3, 0);
    _ui->safesDescription->setText(safeLabel);
    _ui->categoriesDescription->setText(categoryLabel);
}

// ---- View mode ----

void CategoryViewViewMode::adjustLayout(bool)
{
    _ui->safesDescription->setText(CategoryView::texts().safe);
    _ui->categoriesDescription->setText(CategoryView::texts().category);
}

void CategoryViewViewMode::addSpecialCategoryItems(const QStringList &names)
{
    appendEntry(_ui->categoriesComboBox, CategoryView::texts().allCategories, ComboItemType::ALL);
    if (!names.isEmpty())
        appendEntry(_ui->categoriesComboBox, CategoryView::texts().noCategory, ComboItemType::NONE);
}

QString CategoryViewViewMode::defaultCategoryText(ComboItemType type) const
{
    // Any type other than ALL, REGULAR included, gets the text for no category.
    return type == ComboItemType::ALL ? CategoryView::texts().allCategories : CategoryView::texts().noCategory;
}

QList<PasswordSafeEntry> CategoryViewViewMode::safesToShow(const QString &categoryName, ComboItemType type,
                                                           const PasswordCategoryModel &model) const
{
    // Both conditions are needed: an empty name with type NONE still goes through the filter, as a
    // search for the empty category name.
    if (categoryName.isEmpty() && type == ComboItemType::ALL)
        return model.safes();
    return model.getSafesWithCategory(categoryName);
}

void CategoryViewViewMode::addAllSafesItem()
{
    // The entry has a valid id, -2, but its ALL type means safeItem() never returns it as a safe.
    appendEntry(_ui->safesComboBox, CategoryView::texts().allSafes, ComboItemType::ALL, -2);
}

void CategoryViewViewMode::addSafeItems(const QList<PasswordSafeEntry> &shown, const QList<PasswordSafeEntry> &,
                                        const QPointer<PasswordsView> &passwordsView)
{
    // Uses the filtered list, where the base version takes all safes.
    addSafes(shown, passwordsView);
}

// ---- Create mode ----

void CategoryViewCreateMode::adjustLayout(bool safeSelectionVisible)
{
    stackLayout(safeSelectionVisible, CategoryView::texts().storeInSafe, CategoryView::texts().addCategory);
}

QList<PasswordSafeEntry> CategoryViewCreateMode::safesToShow(const QString &, ComboItemType,
                                                             const PasswordCategoryModel &model) const
{
    return model.safes();
}

void CategoryViewCreateMode::applySafeAccessRights(const PasswordSafeEntry &safe,
                                                   const QPointer<PasswordsView> &passwordsView)
{
    // Checked for each safe with that safe's own role, so entries in one selector can end up with
    // different rights.
    checkSafeEntry(safe, passwordsView, int(SafeAccessRights::Operations::ADD_PASSWORD));
}

// ---- Edit mode ----

void CategoryViewEditMode::adjustLayout(bool safeSelectionVisible)
{
    stackLayout(safeSelectionVisible, CategoryView::texts().safe, CategoryView::texts().category);
}

QList<PasswordSafeEntry> CategoryViewEditMode::safesToShow(const QString &, ComboItemType,
                                                           const PasswordCategoryModel &model) const
{
    return model.safes();
}

void CategoryViewEditMode::applySafeAccessRights(const PasswordSafeEntry &safe,
                                                 const QPointer<PasswordsView> &passwordsView)
{
    checkSafeEntry(safe, passwordsView, int(SafeAccessRights::Operations::EDIT_PASSWORD));
}
