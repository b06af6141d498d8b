/*
 * Lets the user pick a safe and a category in two selectors and reports the pair as one signal out
 * of several. update() chooses a mode object from _states, asks it which safes and special entries
 * to show, refills both selectors and selects the wanted entries. User choices, and safe changes
 * made by a refill, run through processSafeSelection() and processCategorySelectionInternal(),
 * which read the selectors' current data. _notifySelection silences both while an update runs that
 * is not to be reported. Safe id -2 stands for all safes.
 */
#include "CategoryView.h"
#include "ui_CategoryView.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QMetaEnum>
#include <QStandardItemModel>

#include <algorithm>

#include "CategoryViewState.h"
#include "PasswordCategoryModel.h"
#include "PasswordViewRoles.h"
#include "PasswordsView.h"

using PasswordViewRoles::comboItemType;
using PasswordViewRoles::comboSafeId;

namespace {

// valueToKey() gives null for a number outside the enum, which itemType() lets through; the "?"
// keeps such a value printable.
const char *typeName(CategoryView::ComboItemType type)
{
    const char *name = QMetaEnum::fromType<CategoryView::ComboItemType>().valueToKey(int(type));
    return name ? name : "?";
}
} // namespace

// Translated once, at the first call, so the translators must be installed by then and a later
// change of language has no effect here. The texts are assigned by position: their order must
// match the fields of Texts.
const CategoryView::Texts &CategoryView::texts()
{
    static const Texts translated{tr("All safes"),     tr("All categories"), tr("New category..."),
                                  tr("No category"),   tr("Store in safe"),  tr("Safe"),
                                  tr("Category"),      tr("Add category")};
    return translated;
}

CategoryView::CategoryView(PasswordsView *passwordsView, QWidget *parent)
    : QWidget(parent), _ui(new Ui::CategoryView), _passwordsView(passwordsView)
{
    // The keys are the mode numbers that switchMode() and update() take. The mode objects get the
    // form before setupUi() has created its widgets, so their constructors must not use them.
    _states.insert(0, new CategoryViewViewMode(_ui));
    _states.insert(1, new CategoryViewEditMode(_ui));
    _states.insert(2, new CategoryViewCreateMode(_ui));
    _currentState = _states.value(0);
    texts();
    _ui->setupUi(this);
    // A plain widget paints the style sheet's background only when asked to.
    setAttribute(Qt::WA_StyledBackground);
    _ui->safesDescription->hide();
    _ui->categoriesDescription->hide();
    _ui->categoriesComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // currentTextChanged also fires when code changes the safe, which lets a refill report it. The
    // category selector uses textActivated, which only a user's choice emits, so refilling the
    // categories reports nothing by itself.
    connect(_ui->safesComboBox, &QComboBox::currentTextChanged, this, &CategoryView::processSafeSelection,
            Qt::UniqueConnection);
    connect(_ui->categoriesComboBox, &QComboBox::textActivated, this, &CategoryView::processCategorySelection,
            Qt::UniqueConnection);
}

CategoryView::~CategoryView()
{
    // The mode objects are deleted after the form they were given, so their destructors must not
    // use it.
    delete _ui;
    for (const QPointer<CategoryViewState> &state : std::as_const(_states))
        delete state.data();
}

// A value that is no number counts as REGULAR, among them the invalid one that currentData()
// returns for an empty selector.
CategoryView::ComboItemType CategoryView::itemType(const QVariant &value)
{
    // A number outside the kinds stays what it is, so that the selection handling can refuse it.
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? ComboItemType(number) : ComboItemType::REGULAR;
}

// An unknown number leaves the current mode in place.
void CategoryView::switchMode(int mode)
{
    if (_states.contains(mode))
        _currentState = _states.value(mode);
}

// The mode is switched first, because both refills ask _currentState what to show. The safes come
// before the categories, so a safe reported during the refill is still paired with the old
// category entry.
void CategoryView::update(const PasswordCategoryModel &model, const QString &categoryName, ComboItemType categoryType,
                          int safeId, int mode, bool notifySelection)
{
    _notifySelection = notifySelection;
    // However the update ends, user choices are reported again afterwards.
    struct Restore
    {
        CategoryView *view;
        ~Restore()
        {
            view->_notifySelection = true;
            // After an update with reports the connection is still there; UniqueConnection keeps a
            // second one from reporting one choice twice.
            connect(view->_ui->categoriesComboBox, &QComboBox::textActivated, view,
                    &CategoryView::processCategorySelection, Qt::UniqueConnection);
        }
    } restore{this};
    if (!notifySelection)
        disconnect(_ui->categoriesComboBox, &QComboBox::textActivated, this, &CategoryView::processCategorySelection);
    if (safeId == -1) {
        qWarning("CategoryView::update: invalid safe id, will use all safes");
        safeId = -2;
    }
    switchMode(mode);
    refillSafes(model, categoryName, categoryType, safeId);
    refillCategories(categoryName, categoryType, safeId, model, QString());
}

// Refills with what is selected now, read before the other update() clears the selectors. The
// texts of the two special entries are no category names: they are emptied, so that the mode finds
// the entry by its type.
void CategoryView::update(const PasswordCategoryModel &model, bool notifySelection)
{
    const int safeId = _ui->safesComboBox->currentData(comboSafeId).toInt();
    QString category = _ui->categoriesComboBox->currentText();
    const ComboItemType type = itemType(_ui->categoriesComboBox->currentData(comboItemType));
    qInfo() << "CategoryView::update: " << category << typeName(type) << safeId;
    if (category == texts().noCategory || category == texts().allCategories)
        category.clear();
    update(model, category, type, safeId, 0, notifySelection);
}

// The name is passed twice, as the entry to select and as an extra name, so that it is listed even
// when the model does not have it yet. The safe selector stays as it is.
void CategoryView::addNewCategory(const PasswordCategoryModel &model, const QString &categoryName, int safeId, int mode)
{
    switchMode(mode);
    refillCategories(categoryName, ComboItemType::REGULAR, safeId, model, categoryName);
}

void CategoryView::refillSafes(const PasswordCategoryModel &model, const QString &categoryName,
                               ComboItemType categoryType, int safeId)
{
    const QList<PasswordSafeEntry> shown = _currentState->safesToShow(categoryName, categoryType, model);
    if (shown.isEmpty()) {
        qWarning("CategoryView::update: safe list is empty");
        setSafeSelectionVisible(false);
        return;
    }
    // A single private safe leaves nothing to choose; a single safe that is not private still gets
    // the selector.
    if (model.safeCount() <= 1 && shown.first().isPrivate) {
        setSafeSelectionVisible(false);
        return;
    }
    if (safeId == -2) {
        _currentSafeName = texts().allSafes;
    } else {
        _currentSafeName = model.getSafeName(safeId);
        if (_currentSafeName.isEmpty()) {
            qWarning().nospace() << "CategoryView::update: safe name not found for id: " << safeId
                                 << ", will use all safes";
            _currentSafeName = texts().allSafes;
        }
    }
    {
        // The selector is filled whole before a change is reported: the owner may answer a report with an update
        // of its own, which fills the selector again. The entries' access checks are no choice either.
        const QSignalBlocker blocker(_ui->safesComboBox);
        _ui->safesComboBox->clear();
        _currentState->addAllSafesItem();
        // The private safe goes in before the entries of addSafeItems().
        const auto privateSafe = std::find_if(shown.cbegin(), shown.cend(), [](const PasswordSafeEntry &safe) {
            return safe.isPrivate;
        });
        if (privateSafe != shown.cend() && !privateSafe->name.isNull())
            CategoryViewState::appendEntry(_ui->safesComboBox, privateSafe->name, ComboItemType::REGULAR, 0);
        _currentState->addSafeItems(shown, model.safes(), _passwordsView);
    }
    // The first entry became current as it joined the emptied selector.
    if (_ui->safesComboBox->count() > 0)
        processSafeSelection();
    // When this changes the shown text, the safe is reported again through currentTextChanged. An
    // update can thus report the first entry and then the requested safe.
    setCurrentSafe(safeId);
    setSafeSelectionVisible(true);
}

// Lists the names of one safe, or of all safes for -2, below the mode's special entries. A wanted
// name that is not among them falls back to "No category": "Bank" does so in a safe without that
// category.
void CategoryView::refillCategories(const QString &categoryName, ComboItemType categoryType, int safeId,
                                    const PasswordCategoryModel &model, const QString &extraName)
{
    QStringList names = safeId == -2 ? model.getAllCategoryNames() : model.getCategoryNames(safeId);
    names.append(extraName);
    // QString() equals an empty string, so this removes both an unused extraName and categories
    // without a name.
    names.removeAll(QString());
    // Compares character codes, so capitals come first: "Zoo" stands before "apple".
    std::sort(names.begin(), names.end());
    _ui->categoriesComboBox->clear();
    _currentState->addSpecialCategoryItems(names);
    QString target = categoryName;
    bool found = false;
    if (target.isEmpty()) {
        target = _currentState->defaultCategoryText(categoryType);
        // A default text is a special entry and not in names, so the loop below would not find it.
        found = true;
    }
    for (const QString &name : std::as_const(names)) {
        CategoryViewState::appendEntry(_ui->categoriesComboBox, name, ComboItemType::REGULAR);
        if (name == target)
            found = true;
    }
    // Where the mode offers no such entry the index is -1, and the selection stays as the filling
    // left it.
    const int index = _ui->categoriesComboBox->findText(found ? target : texts().noCategory, Qt::MatchExactly);
    if (index >= 0)
        _ui->categoriesComboBox->setCurrentIndex(index);
}

void CategoryView::setCurrentSafe(int safeId)
{
    const QAbstractItemModel *model = _ui->safesComboBox->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        bool ok = false;
        // An entry without an id converts to 0; only the ok test keeps it from matching a search
        // for safe 0.
        const int id = model->index(row, 0).data(comboSafeId).toInt(&ok);
        if (ok && id == safeId) {
            _ui->safesComboBox->setCurrentIndex(row);
            qInfo("CategoryView::setCurrentSafe: set safe to %s: safeId = %d, index = %d",
                  qPrintable(_currentSafeName), safeId, row);
            return;
        }
    }
    qWarning("CategoryView:setCurrentSafe: safe not found");
}

void CategoryView::setSafeSelectionVisible(bool visible)
{
    _ui->safesComboBox->setVisible(visible);
    _currentState->adjustLayout(visible);
}

void CategoryView::setSafeSelectionEnabled(bool enabled)
{
    _ui->safesComboBox->setEnabled(enabled);
}

void CategoryView::setMaximumSelectorWidth(int width)
{
    setMaximumWidth(width);
    _ui->safesComboBox->setMaximumWidth(width);
    _ui->categoriesComboBox->setMaximumWidth(width);
}

void CategoryView::hidePopups()
{
    _ui->safesComboBox->hidePopup();
    _ui->categoriesComboBox->hidePopup();
}

// The safe is reported before the category, so a receiver knows the new safe when the category
// signal arrives.
void CategoryView::processSafeSelection()
{
    if (!_notifySelection)
        return;
    emit safeSelected(_ui->safesComboBox->currentText(), _ui->safesComboBox->currentData(comboSafeId).toInt());
    processCategorySelectionInternal(true);
}

void CategoryView::processCategorySelection()
{
    processCategorySelectionInternal(false);
}

void CategoryView::processCategorySelectionInternal(bool fromSafeSelection)
{
    if (!_notifySelection)
        return;
    // Read only now, after safeSelected went out: a receiver may have refilled the selectors in
    // answer to it.
    const int safeId = _ui->safesComboBox->currentData(comboSafeId).toInt();
    const QString categoryName = _ui->categoriesComboBox->currentText();
    // isHidden() tells whether the selector itself was hidden, even while the window is not shown
    // yet. A hidden one may hold old entries, so it counts as all safes.
    const bool safesShown = !_ui->safesComboBox->isHidden();
    const ComboItemType safeType =
        safesShown ? itemType(_ui->safesComboBox->currentData(comboItemType)) : ComboItemType::ALL;
    const QVariant categoryValue = _ui->categoriesComboBox->currentData(comboItemType);
    const ComboItemType categoryType = itemType(categoryValue);
    qDebug() << "CategoryView::processCategorySelectionInternal: safe:"
             << (safesShown ? _ui->safesComboBox->currentText() : _currentSafeName)
             << "safeItemType:" << typeName(safeType) << "categoryItemType:" << typeName(categoryType);
    // Any other safe entry counts as all safes: "Bank" in safe 7 emits safeCategorySelected(7,
    // "Bank"), with all safes categorySelected("Bank").
    const bool oneSafe = safeType == ComboItemType::REGULAR;
    switch (categoryType) {
    case ComboItemType::REGULAR:
        if (oneSafe)
            emit safeCategorySelected(safeId, categoryName);
        else
            emit categorySelected(categoryName);
        break;
    case ComboItemType::ALL:
        if (oneSafe)
            emit allCategoriesSelected(safeId);
        else
            emit allSafesCategoriesSelected();
        break;
    case ComboItemType::NONE:
        if (oneSafe)
            emit categoryDeselected(safeId);
        else
            emit allSafesCategoryDeselected();
        break;
    case ComboItemType::NEW:
        // A mere change of safe while "New category..." is selected must not start the creation of
        // a category.
        if (!fromSafeSelection)
            emit newCategorySelected(safeId);
        break;
    // A number outside the kinds ends here and emits no category signal.
    default:
        qWarning("CategoryView::processCategorySelectionInternal: unexpected enum value");
    }
}
