/*
 * Shows the configured sync folders as rows of tiles, with a details pane for the selected one,
 * and turns switches, buttons and the context menu into changes or requests. Settings flow from
 * the DAO through fillModel into the model rows, from there through the sorting proxy to the
 * table, and by selectRow into showDetails. Row numbers passed between the methods are proxy rows,
 * and the setting stored in a row is what the actions read back. The flags for a running sync, a
 * locked setting and a readable folder meet in applyControlStates, which enables or disables the
 * controls. A change in the DAOs leads to a complete reload.
 */
#include "FileSyncSettingsView.h"
#include "ui_FileSyncSettingsView.h"

#include "DarkModeHandler.h"
#include "FileSafeDao.h"
#include "FileUtil.h"
#include "IDravoApplication.h"
#include "ISafeConversionHost.h"
#include "MainFileSafeView.h"
#include "MessageBoxDialog.h"
#include "MultiSyncher.h"
#include "SafeConversionFlag.h"
#include "SettingsSyncSettingView.h"
#include "SpaceUtil.h"
#include "StringUtil.h"
#include "SyncSettingsDao.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTextDocument>
#include <QUrl>

namespace {
// Long paths in message boxes break after this many characters.
constexpr int messagePathPieceLength = 40;

// An outside text (a path, a name) for a Markdown message line: shown as typed, broken into pieces.
QString markdownPath(const QString &path)
{
    return StringUtil::escapeMarkdownInPieces(path, messagePathPieceLength);
}

// The SVG is drawn for the button's present size and pixel ratio, so the icon is a fixed picture:
// it has to be rendered again when the style changes, which on_styleUpdate does.
void renderIcon(QToolButton *button, const QString &path)
{
    button->setIcon(
        QIcon(FileUtil::svgToPixmap(path, QRect(QPoint(0, 0), button->size()), button->devicePixelRatioF())));
}
} // namespace

// The order of steps matters: createModel sets m_selectionModel, which the first connect and
// reloadSyncSettings use, and the switches are connected only after the first load. m_filesTab
// becomes null when the parent is some other widget, so each use of it is tested; the two DAOs may
// be null as well.
FileSyncSettingsView::FileSyncSettingsView(ISafeConversionHost *conversionHost, MultiSyncher *multiSyncher,
                                           SyncSettingsDao *syncSettingsDao, FileSafeDao *fileSafeDao,
                                           Factory<ISettingsSyncSettingView, const SyncSetting &> tileFactory,
                                           bool encryptionEnabled, QWidget *parent)
    : IFileSyncSettingsView(parent), m_ui(new Ui::FileSyncSettingsView), m_conversionHost(conversionHost),
      m_multiSyncher(multiSyncher), m_syncSettingsDao(syncSettingsDao), m_tileFactory(std::move(tileFactory)),
      m_filesTab(qobject_cast<MainFileSafeView *>(parent))
{
    m_ui->setupUi(this);
    createModel();
    connect(m_selectionModel, &QItemSelectionModel::selectionChanged, this, &FileSyncSettingsView::on_SelectionChanged);
    // Without a focus policy the view would not take the keyboard focus on a click or by Tab, and
    // keyPressEvent depends on that focus.
    setFocusPolicy(Qt::StrongFocus);
    // The slot is named in a string, which the compiler does not check against the class: a rename
    // of on_styleUpdate has to be repeated here.
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
    if (m_syncSettingsDao)
        connect(m_syncSettingsDao, &SyncSettingsDao::settingAdded, this, &FileSyncSettingsView::reloadSyncSettings);
    // This DAO is not kept in a member; it serves only as a source of reloads, because names and
    // types of safes appear in the rows and details.
    if (fileSafeDao)
        connect(fileSafeDao, &FileSafeDao::fileSafesChanged, this, &FileSyncSettingsView::reloadSyncSettings);
    reloadSyncSettings();
    createContextMenu();
    connect(m_ui->localFolderLabelWidget, &DirectoryPathView::toggled, this,
            &FileSyncSettingsView::on_localFolderWidgetToggled);
    connect(m_ui->remoteFolderLabelWidget, &DirectoryPathView::toggled, this,
            &FileSyncSettingsView::on_remoteFolderWidgetToggled);

    // Frame style 0 has neither shape nor shadow, so these lines draw nothing and act as plain
    // gaps in the layout.
    for (QFrame *gap : {m_ui->roleLine, m_ui->folderInSafeLine, m_ui->line1, m_ui->line2})
        gap->setFrameStyle(0);
    // Without a folder the pane would show captions beside empty values; hidden, it keeps its room so the
    // table does not change its width when the first folder comes or the last one goes.
    QSizePolicy detailsPolicy = m_ui->settingDetailsFrame->sizePolicy();
    detailsPolicy.setRetainSizeWhenHidden(true);
    m_ui->settingDetailsFrame->setSizePolicy(detailsPolicy);
    m_ui->conversionSlider->setToolTip(tr("Activation and deactivation of local encryption"));
    m_ui->autoSyncSlider->setToolTip(tr("Activation and deactivation of automatic synchronization"));
    // Only the controls are hidden: showDetails still sets the conversion switch to the stored
    // value, so it needs no separate path for this case.
    if (!encryptionEnabled) {
        m_ui->conversionFrame->hide();
        m_ui->conversionLabel->hide();
        m_ui->line1->hide();
    }

    connect(m_ui->tableView, &QTableView::clicked, this, &FileSyncSettingsView::on_clickSetting);
    connect(m_ui->tableView, &QTableView::doubleClicked, this, &FileSyncSettingsView::on_doubleClickSetting);
    connect(m_ui->tableView->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &FileSyncSettingsView::on_syncSettingsSortOrderChanged);
    if (m_syncSettingsDao)
        connect(m_syncSettingsDao, &SyncSettingsDao::remoteStateChanged, this,
                &FileSyncSettingsView::on_remoteStateChanged);
    // valueChanged also fires when code moves a slider, not only the user. Whoever merely shows a
    // stored value must therefore block the slider's signals first.
    connect(m_ui->conversionSlider, &QSlider::valueChanged, this, &FileSyncSettingsView::on_conversionChanged);
    connect(m_ui->autoSyncSlider, &QSlider::valueChanged, this, &FileSyncSettingsView::on_autoSyncChanged);
    m_ui->localFolderLabelWidget->collapse();
    m_ui->remoteFolderLabelWidget->collapse();
}

FileSyncSettingsView::~FileSyncSettingsView()
{
    // The Ui object is a plain struct without a QObject parent, so it has to be deleted by hand;
    // the widgets it points to are children of this view and go with it.
    delete m_ui;
}

void FileSyncSettingsView::createModel()
{
    m_model = new QStandardItemModel(0, 1, this);
    m_model->setHeaderData(0, Qt::Horizontal, tr("Synchronized Folders"), Qt::DisplayRole);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    // Sorting uses the separate key that fillModel stores in each item, since the items carry no
    // display text.
    m_proxy->setSortRole(SortKeyRole);
    m_proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_proxy->sort(0, Qt::AscendingOrder);
    QTableView *table = m_ui->tableView;
    table->setModel(m_proxy);
    // setModel gives the table a new selection model, so the pointer may only be fetched after it.
    // A later setModel call would leave m_selectionModel and the connections made on it behind.
    m_selectionModel = table->selectionModel();
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->horizontalHeader()->show();
    table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's current indicator, which is why the indicator
    // is set to ascending on column 0 just before.
    table->setSortingEnabled(true);
    // With one column and single selection, a selected row is exactly one selected index;
    // selectedRow and the selection slots count on a size of 1.
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->resizeColumnsToContents();
}

// Called once, from the constructor: besides the menu it also connects the tool buttons, so a
// second call would make each click run its slot twice.
void FileSyncSettingsView::createContextMenu()
{
#if defined(Q_OS_WIN)
    // The template keeps its %1 and is filled with the folder name each time the menu opens over a
    // row; the text without a name serves as the action's first label and as the button's tooltip.
    m_showMenuTemplate = tr("Show '%1' in Explorer");
    const QString showText = tr("Show in Explorer");
#elif defined(Q_OS_MACOS)
    m_showMenuTemplate = tr("Show '%1' in Finder");
    const QString showText = tr("Show in Finder");
#else
    m_showMenuTemplate = tr("Show '%1' in File Manager");
    const QString showText = tr("Show in File Manager");
#endif
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("syncSettingsMenu"));
    m_syncAction = m_menu->addAction(tr("Sync"));
    m_syncAction->setObjectName(QStringLiteral("syncAction"));
    m_cancelSyncAction = m_menu->addAction(tr("Cancel Sync"));
    m_cancelSyncAction->setObjectName(QStringLiteral("cancelSyncAction"));
    m_menu->addSeparator();
    m_showAction = m_menu->addAction(showText);
    m_showAction->setObjectName(QStringLiteral("showInFileManagerAction"));
    m_menu->addSeparator();
    m_addAction = m_menu->addAction(tr("Add sync folder"));
    m_addAction->setObjectName(QStringLiteral("addSettingAction"));
    m_removeAction = m_menu->addAction(tr("Remove sync folder"));
    m_removeAction->setObjectName(QStringLiteral("removeSettingAction"));

    // Inside the files tab the request goes through that tab's own sync handler; in another parent
    // this view emits syncOneRequested itself.
    connect(m_syncAction, &QAction::triggered, this, [this]() {
        if (m_filesTab)
            m_filesTab->on_syncOneButtonClicked();
        else
            on_syncSettingNowButtonClicked();
    });
    // Stopping takes the same two routes as starting: the files tab if there is one, otherwise the
    // syncher directly, and nothing at all if both are null.
    connect(m_cancelSyncAction, &QAction::triggered, this, [this]() {
        if (m_filesTab) {
            m_filesTab->requestStop();
            return;
        }
        if (m_multiSyncher)
            m_multiSyncher->stopSync();
    });
    connect(m_showAction, &QAction::triggered, this, &FileSyncSettingsView::on_openFolderInFileManager);
    connect(m_addAction, &QAction::triggered, this, &FileSyncSettingsView::on_addSettingButtonClicked);
    connect(m_removeAction, &QAction::triggered, this, &FileSyncSettingsView::on_deleteSettingButtonClicked);

    connect(m_ui->addSettingButton, &QToolButton::clicked, this, &FileSyncSettingsView::on_addSettingButtonClicked);
    connect(m_ui->deleteSettingButton, &QToolButton::clicked, this,
            &FileSyncSettingsView::on_deleteSettingButtonClicked);
    connect(m_ui->showLocalFolderButton, &QToolButton::clicked, this,
            &FileSyncSettingsView::on_showLocalFolderButtonClicked);
    connect(m_ui->conversionInfoButton, &QToolButton::clicked, this,
            &FileSyncSettingsView::on_conversionInfoButtonClicked);
    connect(m_ui->autoSyncInfoButton, &QToolButton::clicked, this, &FileSyncSettingsView::on_autoSyncInfoButtonClicked);
    m_ui->showLocalFolderButton->setToolTip(showText);
}

// ---- Reload and selection ----

void FileSyncSettingsView::reloadSyncSettings()
{
    qInfo("FileSyncSettingsView::reloadSyncSettings");
    // While a conversion runs, the rows must stay: removing them would also remove the tile that
    // shows its progress. on_conversionChanged reloads at its end and so catches up on what is
    // skipped here.
    if (m_converting)
        return;
    // Both switches stay silent for the whole reload. The blockers inside showDetails can nest in
    // these, since each one restores the blocking state it found.
    const QSignalBlocker autoSyncBlocker(m_ui->autoSyncSlider);
    const QSignalBlocker conversionBlocker(m_ui->conversionSlider);
    // Without a DAO the view behaves as with an empty list.
    fillModel(m_syncSettingsDao ? m_syncSettingsDao->getSettings() : QList<SyncSetting>());
    createTiles();
    QTableView *table = m_ui->tableView;
    table->resizeColumnsToContents();
    // Row heights are worked out after createTiles so that the tiles are there to be measured.
    table->resizeRowsToContents();
    // A resize mode for a single section needs that section to exist, hence the column test.
    if (m_proxy->columnCount() > 0)
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    const int rows = m_proxy->rowCount();
    qInfo("FileSyncSettingsView::reloadSyncSettings: rows: %d", rows);
    if (rows > 0) {
        emit syncSettingIsNotEmpty();
        // fillModel has normally selected a row already. Selecting it once more fills the details
        // after the tiles exist, and row 0 steps in if there is no selection.
        const int row = selectedRow();
        selectRow(row == -1 ? 0 : row);
    } else {
        clearDetails();
    }
    // Connected only once, after the first fill; testing the stored connection keeps later reloads
    // from adding a second one, which would run the slot twice for each change.
    if (!m_tableSelectionConnection)
        m_tableSelectionConnection = connect(m_selectionModel, &QItemSelectionModel::selectionChanged, this,
                                             &FileSyncSettingsView::on_tableViewSelectionChanged);
}

void FileSyncSettingsView::fillModel(const QList<SyncSetting> &settings)
{
    // The id is remembered instead of the row, because a reload can move a setting: if setting 7
    // stood in row 2 and a new folder sorts before it, it is found again in row 3. It must be read
    // before the rows are removed.
    int selectedId = -1;
    const QModelIndexList selected = m_selectionModel->selectedRows();
    if (selected.size() == 1)
        selectedId = getSyncSettingFromCell(selected.first()).id();

    m_model->removeRows(0, m_model->rowCount());
    m_model->setRowCount(static_cast<int>(settings.size()));
    // The row here is a row of the source model. The proxy sorts as the items arrive, so the same
    // setting may be shown in a different table row.
    for (int row = 0; row < settings.size(); ++row) {
        const SyncSetting &setting = settings.at(row);
        auto *item = new QStandardItem();
        // Safe name and remote folder form one key, which keeps folders of equally named safes
        // together: "Work" with "/" gives "Work /", which comes before "Work /Plans".
        item->setData(setting.displaySafeName() + QLatin1Char(' ') + setting.remoteDir(), SortKeyRole);
        // The row holds its own copy of the setting. Code that changes a setting without a reload
        // must write the copy back, as on_autoSyncChanged does.
        item->setData(QVariant::fromValue(setting), SyncSettingRole);
        // Leaving out the editable flag keeps a double click from opening a text editor in the
        // cell; on_doubleClickSetting opens the folder instead.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        m_model->setItem(row, 0, item);
    }

    // A remembered setting that has been removed meanwhile is covered too, because selectSetting
    // falls back to the first row.
    if (selectedId != -1)
        selectSetting(selectedId);
    else if (!settings.isEmpty())
        selectRow(0);
    else if (selectedRow() != -1)
        selectRow(selectedRow());
    if (!settings.isEmpty())
        emit syncSettingIsNotEmpty();
    else
        emit syncSettingIsEmpty();
}

// Goes through the proxy rows, so that each tile is built from the setting shown in its own row.
// Settings with a problem are counted even if no factory is set and no tile appears.
void FileSyncSettingsView::createTiles()
{
    int problems = 0;
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        const SyncSetting setting = getSyncSettingFromRow(row);
        ISettingsSyncSettingView *tile = m_tileFactory.isSet() ? m_tileFactory(setting, this) : nullptr;
        if (setting.hasProblem())
            ++problems;
        if (tile)
            m_ui->tableView->setIndexWidget(m_proxy->index(row, 0), tile);
    }
    // Sent for a count of 0 as well, so that a listener can take back an earlier warning.
    emit warningCountChanged(problems);
}

// Returns null for a row out of range, for a row without a tile and for a tile of another class,
// so callers must test the result.
SettingsSyncSettingView *FileSyncSettingsView::tileOfRow(int row) const
{
    if (row < 0 || row >= m_proxy->rowCount())
        return nullptr;
    return qobject_cast<SettingsSyncSettingView *>(m_ui->tableView->indexWidget(m_proxy->index(row, 0)));
}

// Searches the proxy rows one by one for the id. If it is not there, the first row is selected; in
// an empty table that does nothing, because selectRow ignores an invalid index.
void FileSyncSettingsView::selectSetting(int id)
{
    if (!m_ui->tableView->model()) {
        qInfo("FileSyncSettingsView::selectSetting: model not yet initialized (setting id: %d)", id);
        return;
    }
    const int rows = m_proxy->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (getSyncSettingFromRow(row).id() == id) {
            qInfo("FileSyncSettingsView::selectSetting: select row: %d setting: %d)", row, id);
            selectRow(row);
            return;
        }
    }
    qInfo("FileSyncSettingsView::selectSetting: setting not found (id: %d) in %d rows", id, rows);
    selectRow(0);
}

// Brings the current index, the selection and the details to the same row. The three belong
// together: getCurrentSyncSetting reads the current index, while selectedRow reads the selection.
void FileSyncSettingsView::selectRow(int row)
{
    const QModelIndex index = m_proxy->index(row, 0);
    if (!index.isValid())
        return;
    m_ui->tableView->setCurrentIndex(index);
    // Changing the selection calls on_tableViewSelectionChanged, which comes back here with the
    // same row. That inner call finds nothing left to change and sends no further signal, so the
    // recursion ends.
    m_selectionModel->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const SyncSetting setting = getSyncSettingFromRow(row);
    // The folder is tested on disk at each selection; a missing folder counts as not readable.
    showDetails(setting, QDir(setting.localDir()).isReadable());
}

// Gives the proxy row, or -1 if nothing or more than one index is selected.
int FileSyncSettingsView::selectedRow() const
{
    const QModelIndexList selected = m_selectionModel->selectedIndexes();
    if (selected.size() != 1)
        return -1;
    const int row = selected.first().row();
    qInfo("FileSyncSettingsView::selectedRow: selected row: %d", row);
    return row;
}

void FileSyncSettingsView::on_tableViewSelectionChanged(const QItemSelection &, const QItemSelection &)
{
    const QModelIndexList selected = m_selectionModel->selectedIndexes();
    // An emptied selection is left alone here, as on_SelectionChanged restores it.
    if (selected.size() == 1)
        selectRow(selected.first().row());
}

void FileSyncSettingsView::on_SelectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // Keeps a row selected: Ctrl+click on the selected row, say row 3, would clear the selection
    // and leave the details without a row, so row 3 is selected again. The signal this causes has
    // a non-empty selection and does not enter this branch.
    if (selected.isEmpty() && !deselected.isEmpty()) {
        const int row = deselected.indexes().first().row();
        qDebug() << "FileSyncSettingsView::on_SelectionChanged: selection is empty: set the deselected as selected - "
                    "row deselected to re-select:"
                 << row;
        selectRow(row);
    }
}

void FileSyncSettingsView::on_clickSetting(const QModelIndex &index)
{
    if (!index.isValid()) {
        qWarning() << "FileSyncSettingsView::on_clickSetting: index not valid - row:" << index.row();
        return;
    }
    const QModelIndexList selected = m_selectionModel->selectedIndexes();
    if (selected.size() == 1) {
        // A click on the row already selected changes no selection and triggers no selection slot.
        // This call still refreshes the details, including the test whether the folder can be
        // read.
        selectRow(selected.first().row());
        qInfo() << "FileSyncSettingsView::on_clickSetting: selected row:" << selected.first().row();
    } else {
        qWarning("FileSyncSettingsView::on_clickSetting: more than 1 selected");
    }
}

void FileSyncSettingsView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key != Qt::Key_Up && key != Qt::Key_Down) || m_proxy->rowCount() < 2)
        return;
    const int row = selectedRow();
    const int target = key == Qt::Key_Up ? row - 1 : row + 1;
    // The steps stop at both ends: with three rows, Down on row 2 gives 3, which is out of range
    // and ignored. Without a selection row is -1 and Down would give 0, so that case is excluded
    // by its own test.
    if (row != -1 && target >= 0 && target < m_proxy->rowCount())
        selectRow(target);
}

void FileSyncSettingsView::showEvent(QShowEvent *event)
{
    IFileSyncSettingsView::showEvent(event);
    // Takes the focus on showing, so that the arrow keys reach keyPressEvent without a click
    // first.
    setFocus(Qt::OtherFocusReason);
}

// Follows the current index, not the selection, and returns a default setting if there is none;
// handlers that change something test isNew() before they go on.
SyncSetting FileSyncSettingsView::getCurrentSyncSetting()
{
    const QModelIndex current = m_ui->tableView->currentIndex();
    if (!current.isValid())
        return SyncSetting();
    return getSyncSettingFromRow(current.row());
}

// Only the row of the index is used, and it is read as a proxy row. An index of m_model would
// yield the wrong setting as soon as the sort order differs from the order of insertion.
SyncSetting FileSyncSettingsView::getSyncSettingFromCell(const QModelIndex &cellIndex)
{
    return getSyncSettingFromRow(cellIndex.row());
}

SyncSetting FileSyncSettingsView::getSyncSettingFromRow(int rowIndex)
{
    const QModelIndex index = m_proxy->index(rowIndex, 0);
    if (!index.isValid())
        return SyncSetting();
    // The caller gets a copy; changes to it do not reach the row.
    return index.data(SyncSettingRole).value<SyncSetting>();
}

bool FileSyncSettingsView::isSyncSettingEmpty()
{
    return getCurrentSyncSetting().isNew();
}

void FileSyncSettingsView::on_syncSettingsSortOrderChanged(int, Qt::SortOrder) {}

void FileSyncSettingsView::on_remoteStateChanged(int, SyncSetting::RemoteState)
{
    // The affected id is not used: the tile, the warning count and perhaps the details depend on
    // the remote state, and a complete reload brings them all up to date.
    reloadSyncSettings();
}

// ---- Details ----

void FileSyncSettingsView::showDetails(const SyncSetting &setting, bool localDirReadable)
{
    // Kept in a member because applyControlStates and on_styleUpdate need the result later without
    // asking the disk again.
    m_localDirReadable = localDirReadable;
    const bool hasRows = m_proxy->rowCount() > 0;
    m_ui->settingDetailsFrame->setVisible(hasRows);
    // Has to be set before applyControlStates runs further down, which disables sync and both
    // switches for a locked setting.
    m_lockedSetting = setting.isLocked() && hasRows;
    if (m_filesTab)
        m_filesTab->setSyncButtonText(m_lockedSetting ? tr("Locked") : tr("Sync"));

    m_ui->localFolderLabelWidget->setPath(QDir::toNativeSeparators(setting.localDir()));
    const QString safeName = setting.displaySafeName();
    // The name is cut to the label's present width; the tooltip carries it in full.
    m_ui->detailSyncSpaceName->setText(
        StringUtil::elideRight(safeName, m_ui->detailSyncSpaceName->font(), m_ui->detailSyncSpaceName->width()));
    // A tooltip that looks like HTML is rendered as such. The conversion escapes the name, so a
    // safe called "<b>A</b>" appears with its angle brackets.
    const QString safeToolTip = Qt::convertFromPlainText(safeName);
    m_ui->detailSyncSpaceName->setToolTip(safeToolTip);
    m_ui->detailSyncSpaceIcon->setToolTip(safeToolTip);

    m_remoteProblem = setting.remoteState() != 0;
    // The key is remembered, not just the picture, so that on_styleUpdate can draw the icon again.
    // A problem with the remote side replaces the icon of the safe type.
    m_spaceIconKey = m_remoteProblem ? QStringLiteral("warning") : setting.safeType();
    m_ui->detailSyncSpaceIcon->setPixmap(
        SpaceUtil::spaceIcon(m_spaceIconKey, QRect(QPoint(0, 0), m_ui->detailSyncSpaceIcon->size())));

    m_ui->remoteFolderLabelWidget->setPath(setting.remoteDir());
    // For a setting on the whole safe the remote folder is "/", and the caption, value and gap for
    // a folder within the safe would say nothing.
    const bool atRoot = setting.remoteDir() == QLatin1String("/");
    m_ui->remoteFolderLabelWidget->setVisible(!atRoot);
    m_ui->folderInSafeLabel->setVisible(!atRoot);
    m_ui->folderInSafeLine->setVisible(!atRoot);

    const bool teamSafe = setting.safeType() == QLatin1String("TEAMSAFE");
    m_ui->roleLabel->setVisible(teamSafe);
    m_ui->roleLine->setVisible(teamSafe);
    m_ui->roleValue->setVisible(teamSafe);
    if (teamSafe)
        m_ui->roleValue->setText(setting.roleTypeText());

    {
        // The stored values: moving the switches here asks for no change.
        const QSignalBlocker autoSyncBlocker(m_ui->autoSyncSlider);
        const QSignalBlocker conversionBlocker(m_ui->conversionSlider);
        // Mode 0 is the automatic one and sets the switch to 1, any other mode sets it to 0.
        // on_autoSyncChanged holds the reverse mapping, and both have to be changed together.
        m_ui->autoSyncSlider->setValue(setting.mode() == 0 ? 1 : 0);
        m_ui->conversionSlider->setValue(setting.isEncrypted() ? 1 : 0);
    }
    applyControlStates();
    m_ui->localFolderLabelWidget->collapse();
    m_ui->remoteFolderLabelWidget->collapse();
    // Comes last because the error colours depend on m_remoteProblem and m_localDirReadable as set
    // above.
    on_styleUpdate();
}

// The one place that derives the enabled state from the flags, so whoever changes a flag calls it
// afterwards.
void FileSyncSettingsView::applyControlStates()
{
    const bool hasRows = m_proxy->rowCount() > 0;
    const bool usable = hasRows && !m_syncRunning && m_localDirReadable && !m_lockedSetting;
    setFilesTabSyncButtonEnabled(usable);
    m_ui->autoSyncSlider->setEnabled(usable);
    m_ui->conversionSlider->setEnabled(usable);
    m_ui->addSettingButton->setEnabled(!m_syncRunning);
    // Removing needs neither a readable folder nor an unlocked setting: an entry whose local
    // folder has vanished can still be taken off the list, though not while a sync runs.
    m_ui->deleteSettingButton->setEnabled(hasRows && !m_syncRunning && selectedRow() != -1);
}

// The counterpart of showDetails for an empty table. It also resets the flags, so that nothing of
// the last shown setting affects the controls, and does so before applyControlStates reads them.
void FileSyncSettingsView::clearDetails()
{
    m_ui->localFolderLabelWidget->clearPath();
    m_ui->remoteFolderLabelWidget->clearPath();
    m_ui->localFolderLabelWidget->collapse();
    m_ui->remoteFolderLabelWidget->collapse();
    m_ui->detailSyncSpaceName->clear();
    m_ui->detailSyncSpaceName->setToolTip(QString());
    m_ui->detailSyncSpaceIcon->clear();
    // An empty key keeps on_styleUpdate from drawing the icon of a removed setting again.
    m_spaceIconKey.clear();
    m_remoteProblem = false;
    m_lockedSetting = false;
    m_localDirReadable = false;
    m_ui->remoteFolderLabelWidget->hide();
    m_ui->folderInSafeLabel->hide();
    m_ui->folderInSafeLine->hide();
    m_ui->roleLabel->hide();
    m_ui->roleLine->hide();
    m_ui->roleValue->clear();
    m_ui->roleValue->hide();
    m_ui->settingDetailsFrame->hide();
    if (m_filesTab)
        m_filesTab->setSyncButtonText(tr("Sync"));
    applyControlStates();
    // On a reload fillModel has already sent this signal for the same empty list, so listeners
    // must cope with getting it twice.
    emit syncSettingIsEmpty();
}

void FileSyncSettingsView::setFilesTabSyncButtonEnabled(bool enabled)
{
    if (m_filesTab)
        m_filesTab->setSyncButtonEnabled(enabled);
}

void FileSyncSettingsView::on_localFolderWidgetToggled()
{
    // When one path view is toggled the other is folded, so the two are not left unfolded side by
    // side.
    m_ui->remoteFolderLabelWidget->collapse();
}

void FileSyncSettingsView::on_remoteFolderWidgetToggled()
{
    m_ui->localFolderLabelWidget->collapse();
}

QString FileSyncSettingsView::errorStyle() const
{
    QString colour = DarkModeHandler::color(QStringLiteral("STATUS_ERROR"));
    // A theme without this colour still gets a valid style sheet: the result is then "QLabel {
    // color: red}".
    if (colour.isEmpty())
        colour = QStringLiteral("red");
    return QStringLiteral("QLabel { color: ") + colour + QStringLiteral("}");
}

// Runs on a change of style and at the end of showDetails. The icons are finished pixmaps and do
// not follow a new style by themselves.
void FileSyncSettingsView::on_styleUpdate()
{
    renderIcon(m_ui->conversionInfoButton, QStringLiteral(":/res/tabs/da5010.info.svg"));
    renderIcon(m_ui->autoSyncInfoButton, QStringLiteral(":/res/tabs/da5010.info.svg"));
    renderIcon(m_ui->showLocalFolderButton, QStringLiteral(":/res/filesyncsettingview/da5025.open_in_new.svg"));
    if (!m_spaceIconKey.isEmpty())
        m_ui->detailSyncSpaceIcon->setPixmap(
            SpaceUtil::spaceIcon(m_spaceIconKey, QRect(QPoint(0, 0), m_ui->detailSyncSpaceIcon->size())));
    const QString error = errorStyle();
    m_ui->detailSyncSpaceName->setStyleSheet(m_remoteProblem ? error : QString());
    // With no rows the folder counts as readable, since clearDetails sets m_localDirReadable to
    // false and an empty pane should not be marked as an error.
    const bool readable = m_proxy->rowCount() == 0 || m_localDirReadable;
    m_ui->localFolderLabelWidget->setStyleSheet(readable ? QString() : error);
}

// ---- Running sync ----

void FileSyncSettingsView::on_syncStarted()
{
    // The flag holds until one of the three slots below clears it: finished, cancelled and not
    // started each end the lock on the controls.
    m_syncRunning = true;
    applyControlStates();
}

void FileSyncSettingsView::syncFinished(int, int, QList<SyncAction>)
{
    m_syncRunning = false;
    applyControlStates();
}

void FileSyncSettingsView::syncCanceled()
{
    m_syncRunning = false;
    applyControlStates();
}

void FileSyncSettingsView::syncCouldNotStart()
{
    // Needed as well, because on_syncSettingNowButtonClicked switches the button off before a sync
    // has begun; applyControlStates gives it back.
    m_syncRunning = false;
    applyControlStates();
}

// ---- Actions ----

void FileSyncSettingsView::on_tableView_customContextMenuRequested(const QPoint &pos)
{
    // No connect call names this slot: setupUi connects it through its name, built from the object
    // name tableView and the signal. It also needs the custom context menu policy set in
    // createModel.
    const QModelIndex index = m_ui->tableView->indexAt(pos);
    if (index.isValid()) {
        // The menu actions work on the current setting, so the row under the mouse has to become
        // the current one before the menu opens.
        m_ui->tableView->setCurrentIndex(index);
        const SyncSetting setting = getCurrentSyncSetting();
        const QString localDir = setting.localDir();
        if (!localDir.isEmpty()) {
            // A menu text takes "&" as a shortcut mark.
            QString name = QDir(localDir).dirName();
            // A folder "R&D" becomes "R&&D" here and is shown as "R&D"; a single "&" would vanish
            // and underline the D.
            name.replace(QLatin1Char('&'), QStringLiteral("&&"));
            m_showAction->setText(m_showMenuTemplate.arg(name));
            m_showAction->setVisible(true);
        } else {
            m_showAction->setVisible(false);
        }
        m_removeAction->setVisible(true);
        m_removeAction->setEnabled(!m_syncRunning);
        m_syncAction->setVisible(!m_syncRunning);
        m_syncAction->setEnabled(!m_syncRunning);
    } else {
        // A click on the free area belongs to no folder, so only adding and, during a sync,
        // cancelling remain.
        m_showAction->setVisible(false);
        m_removeAction->setVisible(false);
        m_syncAction->setVisible(false);
        m_syncAction->setEnabled(false);
    }
    m_cancelSyncAction->setVisible(m_syncRunning);
    m_cancelSyncAction->setEnabled(m_syncRunning);
    m_addAction->setEnabled(!m_syncRunning);
    // exec returns only when the menu is closed, so the texts and states above must be complete by
    // now.
    m_menu->exec(QCursor::pos());
}

void FileSyncSettingsView::on_addSettingButtonClicked()
{
    qInfo("FileSyncSettingsView::on_addSettingButtonClicked");
    if (IDravoApplication *application = IDravoApplication::instance())
        application->showAddSettingView(this);
}

void FileSyncSettingsView::on_syncSettingNowButtonClicked()
{
    // Switched off at once, before the sync reports its start, so that a second click does not
    // send a second request.
    setFilesTabSyncButtonEnabled(false);
    if (IDravoApplication *application = IDravoApplication::instance())
        application->setStatusMessage(tr("Synchronization started."));
    emit syncOneRequested(getCurrentSyncSetting().id());
}

void FileSyncSettingsView::openLocalFolder(const SyncSetting &setting)
{
    if (setting.localDir().isEmpty())
        return;
    // fromLocalFile encodes the path: a "#" in a folder name would otherwise be read as the start
    // of a URL fragment.
    QDesktopServices::openUrl(QUrl::fromLocalFile(setting.localDir()));
}

void FileSyncSettingsView::on_openFolderInFileManager()
{
    openLocalFolder(getCurrentSyncSetting());
}

void FileSyncSettingsView::on_showLocalFolderButtonClicked()
{
    openLocalFolder(getCurrentSyncSetting());
}

void FileSyncSettingsView::on_doubleClickSetting(const QModelIndex &index)
{
    // Takes the double-clicked index itself and so does not depend on the current row.
    if (index.isValid())
        openLocalFolder(getSyncSettingFromCell(index));
}

void FileSyncSettingsView::on_deleteSettingButtonClicked()
{
    const SyncSetting setting = getCurrentSyncSetting();
    if (!setting.isNew()) {
        qInfo("FileSyncSettingsView::on_deleteSettingButtonClicked: ssId: %d", setting.id());
        const QString path = markdownPath(setting.localDir());
        // The two texts differ because the consequences do: an encrypted folder is deleted from
        // the computer, an unencrypted one keeps its content. Two blanks before a line feed make a
        // line break in Markdown.
        const QString text =
            setting.isEncrypted()
                ? tr("Do you want to remove:  \n%1  \nfrom the list of synchronized folders?<br />The encrypted "
                     "folder will be deleted from your computer.<br />If you want to keep a copy, please click "
                     "\"Cancel\" and copy<br />it to a different folder first.  \nDo you want to continue?")
                      .arg(path)
                : tr("Do you want to remove:  \n%1  \nfrom the list of synchronized folders?<br />The content of "
                     "the folder will not be deleted.<br/>The folder will simply be removed from synchronization.")
                      .arg(path);
        QPointer<MessageBoxDialog> box = MessageBoxDialog::createInformation(
            this, tr("Remove synchronized folder"), QString(), {text},
            MessageBoxDialog::StandardButton::Continue | MessageBoxDialog::StandardButton::Cancel, false);
        if (box) {
            box->setObjectName(QStringLiteral("removeSettingBox"));
            box->setDeleteOnClose(true);
            // The setting is captured by value, so the answer applies to the folder named in the
            // box even if a reload has changed the current row by then. With this view as context,
            // the connection ends when the view is destroyed.
            connect(box, &MessageBoxDialog::accepted, this, [this, setting]() { deleteSyncSettingAccepted(setting); });
            box->showModal();
        }
    }
    m_ui->deleteSettingButton->setEnabled(selectedRow() != -1 && !m_syncRunning);
}

void FileSyncSettingsView::deleteSyncSettingAccepted(SyncSetting syncSetting)
{
    qInfo("FileSyncSettingsView::deleteSyncSettingAccepted: ssId: %d", syncSetting.id());
    // A missing DAO counts as a failed removal and leads to the same warning.
    const bool removed = m_syncSettingsDao && m_syncSettingsDao->remove(syncSetting, true);
    if (!removed) {
        QPointer<MessageBoxDialog> box =
            MessageBoxDialog::createWarning(this, tr("Unable to remove sync folder"), QString(),
                                            {tr("The folder  \n%1  \ncouldn't be removed!<br /><br />Please try again")
                                                 .arg(markdownPath(syncSetting.localDir()))},
                                            MessageBoxDialog::StandardButton::Ok, false);
        if (box) {
            box->setObjectName(QStringLiteral("removeSettingFailedBox"));
            box->setDeleteOnClose(true);
            connect(box, &MessageBoxDialog::accepted, this, &FileSyncSettingsView::reloadSyncSettings);
            box->showModal();
        }
    }
    // Done after success and failure alike, so the table shows what is really stored.
    reloadSyncSettings();
}

void FileSyncSettingsView::on_autoSyncChanged(int value)
{
    // Switch position 1 means automatic, which is stored as mode 0; position 0 is stored as mode
    // 1.
    const int mode = value == 1 ? 0 : 1;
    const QModelIndex current = m_ui->tableView->currentIndex();
    SyncSetting setting = getCurrentSyncSetting();
    if (setting.isNew())
        return;
    qInfo() << "FileSyncSettingsView::on_autoSyncChanged for ssId:" << setting.id() << "value:" << value;
    // The stored mode is already the wanted one, so there is nothing to write.
    if (setting.mode() == mode)
        return;
    // The DAO is written first; the row and the tile change only after it has succeeded, so they
    // do not show a mode that was not stored.
    if (!m_syncSettingsDao || !m_syncSettingsDao->updateMode(setting.id(), mode)) {
        // The stored mode stands: the switch, the row and the tile keep showing it.
        qWarning("FileSyncSettingsView::on_autoSyncChanged: the mode could not be stored, ssId: %d", setting.id());
        {
            // Putting the switch back is not a new request, so it must not call this slot again.
            const QSignalBlocker blocker(m_ui->autoSyncSlider);
            m_ui->autoSyncSlider->setValue(setting.mode() == 0 ? 1 : 0);
        }
        QPointer<MessageBoxDialog> box =
            MessageBoxDialog::createWarning(this, tr("Unable to change automatic synchronization"), QString(),
                                            {tr("The change couldn't be saved!<br /><br />Please try again")},
                                            MessageBoxDialog::StandardButton::Ok, false);
        if (box) {
            box->setObjectName(QStringLiteral("autoSyncFailedBox"));
            box->setDeleteOnClose(true);
            box->showModal();
        }
        return;
    }
    setting.setMode(mode);
    // The current index belongs to the proxy and has to be translated, as m_model counts rows in
    // its own order: table row 0 may be source row 2. Without this write getCurrentSyncSetting
    // would go on returning the old mode.
    m_model->setData(m_proxy->mapToSource(current), QVariant::fromValue(setting), SyncSettingRole);
    if (SettingsSyncSettingView *tile = tileOfRow(selectedRow()))
        tile->setAutoSync(value == 1);
}

void FileSyncSettingsView::on_conversionChanged(int value)
{
    // The process-wide conversion flag is cleared on every way out of the switch handler.
    const SafeConversionScope conversionScope;
    SyncSetting setting = getCurrentSyncSetting();
    if (setting.isNew() || !m_conversionHost)
        return;
    const QStringList apps = m_conversionHost->getAppsWithOpenFiles(setting);
    // Either way the folder is moved or copied away under the programs: what they write meanwhile would be lost.
    if (!apps.isEmpty() && (value == 1) != setting.isEncrypted()) {
        QStringList names;
        // The names stand between asterisks in a Markdown line, so an asterisk or underscore of
        // their own would disturb the formatting.
        for (const QString &app : apps)
            names << StringUtil::escapeMarkdown(app);
        const bool switchingOn = value == 1;
        const QString line =
            switchingOn ? tr("Please close:<br /><br />*%1*<br /><br />first and then activate local encryption.")
                        : tr("Please close:<br /><br />*%1*<br /><br />first and then deactivate local encryption.");
        auto *box = new MessageBoxDialog(
            MessageBoxDialog::Type::Warning,
            switchingOn ? tr("Activation of local encryption") : tr("Deactivation of local encryption"),
            tr("The change could not be applied"), {line.arg(names.join(QStringLiteral("<br />")))},
            MessageBoxDialog::StandardButton::Ok, this);
        box->setObjectName(switchingOn ? QStringLiteral("activationRefusedBox")
                                       : QStringLiteral("deactivationRefusedBox"));
        box->setDeleteOnClose(true);
        // The switch has already moved when this slot runs. Accepting the box puts it back to the
        // stored state.
        connect(box, &MessageBoxDialog::accepted, this,
                [this, value]() { deactivationLocalEncryptionWarningAccepted(value); });
        box->showModal();
        return;
    }
    const bool wantEncrypted = value == 1;
    if (wantEncrypted == setting.isEncrypted())
        return;
    SettingsSyncSettingView *tile = tileOfRow(selectedRow());
    if (!tile)
        return;
    qInfo() << "FileSyncSettingsView::on_conversionChanged: conversion pending for ssId:" << setting.id();
    setting.setLastSync(tile->lastSync());
    // The tile can be deleted while convertSafe runs, and so can this view; the guarded pointers
    // tell afterwards whether they still exist.
    QPointer<SettingsSyncSettingView> guardedTile(tile);
    guardedTile->setConversionRunning(true);
    // Set before the conversion starts, because changes reported while it runs would otherwise
    // reload the table and remove the tile.
    m_converting = true;
    QPointer<FileSyncSettingsView> self(this);
    // The setting passed on still carries the encryption state from before the switch; only its
    // last sync was taken over from the tile.
    const int result = m_conversionHost->convertSafe(QPointer<QObject>(this), setting);
    // After the view is gone no member may be touched, so this test has to come before
    // m_converting is reset.
    if (result == 2 || !self)
        return;
    m_converting = false;
    if (guardedTile)
        guardedTile->setConversionRunning(false);
    // Reads the stored state again, so the switch ends where the DAO says, whatever the result of
    // the conversion was.
    reloadSyncSettings();
}

void FileSyncSettingsView::deactivationLocalEncryptionWarningAccepted(int value)
{
    const QSignalBlocker blocker(m_ui->conversionSlider);
    // Reverses the refused position: 1 goes back to 0, and 0 goes back to 1. The signals are
    // blocked so that this does not run on_conversionChanged once more.
    m_ui->conversionSlider->setValue(value != 1 ? 1 : 0);
}

void FileSyncSettingsView::on_conversionInfoButtonClicked()
{
    // The link colour is looked up each time the box opens and so fits the theme in use. arg
    // replaces only the %1 and leaves the ${URL_HELP} mark in the text.
    const QStringList lines = {
        tr("- Close all documents stored in the safe."),
        tr("- The duration of local encryption activation or deactivation<br />depends on the number and size of "
           "the files.<br />This can take some time."),
        tr("- Local encryption must be activated or deactivated separately<br />for each individual safe."),
        tr("- For more information, please see our <a href=\"${URL_HELP}\"><span style=\" text-decoration: "
           "underline; color:%1;\">FAQs</span></a>.")
            .arg(DarkModeHandler::color(QStringLiteral("HYPERLINK")))};
    QPointer<MessageBoxDialog> box =
        MessageBoxDialog::createInformation(this, QString(), tr("Activation and deactivation of local encryption"),
                                            lines, MessageBoxDialog::StandardButton::Ok, false);
    if (box) {
        box->setObjectName(QStringLiteral("conversionInfoBox"));
        box->setDeleteOnClose(true);
        box->showModal();
    }
}

void FileSyncSettingsView::on_autoSyncInfoButtonClicked()
{
    // The whole paragraph is a single tr() key, markup included: changing even one <br/> here
    // separates it from its existing translations.
    const QStringList lines = {
        tr("If automatic synchronization is activated,&nbsp;the files in the respective safe<br/>will be "
           "synchronized at regular intervals between your computer and<br/>the ${APP_NAME}.&nbsp;You can set the "
           "interval<br/>for this in the settings of the desktop app.")};
    QPointer<MessageBoxDialog> box = MessageBoxDialog::createInformation(
        this, QString(), tr("Activation and deactivation of automatic synchronization"), lines,
        MessageBoxDialog::StandardButton::Ok, false);
    if (box) {
        box->setObjectName(QStringLiteral("autoSyncInfoBox"));
        box->setDeleteOnClose(true);
        box->showModal();
    }
}
