/*
 * Shows the user's file safes in a table, one row per safe, and turns the ticked rows into stored
 * synchronisation settings. setFileSafes writes the data of each safe into table items and lays
 * the row widgets over them; the other methods read both back from the table, so it holds the
 * working state. Signals keep the row boxes, the encryption boxes and Select All in step, with
 * m_updating breaking the circle between rows and Select All. A new default folder rebuilds the
 * row widgets, carrying over ticks but generating new folders. createSyncSettings is the last
 * step: it checks, creates and stores row by row.
 */
#include "AdvancedStorageLocationView.h"

#include "ClickableLabel.h"
#include "ClientConfig.h"
#include "DialogHelper.h"
#include "DirUtil.h"
#include "DravoSession.h"
#include "FolderButton.h"
#include "IDravoApplication.h"
#include "LocalFolderView.h"
#include "MessageBoxDialog.h"
#include "ServerEntry.h"
#include "SpaceUtil.h"
#include "StringUtil.h"
#include "SyncFileSafeView.h"
#include "SyncSettingsDao.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Roles under which the item in FileSafeColumn carries the data of its row. The item has no text
// of its own; the widgets show the data, and createSyncSettings later builds the setting from
// these roles.
constexpr int storageSafeIdRole = Qt::UserRole + 1;
constexpr int storageSafeTypeRole = Qt::UserRole + 2;
constexpr int storageSafeNameRole = Qt::UserRole + 3;
constexpr int storageRootFolderIdRole = Qt::UserRole + 4;
// Worked out once in fillTable, so a safe that expires while the view is open counts as usable
// until setFileSafes runs again.
constexpr int storageExpiredRole = Qt::UserRole + 5;
constexpr int storageDisplayNameRole = Qt::UserRole + 6;
constexpr int enabledColumnWidth = 36;

// Follows the property that links the two tick boxes of a row, in either direction. A null box, a
// property that was never set or an object of another type all give null. The property holds a
// plain pointer, so both boxes of a row have to be replaced together, as createRowWidgets does.
QCheckBox *partnerBox(QObject *box, const char *property)
{
    return box ? qobject_cast<QCheckBox *>(box->property(property).value<QObject *>()) : nullptr;
}

} // namespace

// The Select All box, the default folder labels and the button take m_selectAllFrame as parent in
// the initialiser list, so the class has to declare that frame before them. Whether encryption is
// offered is read once here and decides the number of columns.
AdvancedStorageLocationView::AdvancedStorageLocationView(DirUtil *dirUtil, int folderTextWidth,
                                                         SyncSettingsDao *syncSettingsDao, QWidget *parent)
    : QFrame(parent), m_table(new QTableWidget(this)), m_selectAllFrame(new QFrame(this)),
      m_selectAllCheckBox(new QCheckBox(m_selectAllFrame)), m_defaultFolderLabel(new QLabel(m_selectAllFrame)),
      m_defaultFolderValue(new QLabel(m_selectAllFrame)),
      m_switchDefaultFolderButton(makeFolderButton("switchDefaultFolderButton", m_selectAllFrame)), m_folderTextWidth(folderTextWidth),
      m_encryptionEnabled(ClientConfig::instance()->isEncryptionEnabled()), m_dirUtil(dirUtil),
      m_syncSettingsDao(syncSettingsDao)
{
    setObjectName(QStringLiteral("AdvancedStorageLocationView"));
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    resize(724, 400);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setFrameShadow(QFrame::Plain);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    m_table->setAutoScroll(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->setProperty("showDropIndicator", false);
    m_table->setDragDropOverwriteMode(false);
    m_table->setShowGrid(true);
    m_table->setGridStyle(Qt::SolidLine);
    m_table->setWordWrap(false);
    m_table->setCornerButtonEnabled(false);
    m_table->horizontalHeader()->setProperty("showSortIndicator", false);
    layout->addWidget(m_table);

    m_selectAllFrame->setObjectName(QStringLiteral("selectAllFrame"));
    m_selectAllFrame->setFrameShape(QFrame::NoFrame);
    m_selectAllFrame->setFrameShadow(QFrame::Plain);
    auto *bar = new QHBoxLayout(m_selectAllFrame);
    bar->setObjectName(QStringLiteral("horizontalLayout"));
    bar->setContentsMargins(0, 0, 0, 6);
    m_selectAllCheckBox->setObjectName(QStringLiteral("selectAllCheckBox"));
    m_selectAllCheckBox->setText(tr("Select All"));
    m_selectAllCheckBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_selectAllCheckBox->setFocusPolicy(Qt::NoFocus);
    m_selectAllCheckBox->setChecked(true);
    m_defaultFolderLabel->setObjectName(QStringLiteral("defaultFolderLabel"));
    m_defaultFolderLabel->setText(tr("${APP_NAME} default folder:"));
    m_defaultFolderValue->setObjectName(QStringLiteral("defaultFolderValue"));
    // A folder name may contain characters that look like markup; plain text shows them as they
    // are.
    m_defaultFolderValue->setTextFormat(Qt::PlainText);
    m_defaultFolderValue->setText(QStringLiteral("[default_path]"));
    m_switchDefaultFolderButton->setToolTip(tr("Change local default ${APP_NAME} folder..."));
    bar->addWidget(m_selectAllCheckBox);
    bar->addWidget(m_defaultFolderLabel);
    bar->addWidget(m_defaultFolderValue);
    bar->addWidget(m_switchDefaultFolderButton);
    layout->addWidget(m_selectAllFrame);

    // Runs before the connections below, so setting Select All during this first build does not
    // call on_selectAllChanged. The parameter is taken by value, which is why the member itself
    // can be passed in.
    setFileSafes(m_fileSafes);
    setupTable();
    connect(m_switchDefaultFolderButton, &ClickableLabel::clicked, this,
            &AdvancedStorageLocationView::on_changeDefaultFolderClicked);
    connect(m_selectAllCheckBox, &QCheckBox::stateChanged, this, &AdvancedStorageLocationView::on_selectAllChanged);
}

int AdvancedStorageLocationView::rowCount() const
{
    return m_table->rowCount();
}

QCheckBox *AdvancedStorageLocationView::enabledBox(int row) const
{
    return qobject_cast<QCheckBox *>(m_table->cellWidget(row, EnabledColumn));
}

// The encryption box sits inside a centring container, so cellWidget would return the container.
// The way to the box is therefore the property on the enabled box of the same row. Null when
// encryption is not offered or the row has no enabled box yet.
QCheckBox *AdvancedStorageLocationView::encryptedBox(int row) const
{
    return m_encryptionEnabled ? partnerBox(enabledBox(row), "encryptedCheckbox") : nullptr;
}

// Null until createRowWidgets has reached the row; doesSettingWithPathExist relies on that to know
// where the built rows end.
LocalFolderView *AdvancedStorageLocationView::folderCell(int row) const
{
    return qobject_cast<LocalFolderView *>(m_table->cellWidget(row, LocalFolderColumn));
}

bool AdvancedStorageLocationView::isExpired(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, FileSafeColumn);
    return item && item->data(storageExpiredRole).toBool();
}

// Replaces the whole list. The order is fixed: createRowWidgets reads the items written by
// fillTable, and setupTable measures columns and rows once the widgets are in place. The map by id
// serves createSyncSettings, which looks up the storage quota there; if two safes share an id, the
// later one wins.
void AdvancedStorageLocationView::setFileSafes(QList<FilesafeTO> safes)
{
    m_fileSafes = std::move(safes);
    m_fileSafesById.clear();
    for (const FilesafeTO &safe : std::as_const(m_fileSafes))
        m_fileSafesById.insert(safe.safeId, safe);
    fillTable();
    createRowWidgets();
    setupTable();
}

void AdvancedStorageLocationView::fillTable()
{
    // Clears the header texts along with the items, so the headers have to be set again below.
    m_table->clear();
    m_table->setColumnCount(m_encryptionEnabled ? 4 : 3);
    m_table->setRowCount(int(m_fileSafes.size()));
    QStringList headers{QString(), tr("File Safe"), tr("Local Folder")};
    if (m_encryptionEnabled)
        headers << tr("Encrypted");
    m_table->setHorizontalHeaderLabels(headers);
    for (int row = 0; row < m_fileSafes.size(); ++row) {
        const FilesafeTO &safe = m_fileSafes.at(row);
        auto *item = new QTableWidgetItem(QTableWidgetItem::UserType);
        item->setData(storageSafeIdRole, safe.safeId);
        item->setData(storageSafeTypeRole, safe.safeType);
        item->setData(storageSafeNameRole, safe.safeName);
        item->setData(storageRootFolderIdRole, safe.rootFolderId);
        item->setData(storageExpiredRole, safe.isExpired());
        // The display name is only for showing and falls back to the safe's name when empty. Local
        // folder names are built from the safe's name, not from this one.
        item->setData(storageDisplayNameRole, safe.displaySafeName.isEmpty() ? safe.safeName : safe.displaySafeName);
        item->setToolTip(SpaceUtil::spaceTypeDescription(safe.safeType));
        m_table->setItem(row, FileSafeColumn, item);
        m_table->setItem(row, LocalFolderColumn, new QTableWidgetItem(QString(), QTableWidgetItem::UserType));
        m_table->setItem(row, EnabledColumn, new QTableWidgetItem(QString(), QTableWidgetItem::UserType));
    }
}

// Builds new widgets for every row from the items. setDefaultFolder calls it without refilling the
// table, so the ticks are first read from the widgets about to be replaced. Expired safes get
// disabled widgets and lose their tick.
void AdvancedStorageLocationView::createRowWidgets()
{
    Qt::CheckState selectAllState = Qt::Unchecked;
    bool uncheckedSeen = false;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        const QTableWidgetItem *item = m_table->item(row, FileSafeColumn);
        const bool expired = item->data(storageExpiredRole).toBool();

        auto *safeView = new SyncFileSafeView(this);
        safeView->setSpaceName(item->data(storageDisplayNameRole).toString());
        safeView->setSpaceType(item->data(storageSafeTypeRole).toString());
        // The table takes ownership of a cell widget and disposes of the one that was in the cell
        // before.
        m_table->setCellWidget(row, FileSafeColumn, safeView);

        bool wasTicked = false;
        bool wasEncrypted = false;
        // Has to come before the new boxes go into the table: afterwards enabledBox would return
        // the new box and the user's ticks would be lost.
        if (QCheckBox *earlier = enabledBox(row)) {
            wasTicked = earlier->checkState() != Qt::Unchecked;
            QCheckBox *earlierEncrypted = partnerBox(earlier, "encryptedCheckbox");
            wasEncrypted = earlierEncrypted && earlierEncrypted->isChecked();
        }

        auto *enabled = new QCheckBox(this);
        enabled->setFocusPolicy(Qt::NoFocus);
        if (expired)
            wasTicked = false;
        enabled->setEnabled(!expired);
        // Set before the signal is connected, so restoring a tick does not start a recount over a
        // half-built table.
        enabled->setChecked(wasTicked);
        // Works out Select All in one pass over the rows that have not expired. Ticked then
        // unticked goes Checked, then PartiallyChecked; unticked then ticked goes straight to
        // PartiallyChecked, because uncheckedSeen remembers the first row. Once partial it stays
        // so, and with no ticked row it remains Unchecked.
        if (!expired) {
            if (selectAllState == Qt::Unchecked && wasTicked)
                selectAllState = uncheckedSeen ? Qt::PartiallyChecked : Qt::Checked;
            else if (selectAllState == Qt::Checked && !wasTicked)
                selectAllState = Qt::PartiallyChecked;
            if (!wasTicked)
                uncheckedSeen = true;
        }
        connect(enabled, &QCheckBox::toggled, this, &AdvancedStorageLocationView::on_rowCheckBoxClicked,
                Qt::UniqueConnection);

        if (m_encryptionEnabled) {
            auto *encrypted = new QCheckBox(this);
            encrypted->setObjectName(QStringLiteral("encryptedCheckBox"));
            enabled->setProperty("encryptedCheckbox", QVariant::fromValue<QObject *>(encrypted));
            encrypted->setProperty("enabledCheckbox", QVariant::fromValue<QObject *>(enabled));
            // Also set before its connection; otherwise restoring an encrypted row would run the
            // hooks in on_encryptionCheckboxToggled again.
            encrypted->setChecked(wasEncrypted);
            connect(encrypted, &QCheckBox::toggled, this, &AdvancedStorageLocationView::on_encryptionCheckboxToggled);
            auto *container = new QWidget(this);
            auto *centre = new QHBoxLayout(container);
            centre->setAlignment(Qt::AlignCenter);
            centre->setContentsMargins(0, 0, 0, 0);
            centre->addWidget(encrypted);
            m_table->setCellWidget(row, EncryptedColumn, container);
            // Only expiry disables a new box. The lock that folderChosen puts on belongs to the
            // replaced box and is not carried over.
            encrypted->setEnabled(!expired);
        }
        m_table->setCellWidget(row, EnabledColumn, enabled);

        auto *folder = new LocalFolderView(m_folderTextWidth, m_syncSettingsDao, this);
        folder->setEnabled(!expired);
        // The new cell goes in before its path is generated. On a rebuild the old cell would still
        // hold this row's former folder, and the row would clash with itself: choosing the same
        // default folder again would turn "Docs" into "Docs_2".
        m_table->setCellWidget(row, LocalFolderColumn, folder);
        generateLocalUniqueFolderPath(item->data(storageSafeNameRole).toString(), folder);
    }
    // Emits stateChanged only if the state differs from the current one; applySelectAll then runs,
    // since m_updating is not set here.
    m_selectAllCheckBox->setCheckState(selectAllState);
}

// Can be repeated at will. The fixed width of the tick column has to follow
// resizeColumnsToContents, which would overwrite it, and the folder column is set to stretch last
// so that it takes the remaining width.
void AdvancedStorageLocationView::setupTable()
{
    m_table->setSortingEnabled(false);
    m_table->horizontalHeader()->setVisible(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->horizontalHeader()->setSortIndicatorShown(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->resizeColumnsToContents();
    m_table->setColumnWidth(EnabledColumn, enabledColumnWidth);
    m_table->resizeRowsToContents();
    m_table->horizontalHeader()->setSectionResizeMode(LocalFolderColumn, QHeaderView::Stretch);
}

// Generates a new folder for every row beneath the given one, so a folder the user picked for a
// single row is replaced as well. Ticks survive through createRowWidgets.
void AdvancedStorageLocationView::setDefaultFolder(QString folder)
{
    m_defaultFolder = QDir::cleanPath(folder);
    const QString shown = QDir::toNativeSeparators(m_defaultFolder);
    // The tooltip is rich text because of its line break, so the path is escaped here, while the
    // plain text label below takes it unchanged.
    m_switchDefaultFolderButton->setToolTip(tr("Your synchronized folders will be set up in '%1'.<br/>Click here to "
                                               "choose a different base folder for all your synchronized folders")
                                                .arg(shown.toHtmlEscaped()));
    m_defaultFolderValue->setText(shown);
    createRowWidgets();
}

void AdvancedStorageLocationView::hideDefaultFolderSelector()
{
    m_switchDefaultFolderButton->hide();
}

// Folders are not created until createSyncSettings, so two safes of the same name would get the
// same free path on disk. The path is therefore also compared with the other rows: if "Docs" is
// taken by a row, "Docs_2" is tried next, then "Docs_3".
void AdvancedStorageLocationView::generateLocalUniqueFolderPath(const QString &safeName, LocalFolderView *cell)
{
    QString candidate = m_dirUtil->getUniqueFolderPath(safeName, m_defaultFolder);
    // Every numbered variant on disk taken: the row gets no folder, and is skipped when settings are made.
    for (int n = 2; !candidate.isEmpty() && doesSettingWithPathExist(candidate); ++n)
        candidate = m_dirUtil->getUniqueFolderPath(QStringLiteral("%1_%2").arg(safeName).arg(n), m_defaultFolder);
    qDebug("AdvancedStorageLocationView::generateLocalUniqueFolderPath using %s", qUtf8Printable(candidate));
    cell->setPath(candidate);
}

// Compares without regard to case or separator style, so "C:\Docs" and "c:/docs" count as the same
// folder.
bool AdvancedStorageLocationView::doesSettingWithPathExist(QString path)
{
    const QString wanted = QDir::fromNativeSeparators(path);
    for (int row = 0; row < m_table->rowCount(); ++row) {
        LocalFolderView *cell = folderCell(row);
        // Rows are built from the top, so during the first build no row from here on has a folder.
        // On a rebuild the rows further down still have their former cells, and those paths count
        // as taken.
        if (!cell)
            return false;
        const QString folder = QDir::fromNativeSeparators(cell->path());
        if (wanted.compare(folder, Qt::CaseInsensitive) == 0) {
            qInfo("AdvancedStorageLocationView::doesSettingWithPathExist: '%s' == '%s'", qUtf8Printable(folder),
                  qUtf8Printable(wanted));
            return true;
        }
        qInfo("AdvancedStorageLocationView::doesSettingWithPathExist: '%s' != '%s'", qUtf8Printable(folder),
              qUtf8Printable(wanted));
    }
    qInfo("AdvancedStorageLocationView::doesSettingWithPathExist: no match for: '%s'", qUtf8Printable(wanted));
    return false;
}

// True if the path overlaps the folder of another row. Pass the row's present folder as
// currentFolder, spelt exactly as its cell returns it, or the row is compared with itself. Rows
// without a folder are left out.
bool AdvancedStorageLocationView::checkForSharedParentFolder(QString path, QString currentFolder)
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        LocalFolderView *cell = folderCell(row);
        if (!cell || cell->path() == currentFolder || cell->path().isEmpty())
            continue;
        if (DirUtil::isOverlappingPath(cell->path(), path)) {
            qInfo("AdvancedStorageLocationView::checkForSharedParentFolder: '%s' has same parent as '%s'",
                  qUtf8Printable(cell->path()), qUtf8Printable(path));
            return true;
        }
        qInfo("AdvancedStorageLocationView::checkForSharedParentFolder: '%s' not same parent as '%s'",
              qUtf8Printable(cell->path()), qUtf8Printable(path));
    }
    qInfo("AdvancedStorageLocationView::checkForSharedParentFolder: no match for '%s'", qUtf8Printable(path));
    return false;
}

// Ticks the rows whose folder is this path, ignoring only separator style. Each new tick reaches
// on_rowCheckBoxClicked, which brings Select All up to date.
void AdvancedStorageLocationView::checkRowsWithPath(QString path)
{
    const QString wanted = QDir::fromNativeSeparators(path);
    for (int row = 0; row < m_table->rowCount(); ++row) {
        LocalFolderView *cell = folderCell(row);
        if (cell && QDir::fromNativeSeparators(cell->path()) == wanted && enabledBox(row))
            enabledBox(row)->setCheckState(Qt::Checked);
    }
}

// Call after the cell has taken its new path, which is read here. Expired rows are passed over so
// that their encryption box is not enabled again, and without the encryption column nothing
// happens.
void AdvancedStorageLocationView::folderChosen(LocalFolderView *cell)
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QCheckBox *encrypted = encryptedBox(row);
        if (folderCell(row) != cell || !encrypted || isExpired(row))
            continue;
        // The mount would hide the files already there, left unencrypted beneath it.
        if (DialogHelper::hasVisibleEntries(cell->path())) {
            encrypted->setChecked(false);
            encrypted->setEnabled(false);
            encrypted->setToolTip(tr("The folder you want to synchronise is not empty. To use local encryption please "
                                     "choose an empty folder."));
        } else {
            encrypted->setEnabled(true);
            encrypted->setToolTip(QString());
        }
    }
}

void AdvancedStorageLocationView::selectAll()
{
    // If the box is already Checked this emits nothing, so the rows are brought in line by the
    // direct call below. If the signal did fire, that call finds nothing left to change.
    m_selectAllCheckBox->setCheckState(Qt::Checked);
    applySelectAll();
}

void AdvancedStorageLocationView::on_selectAllChanged()
{
    applySelectAll();
}

void AdvancedStorageLocationView::applySelectAll()
{
    // Set while on_rowCheckBoxClicked adjusts Select All; the rows are then the source of the
    // change and must not be overwritten.
    if (m_updating)
        return;
    m_updating = true;
    // A partial state counts as selecting, so it ticks the remaining rows too.
    const bool selecting = m_selectAllCheckBox->checkState() != Qt::Unchecked;
    const Qt::CheckState target = selecting ? Qt::Checked : Qt::Unchecked;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QCheckBox *box = enabledBox(row);
        if (!box)
            continue;
        box->setTristate(false);
        // Select All does not tick expired rows, and when selecting it removes a tick that one
        // still carries.
        if (!isExpired(row)) {
            if (box->checkState() != target)
                box->setCheckState(target);
        } else if (selecting && box->checkState() != Qt::Unchecked) {
            box->setCheckState(Qt::Unchecked);
        }
    }
    m_updating = false;
}

void AdvancedStorageLocationView::on_rowCheckBoxClicked(bool checked)
{
    // Without this guard, unticking one of three rows would set Select All to PartiallyChecked,
    // and applySelectAll would tick the row again at once. During applySelectAll the guard also
    // saves a recount for every row.
    if (!m_updating) {
        m_updating = true;
        int ticked = 0;
        int unticked = 0;
        for (int row = 0; row < m_table->rowCount(); ++row) {
            QCheckBox *box = enabledBox(row);
            if (!box || isExpired(row))
                continue;
            if (box->checkState() == Qt::Unchecked)
                ++unticked;
            else
                ++ticked;
        }
        // With no usable row both counts are zero and Select All keeps its state.
        if (ticked > 0 && unticked > 0)
            m_selectAllCheckBox->setCheckState(Qt::PartiallyChecked);
        else if (unticked > 0)
            m_selectAllCheckBox->setCheckState(Qt::Unchecked);
        else if (ticked > 0)
            m_selectAllCheckBox->setCheckState(Qt::Checked);
        m_updating = false;
    }
    // Outside the guard on purpose of effect: unticking through Select All also has to clear
    // encryption, since a row that is not synchronised cannot be encrypted. sender() is the row
    // box that changed.
    if (m_encryptionEnabled && !checked) {
        if (QCheckBox *encrypted = partnerBox(sender(), "encryptedCheckbox"))
            encrypted->setChecked(false);
    }
}

// The counterpart of the rule in on_rowCheckBoxClicked: ticking encryption also ticks its row.
// Unticking encryption leaves the row ticked, so the two handlers do not call each other in
// circles.
void AdvancedStorageLocationView::on_encryptionCheckboxToggled(bool enabled)
{
    if (enabled) {
        if (IDravoApplication *application = IDravoApplication::instance())
            application->runSysInfoHooks();
    }
    QCheckBox *row = partnerBox(sender(), "enabledCheckbox");
    if (enabled && row && !row->isChecked())
        row->setChecked(true);
}

void AdvancedStorageLocationView::on_changeDefaultFolderClicked()
{
    const QString folder =
        DialogHelper(m_syncSettingsDao).pickValidDefaultFolder(this, tr("Select new ${APP_NAME} default folder"));
    // An empty result leaves the default folder and all rows as they are.
    if (folder.isEmpty())
        return;
    if (QFileInfo(folder).isHidden()) {
        MessageBoxDialog::critical(
            this, tr("Warning"), QString(),
            {tr("The selected folder cannot be used as a safe folder.  \nPlease choose a different folder.")},
            MessageBoxDialog::StandardButton::Ok);
        return;
    }
    setDefaultFolder(folder);
}

bool AdvancedStorageLocationView::overlapsStoredSetting(const QString &folder)
{
    return DialogHelper(m_syncSettingsDao).refuseUsedFolder(this, folder);
}

// Stores one setting for each ticked row, one after the other and without undoing anything. If the
// folder of the third ticked row cannot be created, the settings already stored for the first two
// remain and later rows are not tried.
void AdvancedStorageLocationView::createSyncSettings(bool autoSync)
{
    DravoSession *session = DravoSession::instance();
    const QString serverPrefix = session && session->server() ? session->server()->prefix() : QString();
    const QString accountName = session ? session->userAccountName() : QString();
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QCheckBox *enabled = enabledBox(row);
        if (!enabled || enabled->checkState() != Qt::Checked)
            continue;
        const QTableWidgetItem *item = m_table->item(row, FileSafeColumn);
        const QString safeId = item->data(storageSafeIdRole).toString();
        QCheckBox *encrypted = encryptedBox(row);
        const bool encrypt = m_encryptionEnabled && encrypted && encrypted->checkState() == Qt::Checked;

        SyncSetting setting;
        setting.setId(0);
        // Without a session, or with an empty prefix or account name, fixed placeholder texts are
        // stored instead of empty strings.
        setting.setServerId(serverPrefix.isEmpty() ? QStringLiteral("undef_s") : serverPrefix);
        setting.setAccountName(accountName.isEmpty() ? QStringLiteral("undef_u") : accountName);
        setting.setUserId(session ? int(session->userId()) : 0);
        setting.setSafeId(safeId);
        setting.setSafeName(item->data(storageSafeNameRole).toString());
        setting.setDisplaySafeName(item->data(storageDisplayNameRole).toString());
        setting.setSafeType(item->data(storageSafeTypeRole).toString());
        setting.setStorageQuota(m_fileSafesById.value(safeId).storageQuota);

        LocalFolderView *cell = folderCell(row);
        const QString folder = cell ? cell->path() : QString();
        // Without a folder the setting would land in the working folder.
        if (folder.isEmpty()) {
            qWarning("AdvancedStorageLocationView::createSyncSettings: row %d has no local folder, skipped", row);
            continue;
        }
        const QString absolute = QFileInfo(folder).absoluteFilePath();
        // A stored setting on or above the folder would get this one nested in it, and the other way round.
        if (overlapsStoredSetting(QDir::cleanPath(absolute)))
            continue;
        // Creates the folder with any missing parents and also succeeds if it already exists. It
        // follows the overlap check, so a refused row leaves no new folder behind.
        if (!QDir(folder).mkpath(QStringLiteral("."))) {
            MessageBoxDialog::information(
                this, tr("Info"), QString(),
                {tr("Failed to create folder:  \n%1").arg(DialogHelper::messagePath(absolute))},
                MessageBoxDialog::StandardButton::Ok);
            return;
        }
        setting.setLocalDir(absolute);
        setting.setRemoteDir(QStringLiteral("/"));
        setting.setRootFolderId(item->data(storageRootFolderIdRole).toString());
        // Mode 0 stands for automatic synchronisation, 1 for a setting without it.
        setting.setMode(1);
        if (autoSync)
            setting.setMode(0);
        if (encrypt)
            setting.setEncryption(2);
        // A refused setting is reported and the loop goes on with the next row; the folder created
        // for it stays on disk.
        if (!m_syncSettingsDao->add(setting)) {
            MessageBoxDialog::critical(this, tr("Error"), QString(), {tr("Too many encrypted safes")},
                                       MessageBoxDialog::StandardButton::Ok);
        }
    }
}
