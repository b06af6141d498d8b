/*
 * Runs the password page: table, search, category filter, entry dialogs, deletion and automatic
 * locking. The controller holds the source table and the category model; a proxy on top sorts and
 * filters, so row numbers must be mapped or looked up with findRow() before they cross over. A
 * load begins in requestPasswords() and finishes in on_getPasswords(), which restores the
 * selection from _state. Edits fetch the password first and open the dialog when the reply
 * arrives. Dialogs can outlive a login, so code after them checks guarded pointers. The lock timer
 * is computed from the controller's last operation time.
 */
#include "PasswordsView.h"
#include "ui_PasswordsView.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QMovie>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTimer>
#include <QUrl>

#include "CategoryView.h"
#include "CreateViewEditPasswordDialog.h"
#include "CustomSortFilterProxyModel.h"
#include "DarkModeHandler.h"
#include "FileUtil.h"
#include "IDravoApplication.h"
#include "LockedOverlay.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MessageBoxDialog.h"
#include "PasswordCellDelegate.h"
#include "PasswordController.h"
#include "PasswordIdTO.h"
#include "PasswordViewRoles.h"
#include "PasswordsViewEventFilter.h"
#include "SafeAccessRights.h"
#include "Storage.h"
#include "StringUtil.h"
#include "StyleUtil.h"

namespace {
const QString filteredClass = QStringLiteral("filtered");
const QString spinnerPath = QStringLiteral(":/res/tabs/da8004.spinner_animated_32x32.gif");
const QString restrictedIconPath = QStringLiteral(":/res/space/da4014.enhanced_encryption.svg");
} // namespace

PasswordsView::PasswordsView(PasswordController *controller, Storage *storage, BiometricConfig *biometricConfig,
                             QWidget *parent)
    : IPasswordsView(parent), ui(new Ui::PasswordsView), _lockTimer(new QTimer(this)), _controller(controller),
      _state(std::make_unique<PasswordsViewState>()), _storage(storage), _mainView(qobject_cast<MainView *>(parent)),
      _biometricConfig(biometricConfig)
{
    using Operations = SafeAccessRights::Operations;
    _operationNames = {{int(Operations::COPY_LOGIN_TO_CLIPBOARD), tr("Copy username")},
                       {int(Operations::COPY_PASSWORD_TO_CLIPBOARD), tr("Copy password")},
                       {int(Operations::EDIT_PASSWORD), tr("Edit password")},
                       {int(Operations::GENERATE_NEW_PASSWORD), tr("Generate password")},
                       {int(Operations::DISPLAY_PASSWORD), tr("Show password")},
                       {int(Operations::ADD_PASSWORD), tr("Add password")},
                       {int(Operations::DELETE_PASSWORD), tr("Delete password")},
                       {int(Operations::OPEN_URL), tr("Open URL")}};
    // These four columns carry a hover button, and the operation decides by role whether it may be
    // used. Other columns yield -1 in operationForColumn().
    _columnOperations = {{TitleColumn, int(Operations::EDIT_PASSWORD)},
                         {UsernameColumn, int(Operations::COPY_LOGIN_TO_CLIPBOARD)},
                         {PasswordColumn, int(Operations::COPY_PASSWORD_TO_CLIPBOARD)},
                         {UrlColumn, int(Operations::OPEN_URL)}};
    // The password column is left out, so search text is not compared with its cells.
    _searchColumns = {CategoryColumn, TitleColumn, UsernameColumn, UrlColumn, CommentColumn, SafeColumn};

    ui->setupUi(this);
    // The time of the last refresh speaks the language of the texts (the default locale), whatever locale the
    // window around it was made with.
    setLocale(QLocale());
    // Creates the proxy and fetches the selection and category models, which the slots connected
    // below use; it therefore runs before those connections.
    setupTable();
    placeCategoryView();

    QPalette tablePalette = ui->passwordsTableView->palette();
    tablePalette.setColor(QPalette::HighlightedText, Qt::black);
    ui->passwordsTableView->setPalette(tablePalette);

    _loadingSpinner = new QMovie(spinnerPath, QByteArray(), this);
    _loadingSpinner->setScaledSize(QSize(20, 20));
    ui->loadingProgressBarLabel->setMovie(_loadingSpinner);
    ui->loadingProgressBarLabel->hide();
    _searchSpinner = new QMovie(spinnerPath, QByteArray(), this);
    _searchSpinner->setScaledSize(QSize(20, 20));
    ui->searchFeedbackIndicatorLabel->setMovie(_searchSpinner);
    ui->searchFeedbackIndicatorLabel->hide();

    ui->searchField->setPlaceholderText(tr("Enter search text here"));
    connect(ui->searchField, &SearchField::searchTextChanged, this, &PasswordsView::performFiltering);
    connect(ui->searchField, &SearchField::clearButtonClicked, this, &PasswordsView::clearSearchText);

    ui->refreshButton->setToolTip(tr("Refresh password list"));
    connect(ui->refreshButton, &QToolButton::clicked, this, &PasswordsView::on_refresh);
    connect(ui->addPasswordButton, &QToolButton::clicked, this, [this] {
        if (_controller->isLocked())
            return;
        // Keeps a second click from starting another new entry. The button comes back when
        // openEditor() ends or when the quota message is closed.
        ui->addPasswordButton->setEnabled(false);
        _controller->addPassword();
    });
    connect(ui->deletePasswordButton, &QToolButton::clicked, this, &PasswordsView::askUserToDeleteSelectedPassword);
    connect(ui->lockButton, &QPushButton::clicked, this, &PasswordsView::lockAnimated);
    connect(ui->upgradeLinkButton, &QPushButton::clicked, this, &PasswordsView::onUpgradeLinkClicked);
    createShortcuts();

    // Single shot: whoever wants another deadline calls restartLockWatcher(), which computes it
    // afresh.
    _lockTimer->setSingleShot(true);
    _lockTimer->setTimerType(Qt::PreciseTimer);
    connect(_lockTimer, &QTimer::timeout, this, [this] {
        // A deadline beyond the timer's longest interval is checked again, not taken as reached.
        if (_lockTimer->property("capped").toBool())
            restartLockWatcher();
        else
            lockAnimated();
    });

    connect(_controller, &PasswordController::restartLockWatcher, this, &PasswordsView::restartLockWatcher);
    connect(_controller, &PasswordController::stopLockWatcher, this, &PasswordsView::stopLockWatcher);
    _controller->updateLastOperationTimestamp();
    on_styleUpdate();
    connect(_controller, &PasswordController::categoryModelChanged, this, &PasswordsView::on_categoryModelChanged);
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");

    // The application keeps a plain pointer to the filter and does not own it, so the destructor
    // has to remove it before freeing it.
    _eventFilter = std::make_unique<PasswordsViewEventFilter>(this);
    QCoreApplication::instance()->installNativeEventFilter(_eventFilter.get());
}

// The order matters: the filter leaves the application before it is destroyed, or the next native
// event would reach freed memory. During shutdown there may be no application left to ask.
PasswordsView::~PasswordsView()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeNativeEventFilter(_eventFilter.get());
    _eventFilter.reset();
    delete ui;
}

// Connects the controller's source model through the proxy to the table, then sets up columns,
// hover buttons and the selection slot. The models belong to the controller's data; the page
// merely points to them.
void PasswordsView::setupTable()
{
    _categoryModel = &_controller->getPasswordData()->categoryModel;
    _categoryModel->clear();
    QStandardItemModel *model = _controller->getPasswordData()->passwordTableModel.data();
    if (!model)
        qFatal("Not initialized");

    // The order has to match the column constants used throughout the page, because each header is
    // set by its position in this list.
    const QStringList headers{tr("Title"),    tr("Username"), tr("Password"), tr("Web Address"),
                              tr("Category"), tr("Safe"),     tr("Comment")};
    model->setColumnCount(int(headers.size()));
    for (int column = 0; column < headers.size(); ++column)
        model->setHorizontalHeaderItem(column, new QStandardItem(headers.at(column)));

    _proxyModel = new CustomSortFilterProxyModel(this);
    _proxyModel->setSourceModel(model);
    _proxyModel->setFilterCaseSensitivity(Qt::CaseInsensitive);
    _proxyModel->setFilterKeyColumns(_searchColumns);
    _proxyModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    _proxyModel->sort(TitleColumn, Qt::AscendingOrder);

    TableView *table = ui->passwordsTableView;
    table->setModel(_proxyModel);
    table->setFocusPolicy(Qt::NoFocus);
    table->setHorizontalHeaderHeight(32);
    table->sortByColumn(TitleColumn, Qt::AscendingOrder);
    QHeaderView *header = table->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // At the main window's first size (990 pixels wide) the comment's header still shows whole beside these.
    const int widths[] = {140, 130, 90, 120, 90, 95};
    // The widths add up to 665 pixels and the comment column stretches over what remains. They are
    // indexed by column number, so a new column before the comment needs its own width here.
    for (int column = TitleColumn; column <= SafeColumn; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        table->setColumnWidth(column, widths[column]);
    }
    header->setSectionResizeMode(CommentColumn, QHeaderView::Stretch);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    header->setHighlightSections(false);

    connect(table, &QAbstractItemView::clicked, this, &PasswordsView::on_clickRow, Qt::DirectConnection);
    // Queued, so the fetch for the entry dialog starts after the table has finished its own mouse
    // handling. The single click before it is handled at once and has already set the selection.
    connect(table, &QAbstractItemView::doubleClicked, this, &PasswordsView::on_doubleClickRow, Qt::QueuedConnection);
    table->setMouseTracking(true);
    table->installEventFilter(this);

    // The table owns its delegates. The title's button comes back to this page to open the editor;
    // the buttons for password, user name and address go straight to the controller.
    auto *title = new PasswordCellDelegate(this, table, PasswordCellDelegate::Type::Title);
    table->setItemDelegateForColumn(TitleColumn, title);
    connect(title, &PasswordCellDelegate::selected, this, &PasswordsView::on_titleEditButtonClicked);
    auto *password = new PasswordCellDelegate(this, table, PasswordCellDelegate::Type::Password);
    table->setItemDelegateForColumn(PasswordColumn, password);
    connect(password, &PasswordCellDelegate::selected, _controller, &PasswordController::loadPasswordForClipboard);
    auto *username = new PasswordCellDelegate(this, table, PasswordCellDelegate::Type::Username);
    table->setItemDelegateForColumn(UsernameColumn, username);
    connect(username, &PasswordCellDelegate::selected, _controller, &PasswordController::copyUsernameToClipboard);
    auto *url = new PasswordCellDelegate(this, table, PasswordCellDelegate::Type::URL);
    table->setItemDelegateForColumn(UrlColumn, url);
    connect(url, &PasswordCellDelegate::selected, _controller, &PasswordController::openUrlInBrowser);

    // Fetched after setModel(), which gives the table a new selection model; a pointer taken
    // earlier would refer to the old one.
    _selectionModel = table->selectionModel();
    connect(_selectionModel, &QItemSelectionModel::selectionChanged, this, &PasswordsView::on_SelectionChanged);
}

void PasswordsView::placeCategoryView()
{
    _categoryView = new CategoryView(this, this);
    auto *scrollArea = new QScrollArea(this);
    scrollArea->setObjectName(QStringLiteral("categoryScrollArea"));
    scrollArea->setWidget(_categoryView);
    scrollArea->setWidgetResizable(true);
    scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    scrollArea->setMinimumHeight(70);
    scrollArea->setMaximumHeight(70);
    scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scrollArea->setBackgroundRole(QPalette::Light);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // replaceWidget() hands back the layout item of the placeholder, which the caller must delete.
    // The label itself is not part of that item and is deleted separately.
    delete ui->passwordsViewLayout->replaceWidget(ui->dummyCategoryViewLabel, scrollArea, Qt::FindChildrenRecursively);
    delete ui->dummyCategoryViewLabel;
    ui->dummyCategoryViewLabel = nullptr;

    // The six signals differ in two things, the kind of choice and the safe; their slots translate
    // both into one call of applyCategorySelection().
    connect(_categoryView, &CategoryView::safeCategorySelected, this, &PasswordsView::safeCategorySelected);
    connect(_categoryView, &CategoryView::categorySelected, this, &PasswordsView::categorySelected);
    connect(_categoryView, &CategoryView::allCategoriesSelected, this, &PasswordsView::allCategoriesSelected);
    connect(_categoryView, &CategoryView::allSafesCategoriesSelected, this, &PasswordsView::allSafesCategoriesSelected);
    connect(_categoryView, &CategoryView::categoryDeselected, this, &PasswordsView::categoryDeselected);
    connect(_categoryView, &CategoryView::allSafesCategoryDeselected, this, &PasswordsView::allSafesCategoryDeselected);
}

void PasswordsView::createShortcuts()
{
    const auto add = [this](QKeySequence::StandardKey key, const QString &name) {
        auto *action = new QAction(this);
        action->setObjectName(name);
        action->setShortcuts(key);
        // The keys work while the focus is on the page or on one of its children, and not in the
        // window's other parts.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        return action;
    };
    QAction *refresh = add(QKeySequence::Refresh, QStringLiteral("refreshAction"));
    connect(refresh, &QAction::triggered, this, &PasswordsView::requestPasswords);
    // Locking again while locked shows a fading overlay fully: this key stays on under the overlay.
    connect(add(QKeySequence::Close, QStringLiteral("lockAction")), &QAction::triggered, this,
            &PasswordsView::lockAnimated);
    QAction *find = add(QKeySequence::Find, QStringLiteral("findAction"));
    connect(find, &QAction::triggered, this, &PasswordsView::initiateFiltering);
    QAction *addEntry = add(QKeySequence::New, QStringLiteral("newAction"));
    connect(addEntry, &QAction::triggered, _controller, &PasswordController::addPassword);
    // setLocked() switches these actions off and on with the page. The lock action is deliberately
    // not among them.
    _contentActions = {refresh, find, addEntry};
}

// ---- Loading ----

void PasswordsView::requestPasswords()
{
    // Shows the spinner and blocks refresh and delete until on_getPasswords() ends the load.
    ui->loadingProgressBarLabel->show();
    _loadingSpinner->start();
    ui->refreshButton->setEnabled(false);
    ui->addPasswordButton->setToolTip(operationName(int(SafeAccessRights::Operations::ADD_PASSWORD)));
    ui->deletePasswordButton->setToolTip(operationName(int(SafeAccessRights::Operations::DELETE_PASSWORD)));
    ui->deletePasswordButton->setEnabled(false);
    // The call below can run slots of this page that write to _state. Category, safe and search
    // text are put back afterwards, so a reload keeps the user's filter. The remembered password
    // id and the rowSelected flag are not part of this.
    const PasswordsViewState copy = *_state;
    _controller->doGetPasswords();
    _state->category = copy.category;
    _state->safeId = copy.safeId;
    _state->searchText = copy.searchText;
    ui->searchField->setText(_state->searchText);
}

// Brackets a load: false before the rows are exchanged, true when they are complete. The count of
// loads lets openEditor() notice that the rows were replaced while its dialog was open.
void PasswordsView::setTableUpdatesEnabled(bool enabled)
{
    // A load begins by emptying the table.
    if (!enabled)
        ++_loadsStarted;
    ui->passwordsTableView->setUpdatesEnabled(enabled);
    // While a load appends its rows the proxy keeps them unsorted; one sort and filter follow at its end,
    // in place of placing every new row into the sorted order.
    if (enabled == _proxyModel->dynamicSortFilter())
        return;
    // Sorting is allowed again before the sort call. That call takes column and direction from the
    // header, so an order the user chose by clicking survives the load.
    _proxyModel->setSortingDeferred(!enabled);
    if (enabled) {
        const QHeaderView *header = ui->passwordsTableView->horizontalHeader();
        _proxyModel->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    }
}

void PasswordsView::on_getPasswords()
{
    if (!ui) {
        qWarning("PasswordsView::on_getPasswords: missing UI");
        return;
    }
    // The quota line reads counts that the load has just brought, so it is refreshed here and not
    // when the request starts.
    updatePasswordRestrictions();
    ui->lastSyncLabel->setText(locale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    ui->loadingProgressBarLabel->hide();
    _loadingSpinner->stop();
    ui->refreshButton->setEnabled(true);
    // Last, because the remembered entry can be found again once the new rows are in the table.
    restoreRowSelection();
}

// Prefers the main window's request for the safes. If there is no main window, or it answers
// false, the passwords are loaded directly. The button stays disabled until the load has ended.
void PasswordsView::on_refresh()
{
    ui->refreshButton->setEnabled(false);
    auto *mainWindow = qobject_cast<MainWindow *>(window());
    if (!mainWindow || !mainWindow->on_periodicFileSafesRequest())
        requestPasswords();
    _controller->updateLastOperationTimestamp();
}

// ---- Searching ----

void PasswordsView::performFiltering(const QString &text)
{
    // The text is kept in _state because a category change and a reload apply it again. It works
    // together with the proxy's column filters, which are not changed here.
    _state->searchText = text;
    ui->searchField->setNormalEchoMode();
    if (text.isEmpty()) {
        StyleUtil::removeClass(ui->passwordsTableView, filteredClass);
        _proxyModel->setFilterRegularExpression(QString());
    } else {
        StyleUtil::addClass(ui->passwordsTableView, filteredClass);
        _proxyModel->setFilterRegularExpression(CustomSortFilterProxyModel::wildcardPattern(text));
    }
    ui->deletePasswordButton->setEnabled(_selectionModel->hasSelection());
}

void PasswordsView::clearSearchText()
{
    // Emptying the field is a user action and moves the automatic lock further away, just like a
    // click on a row.
    _state->searchText.clear();
    ui->searchField->clear();
    _controller->updateLastOperationTimestamp();
}

void PasswordsView::initiateFiltering()
{
    ui->searchField->setFocus();
}

// ---- Category filtering ----

void PasswordsView::safeCategorySelected(int safeId, const QString &categoryName)
{
    qInfo("PasswordsView::safeCategorySelected: %d/%s", safeId, qPrintable(categoryName));
    applyCategorySelection(categoryName, 0, safeId);
}

void PasswordsView::categorySelected(const QString &categoryName)
{
    qInfo("PasswordsView::categorySelected");
    applyCategorySelection(categoryName, 0, -2);
}

void PasswordsView::allCategoriesSelected(int safeId)
{
    qInfo("PasswordsView::allCategoriesSelected");
    applyCategorySelection(QString(), 1, safeId);
}

void PasswordsView::allSafesCategoriesSelected()
{
    qInfo("PasswordsView::allSafesCategoriesSelected");
    applyCategorySelection(QString(), 1, -2);
}

void PasswordsView::categoryDeselected(int safeId)
{
    qInfo("PasswordsView::categoryDeselected");
    applyCategorySelection(QString(), 2, safeId);
}

void PasswordsView::allSafesCategoryDeselected()
{
    qInfo("PasswordsView::allSafesCategoryDeselected");
    applyCategorySelection(QString(), 2, -2);
}

// Common end of the six selector slots. Kind 0 is a named category, 1 all categories, 2 entries
// without one; safe -2 stands for all safes. Choosing "Mail" across the safes arrives as ("Mail",
// 0, -2), and "no category" in safe 7 as (empty, 2, 7).
void PasswordsView::applyCategorySelection(const QString &name, int kind, int safeId)
{
    _state->allSafes = safeId == -2;
    _state->allCategories = kind == 1;
    _state->noCategory = kind == 2;
    // The selector is updated with the same kind and safe that the filter gets, so the two show
    // the same choice.
    _categoryView->update(*_categoryModel, name, CategoryView::ComboItemType(kind), safeId, 0, false);
    if (kind == 2)
        filterNoCategory(safeId);
    else
        emulateCategorySearch(safeId, name);
    restoreRowSelection();
    _controller->updateLastOperationTimestamp();
}

// Turns a choice of safe and category into column filters on the proxy. For (-2, "Mail") the
// category alone is filtered, for (7, empty) the safe alone, for (7, "Mail") both.
void PasswordsView::emulateCategorySearch(int safeId, const QString &category)
{
    qInfo("PasswordsView::emulateCategorySearch: Category filter: %d category:%s", safeId, qPrintable(category));
    // _state->safeId has two writers: the filter here and rememberSelection(), which stores the
    // safe of a chosen row. A reader gets whichever was written last.
    _state->safeId = safeId;
    _state->category = category;
    // Old column filters are removed first; otherwise a choice without a safe or category would
    // still be narrowed by the previous one.
    _proxyModel->clearColumnFilters();
    StyleUtil::removeClass(ui->passwordsTableView, filteredClass);
    // -1 and -2 mean no restriction to one safe. 0 is a real safe, the private one, and is
    // filtered like a team safe.
    if (safeId != -1 && safeId != -2) {
        _proxyModel->setColumnFilter(SafeColumn, safeId);
        StyleUtil::addClass(ui->passwordsTableView, filteredClass);
    }
    if (!category.isEmpty()) {
        _proxyModel->setColumnFilter(CategoryColumn, category);
        StyleUtil::addClass(ui->passwordsTableView, filteredClass);
    }
    performFiltering(_state->searchText);
}

void PasswordsView::filterNoCategory(int safeId)
{
    _state->safeId = safeId;
    _state->category.clear();
    _proxyModel->clearColumnFilters();
    StyleUtil::addClass(ui->passwordsTableView, filteredClass);
    // A null string is set as a filter here on purpose, whereas emulateCategorySearch() sets no
    // category filter for an empty name.
    _proxyModel->setColumnFilter(CategoryColumn, QString());
    if (safeId != -1 && safeId != -2)
        _proxyModel->setColumnFilter(SafeColumn, safeId);
    performFiltering(ui->searchField->text());
}

// Brings the selector in line after the categories have changed. It reads the choice from _state
// but changes neither _state nor the proxy's filters. Safe numbers -1 and -2 are both shown as all
// safes.
void PasswordsView::on_categoryModelChanged()
{
    const int safe = (_state->allSafes || _state->safeId == -2 || _state->safeId == -1) ? -2 : _state->safeId;
    int type = 0;
    QString name;
    if (_state->allCategories) {
        type = 1;
    } else if (_state->noCategory) {
        type = 2;
    } else {
        name = _state->category;
        // The chosen category may have vanished, for example when its last entry was moved. The
        // selector then falls back to "no category" with an empty name.
        if (!_categoryModel->containsCategory(_state->safeId, _state->category, _state->allSafes)) {
            type = 2;
            name.clear();
        }
    }
    qInfo("PasswordsView::on_categoryModelChanged: name=%s, type=%d, id=%d", qPrintable(name), type, safe);
    _categoryView->update(*_categoryModel, name, CategoryView::ComboItemType(type), safe, 0, false);
}

// ---- Row selection ----

void PasswordsView::on_clickRow(const QModelIndex &index)
{
    updateSelection(index, true);
}

// Takes an index of any column in the proxy and reads the entry's ids from the password cell of
// the same row. The ids, not the row number, are remembered, since sorting, filtering and loading
// change row numbers.
void PasswordsView::updateSelection(const QModelIndex &proxyIndex, bool byUser)
{
    qInfo("PasswordsView::updateSelection");
    updateDeleteButton(proxyIndex);
    const QModelIndex passwordCell = proxyIndex.siblingAtColumn(PasswordColumn);
    const QString pwdId = passwordCell.data(Qt::UserRole).toString();
    const int safeId = passwordCell.data(PasswordViewRoles::safeId).toInt();
    rememberSelection(pwdId, safeId);
    // Reselection by the page itself passes false: it must not postpone the automatic lock.
    if (byUser)
        _controller->updateLastOperationTimestamp();
    qDebug() << "PasswordsView::updateSelection: set selection: pwdId:" << pwdId << "safeId:" << safeId;
}

void PasswordsView::updateDeleteButton(const QModelIndex &index)
{
    const auto role =
        SafeAccessRights::toUserRole(index.siblingAtColumn(TitleColumn).data(PasswordViewRoles::userRole).toInt());
    const int operation = int(SafeAccessRights::Operations::DELETE_PASSWORD);
    ui->deletePasswordButton->setToolTip(operationName(operation));
    // applyAccessRights() returns true when it has refused the operation and already set the
    // disabled state and its reason. When it allows the operation it leaves the button alone, so
    // enabling it is done here.
    if (!applyAccessRights(ui->deletePasswordButton, int(role), operation))
        ui->deletePasswordButton->setEnabled(true);
}

// Keeps id and safe together as the key that restoreRowSelection() later hands to findRow().
void PasswordsView::rememberSelection(const QString &pwdId, int safeId)
{
    _state->passwordId = pwdId;
    _state->safeId = safeId;
    _state->rowSelected = true;
    qDebug("PasswordsView::rememberSelection: %d:%s", safeId, qPrintable(pwdId));
}

// Returns a row of the source model, not of the proxy, or -1. Both id and safe must match, because
// team safes number their entries independently: id 12 in safe 0 and id 12 in safe 7 are different
// entries.
int PasswordsView::findRow(const QString &pwdId, int safeId)
{
    const QStandardItemModel *model = _controller->getPasswordData()->passwordTableModel.data();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem *item = model->item(row, TitleColumn);
        if (item && item->data(Qt::UserRole).toString() == pwdId &&
            item->data(PasswordViewRoles::safeId).toInt() == safeId)
            return row;
    }
    return -1;
}

// Expects a source row. An entry that the current filter hides has no valid proxy index, and the
// selection then stays as it is.
void PasswordsView::selectRow(int sourceRow)
{
    if (sourceRow < 0)
        return;
    const QModelIndex source = _controller->getPasswordData()->passwordTableModel->index(sourceRow, TitleColumn);
    const QModelIndex proxyIndex = _proxyModel->mapFromSource(source);
    if (!proxyIndex.isValid())
        return;
    _selectionModel->select(proxyIndex, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    updateDeleteButton(proxyIndex);
}

// Looks the remembered entry up by its key, since a load or filter may have moved it. If it is
// gone, nothing is selected in its place.
void PasswordsView::restoreRowSelection()
{
    if (!_state->rowSelected) {
        qDebug() << "PasswordsView::restoreRowSelection: no selection: pwdId:" << _state->passwordId
                 << "safeId:" << _state->safeId;
        return;
    }
    const int row = findRow(_state->passwordId, _state->safeId);
    qDebug() << "PasswordsView::restoreRowSelection: restore selection: pwdId:" << _state->passwordId
             << "safeId:" << _state->safeId << "row:" << row;
    if (row >= 0)
        selectRow(row);
}

void PasswordsView::on_SelectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // Goes on solely when something was deselected and nothing took its place. Selecting another
    // row reports both and returns here.
    if (!selected.indexes().isEmpty() || deselected.indexes().isEmpty())
        return;
    const QModelIndex first = deselected.indexes().first();
    qDebug() << "PasswordsView::on_SelectionChanged: selection is empty: set the deselected as selected - row "
                "deselected to re-select:"
             << first.row();
    // The user cleared the only selection (a ctrl-click): the row stays selected.
    const QModelIndex rowStart = _proxyModel->index(first.row(), 0);
    _selectionModel->setCurrentIndex(rowStart, QItemSelectionModel::NoUpdate);
    // Selecting the row calls this slot again, this time with a new selection, so the second call
    // returns at the first check and the two do not loop.
    ui->passwordsTableView->selectRow(first.row());
    updateSelection(first, false);
}

// ---- Role checks ----

int PasswordsView::operationForColumn(int column) const
{
    return _columnOperations.value(column, -1);
}

// True means refused. The widget is then disabled and its tool tip names the function and, for a
// valid role, the role. An allowed operation changes nothing on the widget, and a null widget
// counts as not refused.
bool PasswordsView::applyAccessRights(QWidget *widget, int role, int operation)
{
    if (!widget)
        return false;
    const QString suffix =
        SafeAccessRights::isValidRole(role)
            ? tr(" due to your role <%1>").arg(SafeAccessRights::roleName(SafeAccessRights::UserRole(role)))
            : QStringLiteral(".");
    // Operation -1, from a column without an action, is refused whatever the role; the check comes
    // first so that -1 is not looked up as an operation.
    if (operation != -1 &&
        SafeAccessRights::isOperationAllowed(SafeAccessRights::Operations(operation), SafeAccessRights::UserRole(role)))
        return false;
    widget->setEnabled(false);
    widget->setToolTip(tr("The \"%1\" function is not available to you").arg(operationName(operation)) +
                       QStringLiteral("\n") + tr("for this entry") + suffix);
    return true;
}

// The variant for table items also enables the item when the operation is allowed, unlike the
// widget variant, which leaves that to its caller.
bool PasswordsView::applyAccessRights(QStandardItem *item, int role, int operation)
{
    if (!item)
        return false;
    if (operation == -1 || !SafeAccessRights::isOperationAllowed(SafeAccessRights::Operations(operation),
                                                                 SafeAccessRights::UserRole(role))) {
        item->setEnabled(false);
        item->setToolTip(tr("The \"%1\" function is not available to you").arg(operationName(operation)) +
                         QStringLiteral("\n") +
                         tr("for this entry due to your role <%1>.")
                             .arg(SafeAccessRights::roleName(SafeAccessRights::UserRole(role))));
        return true;
    }
    item->setEnabled(true);
    return false;
}

// ---- Quota line ----

void PasswordsView::updatePasswordRestrictions()
{
    const PasswordData *data = _controller->getPasswordData();
    // The quota concerns private entries; passwords in team safes are not in this count.
    const int used = data->privatePasswordCount;
    if (data->isQuotaUnlimited()) {
        ui->passwordRestrictionsLabel->setText(tr("Number of passwords: %1").arg(used));
        ui->upgradeLinkButton->hide();
        return;
    }
    // One used password has its own sentence, so that it can be translated in the singular. With a
    // quota of 10, one gives "Used 1 password of 10 available", while 0 and 2 take the plural.
    if (used == 1)
        ui->passwordRestrictionsLabel->setText(
            tr("Used %1 password of %2 available").arg(used).arg(data->privateQuota));
    else
        ui->passwordRestrictionsLabel->setText(
            tr("Used %1 passwords of %2 available").arg(used).arg(data->privateQuota));
    ui->upgradeLinkButton->show();
}

void PasswordsView::onUpgradeLinkClicked()
{
    qInfo("PasswordsView::onUpgradeLinkClicked");
    QDesktopServices::openUrl(QUrl(tr("${URL_QUOTA_EXCEEDED}"), QUrl::TolerantMode));
    _controller->updateLastOperationTimestamp();
}

// ---- Style ----

QIcon PasswordsView::restrictedViewerIcon()
{
    // The icon measures 15 by 15 logical pixels and is drawn at the screen's pixel ratio; without
    // an application object the ratio is 1.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    return QIcon(FileUtil::svgToPixmap(restrictedIconPath, QRect(0, 0, 15, 15), ratio));
}

// Draws the icon once and sets it on the safe cell of rows where the user is a restricted viewer.
// Other rows keep the icon they have.
void PasswordsView::on_styleUpdate()
{
    QStandardItemModel *model = _controller->getPasswordData()->passwordTableModel.data();
    const QIcon icon = restrictedViewerIcon();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStandardItem *safe = model->item(row, SafeColumn);
        if (safe && SafeAccessRights::toUserRole(safe->data(PasswordViewRoles::userRole).toInt()) ==
                        SafeAccessRights::UserRole::RestrictedViewer)
            safe->setIcon(icon);
    }
}

// ---- Keyboard and window ----

bool PasswordsView::eventFilter(QObject *watched, QEvent *event)
{
    // Space and Return press the hover button of the current cell's column. The key is consumed
    // even if no such button exists at the moment, so the table does not act on it too.
    if (watched == ui->passwordsTableView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Space || key == Qt::Key_Return) {
            const QModelIndex current = ui->passwordsTableView->currentIndex();
            auto *delegate =
                qobject_cast<PasswordCellDelegate *>(ui->passwordsTableView->itemDelegateForColumn(current.column()));
            if (current.isValid() && delegate) {
                emit delegate->activate();
                return true;
            }
        }
    }
    return IPasswordsView::eventFilter(watched, event);
}

void PasswordsView::showEvent(QShowEvent *event)
{
    IPasswordsView::showEvent(event);
    // While locked the focus is left alone, because the overlay's password field needs it.
    if (!_controller->isLocked())
        ui->searchField->setFocus();
}

// ---- The entry workflows (the entry dialog builds on these) ----

bool PasswordsView::isUserLoggedIn()
{
    // Asks the application for its main window and does not use this page, so it can still be
    // called after the page has been deleted.
    IDravoApplication *application = IDravoApplication::instance();
    auto *window = application ? qobject_cast<MainWindow *>(application->mainWindowWidget()) : nullptr;
    return window && window->getMainView();
}

void PasswordsView::on_doubleClickRow(const QModelIndex &index)
{
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    qInfo() << "PasswordsView::on_doubleClickRow: row:" << index.row() << "mouse button clicked:" << buttons;
    if (buttons != Qt::LeftButton || !index.isValid())
        return;
    const QModelIndex passwordCell = _proxyModel->index(index.row(), PasswordColumn);
    const QString pwdId = passwordCell.data(PasswordViewRoles::passwordId).toString();
    const int safeId = passwordCell.data(PasswordViewRoles::safeId).toInt();
    rememberSelection(pwdId, safeId);
    // The clicked row belongs to the proxy, while prepareForEdit() needs a source row; findRow()
    // gets it from the entry's key. A double click opens the entry for viewing, the title's button
    // for editing.
    prepareForEdit(findRow(pwdId, safeId), true);
}

void PasswordsView::on_titleEditButtonClicked(const QPoint &, const QString &pwdId, int safeId)
{
    prepareForEdit(findRow(pwdId, safeId), false);
}

// First half of viewing or editing: collects what the table knows about the entry and asks the
// controller for the password. The second half is on_getSinglePassword(), which gets the reply.
void PasswordsView::prepareForEdit(int sourceRow, bool viewOnly)
{
    qInfo("PasswordsView::prepareForEdit");
    if (_editInProgress) {
        qInfo("PasswordsView::prepareForEdit: already in Edit, waiting for password");
        return;
    }
    const QStandardItemModel *model = _controller->getPasswordData()->passwordTableModel.data();
    if (sourceRow < 0 || sourceRow >= model->rowCount()) {
        // A reload between the click and this call took the entry away.
        qInfo() << "PasswordsView::prepareForEdit: the entry is no longer in the table, row:" << sourceRow;
        return;
    }
    // Set after the checks that can return early, or the flag would block later edits. It stays
    // set until on_getSinglePassword() is through, so further clicks during the fetch and the
    // dialog are ignored.
    _editInProgress = true;
    const auto text = [model, sourceRow](int column) { return model->item(sourceRow, column)->text(); };
    const QString pwdId = model->item(sourceRow, PasswordColumn)->data(PasswordViewRoles::passwordId).toString();
    const int safeId = model->item(sourceRow, SafeColumn)->data(PasswordViewRoles::safeId).toInt();
    rememberSelection(pwdId, safeId);
    selectRow(sourceRow);

    // The full comment comes from its own role and not from the cell's text.
    const QString comment = model->item(sourceRow, CommentColumn)->data(PasswordViewRoles::fullComment).toString();
    // Safe 0 is the private one; other numbers are treated as team safes.
    const int safeType = safeId != 0 ? PasswordViewModel::TEAM : PasswordViewModel::PRIVATE;
    qInfo() << "PasswordsView::prepareForEdit: safeId:" << safeId << " safeName:" << text(SafeColumn)
            << "safeType:" << (safeType == PasswordViewModel::TEAM ? "TEAM" : "PRIVATE");
    // The password is left empty here and is filled in by the controller's reply.
    PasswordViewModel entry(text(TitleColumn), QString(), text(UrlColumn), text(UsernameColumn), comment,
                            text(CategoryColumn), text(SafeColumn), safeType, safeId,
                            viewOnly ? PasswordViewModel::VIEW : PasswordViewModel::EDIT);
    entry.setPasswordId(pwdId);
    entry.setRow(sourceRow);
    _controller->doGetSinglePassword(entry);
}

void PasswordsView::on_getSinglePassword(PasswordViewModel model, bool success)
{
    const QPointer<PasswordsView> self(this);
    if (success) {
        openEditor(model);
    } else {
        QPointer<MessageBoxDialog> box = MessageBoxDialog::createWarning(
            this, tr("Error"), QString(), {tr("Failed to retrieve password from server for editing!")},
            IMessageBoxDialog::StandardButton::Ok);
        if (box) {
            box->setDeleteOnClose(true);
            box->showModal();
        }
    }
    // openEditor() returns after the dialog has closed, so the next edit is admitted from here on.
    // After a logout the page may no longer exist, hence both checks.
    if (self && isUserLoggedIn())
        self->_editInProgress = false;
}

// Shows the entry dialog and then takes one of three ways: an accepted change goes into the table,
// a logout stores the unfinished entry for preload(), and a plain cancel discards it.
void PasswordsView::openEditor(PasswordViewModel model)
{
    // A forced logout during the dialog deletes the main view and this page with it: after exec() page and
    // dialog are reached only through these guards, and the record goes to the storage taken before.
    const QPointer<PasswordsView> self(this);
    Storage *storage = _storage;
    // Computed before the dialog, because it needs the page, which may be gone when the key is
    // used.
    const QString groupKey = Storage::groupKey(this);
    // Runs on every way out of this method, including the early return, and gives back the add
    // button that its click handler disabled.
    const auto enableAddButton = qScopeGuard([self] {
        if (self && isUserLoggedIn())
            self->ui->addPasswordButton->setEnabled(true);
    });
    // A load in progress is about to replace the rows, and the row number in the entry would no
    // longer fit.
    if (ui->loadingProgressBarLabel->isVisible()) {
        qWarning("PasswordsView::openEditor ignored as there is a passwords update in progress");
        return;
    }
    // The dialog works on the model itself; this copy is what the result is compared with
    // afterwards.
    const PasswordViewModel previous = model;
    const int loadsBefore = _loadsStarted;
    QPointer<CreateViewEditPasswordDialog> dialog =
        new CreateViewEditPasswordDialog(_controller, &model, this, _categoryModel);
    _entryDialog = dialog;
    const int result = dialog->exec();
    if (result == QDialog::Accepted && self) {
        if (model == previous)
            qInfo("PasswordsView::openEditor: Password data NOT changed");
        else
            qInfo("PasswordsView::openEditor: Password data are changed");
        // If the count was 3 before the dialog and is still 3, the row number holds and the change
        // is written to the table. At 4 a load has come between and already shows it.
        if (self->_loadsStarted == loadsBefore) {
            self->dataChangedFromDialog(model, previous);
        } else {
            // A load while the dialog was open (a new category reloads everything) has replaced the rows and
            // counted the saved entry from the service: the row number is stale and one more would count it
            // twice.
            qInfo("PasswordsView::openEditor: the entries were reloaded meanwhile, the reload shows the change");
            self->updatePasswordRestrictions();
        }
        // Read before the dialog is deleted. The next new entry starts after that, so the two
        // dialogs are not open together.
        const bool another = dialog && dialog->isAddAnotherRequested();
        delete dialog;
        if (another && self)
            self->_controller->addPassword();
        qDebug("PasswordsView::openEditor: unset selection");
        // The entry is no longer remembered, so a later load does not jump back to it.
        if (self)
            self->_state->rowSelected = false;
        return;
    }
    if (!isUserLoggedIn()) {
        if (model != previous) {
            qInfo("PasswordsView::openEditor: Forced logout: Password data changed and saved");
            // The password is not kept past the logout: the reopened edit fetches it from the service again,
            // a new entry asks for it again.
            PasswordViewModel kept(model);
            kept.setPassword(QString());
            // Stored per user and read once: preload() finds it after that user's next login, and
            // a second login does not open it again.
            storage->store(groupKey, {{QStringLiteral("model"), QVariant::fromValue(kept)}},
                           Storage::PerUser | Storage::ReadOnce);
        }
        // The dialog is a child of the page and goes with it.
        return;
    }
    delete dialog;
}

// Reopens an entry whose dialog was cut off by a logout. A new entry has no id yet and opens at
// once; an existing one goes through the normal fetch, because its password was removed before
// storing.
void PasswordsView::preload()
{
    // Only the first passwords of a login reopen an interrupted edit.
    disconnect(_controller, &PasswordController::passwordsReady, this, &IPasswordsView::preload);
    const QVariantMap group = _storage->load(this);
    const QVariant stored = group.value(QStringLiteral("model"));
    if (!stored.isValid() || !stored.canConvert<PasswordViewModel>())
        return;
    PasswordViewModel model = stored.value<PasswordViewModel>();
    if (model.getPasswordId().isEmpty()) {
        openEditor(model);
        return;
    }
    // An edit: its row after this login's load, and its password from the service, as a new edit has them.
    const int row = findRow(model.getPasswordId(), model.getSafeId());
    if (row < 0 || _editInProgress) {
        qInfo() << "PasswordsView::preload: the interrupted edit is not reopened, row:" << row;
        return;
    }
    model.setRow(row);
    // This path bypasses prepareForEdit(), so it sets the flag itself; on_getSinglePassword()
    // clears it as usual.
    _editInProgress = true;
    _controller->doGetSinglePassword(model);
}

// Carries an accepted dialog into the category counts, the quota line and the table row. A new
// entry needs the counts alone, an edit needs its cells rewritten, and a mere view changes
// nothing.
void PasswordsView::dataChangedFromDialog(const PasswordViewModel &changed, const PasswordViewModel &previous)
{
    qInfo("PasswordsView::dataChangedFromDialog: view mode: %d", changed.getViewMode());
    QStandardItemModel *model = _controller->getPasswordData()->passwordTableModel.data();
    if (changed.getViewMode() == PasswordViewModel::CREATE) {
        // The controller appended the row; the entry is counted here once, whichever API saved it.
        if (_categoryModel->increaseCategorySize(changed.getSafeId(), changed.getCategory(),
                                                 changed.getSavedCategory().toInt()))
            _categoryView->update(*_categoryModel, _state->category, CategoryView::ComboItemType::REGULAR,
                                  _state->safeId, changed.getViewMode(), true);
        // Private entries count towards the quota, so the number is raised before the quota line
        // is written.
        if (changed.isPrivate())
            ++_controller->getPasswordData()->privatePasswordCount;
        updatePasswordRestrictions();
        return;
    }
    if (changed.getViewMode() != PasswordViewModel::EDIT)
        return;

    const int row = changed.getRow();
    const bool rowExists = model->item(row, TitleColumn) != nullptr;
    if (rowExists && changed.getPasswordId() != previous.getPasswordId()) {
        qInfo("PasswordsView::dataChangedFromDialog: Previous id: %s New id: %s", qPrintable(previous.getPasswordId()),
              qPrintable(changed.getPasswordId()));
        // A save can give the entry a new id. Every cell carries it, so all columns are updated;
        // otherwise later lookups by id would miss the row.
        for (int column = TitleColumn; column <= CommentColumn; ++column)
            model->item(row, column)->setData(changed.getPasswordId(), PasswordViewRoles::passwordId);
    } else if (!rowExists) {
        qCritical() << "PasswordsView::dataChangedFromDialog could not get the model index for pwd id:"
                    << changed.getPasswordId() << "pwd safe id:" << changed.getSafeId();
    }

    if (changed.getCategory() != previous.getCategory()) {
        // The saved category id shows what the server really did. If "Mail" has id 5, the user
        // chose "Work" and the saved id is still 5, the move failed: the user is told, and counts
        // and cells stay unchanged.
        if (_categoryModel->getIdForCategoryName(previous.getSafeId(), previous.getCategory()) ==
            changed.getSavedCategory().toInt()) {
            MessageBoxDialog::critical(this, tr("Operation failed"), QString(),
                                       {tr("Server failed to update category.")},
                                       IMessageBoxDialog::StandardButton::Ok);
            return;
        }
        // An edit is counted only when it moves the entry: one less in the old category, one more in the new.
        if (_categoryModel->decreaseCategorySize(previous.getSafeId(), previous.getCategory()))
            _categoryView->update(*_categoryModel, true);
        qInfo("PasswordsView::dataChangedFromDialog: Current category: %s, folderId: %s",
              qPrintable(changed.getCategory()), qPrintable(changed.getSavedCategory()));
        if (_categoryModel->increaseCategorySize(changed.getSafeId(), changed.getCategory(),
                                                 changed.getSavedCategory().toInt()))
            _categoryView->update(*_categoryModel, false);
    }
    if (_categoryModel->getIdForCategoryName(changed.getSafeId(), changed.getCategory()) !=
        changed.getSavedCategory().toInt())
        qCritical("PasswordsView::dataChangedFromDialog: Failed to set category id.");

    // Without a row the counts above are still right, but there are no cells to write.
    if (!rowExists)
        return;
    const QString comment = changed.getComment().trimmed();
    // Looked up anew because the dialog may have moved the entry to another safe, where the user
    // can have a different role.
    const int role = int(_categoryModel->getSafeRole(changed.getSafeId()));
    // The writes address the source model by source row, so they keep hitting the same entry even
    // if the proxy sorts it to another place after the title changes.
    model->setData(model->index(row, TitleColumn), changed.getTitle(), Qt::EditRole);
    model->setData(model->index(row, UsernameColumn), changed.getUsername(), Qt::EditRole);
    model->setData(model->index(row, UrlColumn), changed.getUrl(), Qt::EditRole);
    model->setData(model->index(row, CommentColumn), comment, Qt::EditRole);
    QStandardItem *commentItem = model->item(row, CommentColumn);
    // The comment is the user's text: escaped so that it shows as written, not as markup.
    commentItem->setToolTip(
        comment.isEmpty() ? QString()
                          : QStringLiteral("<html><head/><body><p>%1</p></body></html>").arg(comment.toHtmlEscaped()));
    commentItem->setData(comment, PasswordViewRoles::fullComment);
    model->setData(model->index(row, CategoryColumn), changed.getCategory(), Qt::EditRole);
    model->setData(model->index(row, SafeColumn), _categoryModel->getSafeName(changed.getSafeId()), Qt::EditRole);
    QStandardItem *safeItem = model->item(row, SafeColumn);
    safeItem->setData(changed.getPasswordId(), PasswordViewRoles::passwordId);
    safeItem->setData(changed.getSafeId(), PasswordViewRoles::safeId);
    safeItem->setData(role, PasswordViewRoles::userRole);
}

void PasswordsView::showQuotaExceeded()
{
    const QString line =
        tr("You have %1 passwords saved in your ${SERVICE_NAME}.<br/>You have reached the password limit for the "
           "free version.<br/>For unlimited storage space for passwords, please log<br/>into the <a "
           "href=\"${URL_WEB_APP_LOGIN}\"><span style=\" text-decoration: underline; color:%2;\">web app</span></a> "
           "to buy a paid subscription.")
            .arg(_controller->getPasswordData()->privateQuota)
            .arg(DarkModeHandler::color(QStringLiteral("HYPERLINK")));
    // The page can be deleted while the message is open. The add button is enabled here because
    // this path does not pass through openEditor(), which otherwise does it.
    const QPointer<PasswordsView> self(this);
    MessageBoxDialog::critical(this, tr("Password quota exceeded"), QString(), {line},
                               IMessageBoxDialog::StandardButton::Ok);
    if (self)
        ui->addPasswordButton->setEnabled(true);
}

// Starts with an empty entry in CREATE mode. It has no id, which is how preload() tells an
// interrupted new entry from an edit.
void PasswordsView::showAddPasswordDialog(int safeId)
{
    const int safeType = safeId != 0 ? PasswordViewModel::TEAM : PasswordViewModel::PRIVATE;
    PasswordViewModel entry(QString(), QString(), QString(), QString(), QString(), QString(), QString(), safeType,
                            safeId, PasswordViewModel::CREATE);
    qInfo() << "PasswordsView::showAddPasswordDialog safeId:" << safeId;
    openEditor(entry);
}

void PasswordsView::askUserToDeleteSelectedPassword()
{
    // Disabled at once so that a second click cannot open a second question. Answering it, with
    // yes or no, enables the button again; without a selected row it stays disabled.
    ui->deletePasswordButton->setEnabled(false);
    const QModelIndexList rows = _selectionModel->selectedRows();
    qInfo() << "PasswordsView::askUserToDeleteSelectedPassword: selected rows:" << rows.size();
    if (rows.isEmpty())
        return;
    const int row = rows.first().row();
    const auto text = [this, row](int column) { return _proxyModel->index(row, column).data().toString(); };
    // The entry is named now: a reload while the question is open can move the selection to another row.
    _pendingDeletion =
        PendingDeletion{_proxyModel->index(row, PasswordColumn).data(PasswordViewRoles::passwordId).toString(),
                        _proxyModel->index(row, SafeColumn).data(PasswordViewRoles::safeId).toInt(),
                        text(CategoryColumn), text(SafeColumn), text(UsernameColumn)};
    // The title is shortened to 64 characters in the middle and then escaped, in this order, so
    // that shortening cannot cut an escape sequence in half.
    const QString title = StringUtil::elideMiddle(text(TitleColumn), 64);
    QPointer<MessageBoxDialog> box = MessageBoxDialog::createInformation(
        this, tr("Delete"), QString(),
        {tr("Are you sure you want to delete password %1 ?").arg(StringUtil::escapeMarkdown(title))},
        IMessageBoxDialog::StandardButton::Yes | IMessageBoxDialog::StandardButton::No);
    if (!box)
        return;
    box->setObjectName(QStringLiteral("deleteQuestion"));
    box->setDeleteOnClose(true);
    // The question does not return an answer here; yes continues in deletePasswordSelected().
    connect(box, &MessageBoxDialog::accepted, this, &PasswordsView::deletePasswordSelected);
    connect(box, &MessageBoxDialog::rejected, this, [this] { ui->deletePasswordButton->setEnabled(true); });
    box->showModal();
}

// Second step of the deletion: checks that the entry is still in the table, keeps its data for the
// reply and sends the request.
void PasswordsView::deletePasswordSelected()
{
    const PendingDeletion entry = _pendingDeletion;
    ui->deletePasswordButton->setEnabled(true);
    if (findRow(entry.pwdId, entry.safeId) < 0) {
        qInfo() << "PasswordsView::deletePasswordSelected: the entry left the table, nothing deleted:" << entry.pwdId;
        return;
    }
    // Kept apart from _pendingDeletion because the reply comes later, and a new question could
    // overwrite that record by then.
    _selectedPwdId = entry.pwdId;
    _selectedUsername = entry.username;
    _selectedCategory = entry.category;
    _selectedSafeName = entry.safeName;
    _selectedSafeId = entry.safeId;
    if (_selectedSafeId == -1)
        qWarning() << "PasswordsView::deletePasswordSelected: got invalid safe id, safe name:" << _selectedSafeName;
    qInfo("PasswordsView::deletePasswordSelected: Password deletion, id: %s, category: %s, safe: %s",
          qPrintable(_selectedPwdId), qPrintable(_selectedCategory), qPrintable(_selectedSafeName));
    bool isNumber = false;
    // toInt() gives 0 for an id such as "12a" and reports the failure through isNumber. The error
    // takes the same way as a refusal by the service, so the user sees the same message.
    const int id = _selectedPwdId.toInt(&isNumber);
    if (!isNumber) {
        // Id 0 would name some other entry, or none: nothing is sent.
        qWarning() << "PasswordsView::deletePasswordSelected: failed to convert pwdId to int:" << _selectedPwdId;
        on_deletePassword(Result<Nothing>(ERR_INTERNAL_ERROR, tr("Invalid password id")));
        return;
    }
    PasswordIdTO passwordId;
    passwordId.id = id;
    passwordId.safeId = _selectedSafeId;
    passwordId.type = _selectedSafeId != 0 ? PasswordViewModel::TEAM : PasswordViewModel::PRIVATE;
    _controller->doDeletePassword(passwordId, Callback<Nothing>(this, &PasswordsView::on_deletePassword));
}

// Final step of the deletion. On failure nothing in the page's data changes; on success the user
// name's usage, the category count, the row and the quota are updated in this order.
void PasswordsView::on_deletePassword(const Result<Nothing> &result)
{
    if (!result.isSuccess()) {
        qWarning() << result.message();
        MessageBoxDialog::critical(this, tr("Delete failed"), QString(), {tr("Unable to delete password.")},
                                   IMessageBoxDialog::StandardButton::Ok);
        return;
    }
    // The entry's username counts one use less only once the service has deleted it: a refused delete
    // keeps the entry and with it the use.
    _controller->updateUsernameUsage(_selectedUsername, PasswordController::Username_Update_Op::USERNAME_REMOVED);
    if (_categoryModel->decreaseCategorySize(_selectedSafeId, _selectedCategory))
        allSafesCategoriesSelected();
    // Each team safe numbers its entries on its own: the row is the one of this id in this safe.
    const int row = findRow(_selectedPwdId, _selectedSafeId);
    // A reload has already taken the row away and brought its own count of private entries, so
    // lowering it again would count the deletion twice.
    if (row < 0)
        return;
    _controller->getPasswordData()->passwordTableModel->removeRow(row);
    const QModelIndexList selected = _selectionModel->selectedRows();
    // Removing the row can leave another one selected. It is remembered, but not as a user action,
    // so the lock deadline stays.
    if (!selected.isEmpty())
        updateSelection(selected.first(), false);
    if (_selectedSafeId == 0)
        --_controller->getPasswordData()->privatePasswordCount;
    updatePasswordRestrictions();
}

// ---- Locking ----

bool PasswordsView::isLockTimerActive() const
{
    return _lockTimer->isActive();
}

int PasswordsView::lockTimerInterval() const
{
    return _lockTimer->interval();
}

// Computes the deadline from the last operation instead of extending a running timer, so it can be
// called at any time. With the last operation at 1000, a limit of 300 and the clock at 1100, 200
// seconds remain; at 1300 the result is 0 and the page locks at once.
void PasswordsView::restartLockWatcher()
{
    if (_controller->isNeverLock() || _controller->isLocked()) {
        stopLockWatcher();
        return;
    }
    const qint64 last = _controller->getLastOperationTimestamp();
    const qint64 deadline = last + _controller->getLockSeconds();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 delta = deadline - now;
    qInfo() << "PasswordsView::restartLockWatcher: lastOperationTime:" << last << "timeOut:" << deadline
            << "nowTime:" << now << "delta:" << delta;
    if (delta <= 0) {
        qInfo("PasswordsView::restartLockWatcher: delta is 0 or negative - locking");
        stopLockWatcher();
        lockImmediate();
        return;
    }
    // The timer counts milliseconds in an int: a deadline further ahead (a clock set back far) is armed with
    // the longest interval and looked at again when it ends.
    const bool capped = delta > longestLockInterval / 1000;
    // The timer's slot reads this mark to tell a real deadline from an intermediate stop. In
    // milliseconds, more than 2147483 seconds, about 24.8 days, would not fit into an int.
    _lockTimer->setProperty("capped", capped);
    _lockTimer->start(capped ? int(longestLockInterval) : int(delta * 1000));
    qDebug() << "PasswordsView::restartLockWatcher: pwd safe should be locked in" << delta << "secs from now" << now
             << "- timer started";
}

void PasswordsView::stopLockWatcher()
{
    if (_lockTimer->isActive()) {
        _lockTimer->stop();
        qDebug("PasswordsView::stopLockWatcher: timer stopped");
    }
}

void PasswordsView::lockAnimated()
{
    qInfo("PasswordsView::lockAnimated: Locking pwd safe");
    lock(true);
}

void PasswordsView::lockImmediate()
{
    qInfo("PasswordsView::lockImmediate: Locking pwd safe");
    lock(false);
}

// Locks the page and covers it. If the private space is already locked, the first part is skipped
// and an existing overlay is merely shown again.
void PasswordsView::lock(bool animated)
{
    qInfo() << "PasswordsView::lock: animated:" << animated;
    if (!_controller->isPrivateSpaceLocked()) {
        stopLockWatcher();
        // Locked before the overlay appears, so the page takes no input while a fade is still
        // running.
        setLocked(true);
        // One overlay at most: a lock while one covers the page keeps it.
        if (_lockedOverlay && !_lockedOverlay->isSpent()) {
            _lockedOverlay->cover();
            _categoryView->hidePopups();
            return;
        }
        _lockedOverlay = new LockedOverlay(_biometricConfig, _mainView, this);
    }
    // With the private space locked by the lock policy there may be no overlay to show.
    if (_lockedOverlay) {
        // Locking can happen repeatedly with the same overlay. Unique connections keep unlock()
        // from running several times for one signal.
        connect(_lockedOverlay, &LockedOverlay::unlocked, this, &PasswordsView::unlock, Qt::UniqueConnection);
        connect(_lockedOverlay, &LockedOverlay::lockout, this, &IPasswordsView::lockout, Qt::UniqueConnection);
        if (animated)
            _lockedOverlay->fadeIn(_windowActive);
        else
            _lockedOverlay->showImmediately();
    }
    // An open popup is a window of its own and would not be covered by the overlay.
    _categoryView->hidePopups();
}

// Switches the page's frames, its shortcuts and the controller's flag together; locking and
// unlocking both go through here so that the three do not drift apart.
void PasswordsView::setLocked(bool locked)
{
    ui->topFrame->setEnabled(!locked);
    ui->contentFrame->setEnabled(!locked);
    ui->bottomFrame->setEnabled(!locked);
    // The keys are the page's too: under the overlay (its password field has the focus) they would
    // still reach the entries.
    for (QAction *action : std::as_const(_contentActions))
        action->setEnabled(!locked);
    _controller->setLocked(locked);
}

void PasswordsView::unlock()
{
    qInfo("PasswordsView::unlock: Unlocking pwd safe");
    // Comes before the focus, because a disabled widget cannot take it.
    setLocked(false);
    ui->searchField->setFocus();
}

// For a page shown while the controller still counts as locked: it is covered without a fade, so
// the entries are not visible in between.
void PasswordsView::restoreLockState()
{
    if (_controller->isLocked())
        lockImmediate();
}

bool PasswordsView::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate) {
        qInfo("PasswordsView::event: activate window");
        // The deadline is checked against the clock when the window comes back. If it passed
        // meanwhile, for example while the computer slept, the page locks now.
        restartLockWatcher();
        _windowActive = true;
    } else if (e->type() == QEvent::WindowDeactivate) {
        qInfo("PasswordsView::event: deactivate window");
        // lock() passes this flag to the overlay's fade, which thereby learns whether the user is
        // working in this window.
        _windowActive = false;
    }
    return IPasswordsView::event(e);
}

LockedOverlay *PasswordsView::lockedOverlay() const
{
    return _lockedOverlay;
}
