/*
 * Leads the user through up to four pages (safe, folders, automatic synchronization, encryption)
 * and stores the result as a new sync setting. The choices about safe and folders live in m_model,
 * while the two check boxes are read only in save(). updateButtonBar runs after each page change
 * and most choices; it decides which buttons are usable and, on the folder page, also copies the
 * remote folder into the model. Lists of safes and remote folders arrive later through callbacks.
 * save() checks for overlaps, creates the local folder if needed, stores the setting and closes
 * the dialog.
 */
#include "AddSettingView.h"

#include "AddSettingFileSafeView.h"
#include "ClickableLabel.h"
#include "ClientConfig.h"
#include "ComboBox.h"
#include "CounterDialog.h"
#include "DarkModeHandler.h"
#include "DialogHelper.h"
#include "DirUtil.h"
#include "DravoSession.h"
#include "FileSafeDao.h"
#include "FilesafeRI.h"
#include "FolderButton.h"
#include "FolderPrompts.h"
#include "GlobalActions.h"
#include "IDravoApplication.h"
#include "ISafeRefreshGate.h"
#include "MessageBoxDialog.h"
#include "ProgressIndicator.h"
#include "PushButton.h"
#include "RemoteFolderDialog.h"
#include "SpaceUtil.h"
#include "StringUtil.h"
#include "SyncSettingsDao.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The table items carry the safe's data under these roles and show no text of their own. fillTable
// writes them; the row widgets, the click handlers and updateButtonBar read them back, so each
// role needs its own number.
constexpr int safeIdRole = Qt::UserRole + 1;
constexpr int safeTypeRole = Qt::UserRole + 2;
constexpr int safeNameRole = Qt::UserRole + 3;
constexpr int rootFolderIdRole = Qt::UserRole + 4;
constexpr int expiredRole = Qt::UserRole + 5;
constexpr int counterFinishDelayMs = 1000;
// From this code on, a failed folder list means the safe is not ready on the server yet.
constexpr int firstServerSideErrorCode = 16;

QFrame *plainFrame(const char *name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::NoFrame);
    frame->setFrameShadow(QFrame::Plain);
    return frame;
}

QLabel *label(const char *name, const QString &text, QWidget *parent)
{
    auto *widget = new QLabel(text, parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The user cannot type here: text comes only from code, after a folder was chosen in a dialog or
// generated. setText still emits textChanged, which the constructor uses to refresh the buttons.
QLineEdit *folderLine(const char *name, QWidget *parent)
{
    auto *line = new QLineEdit(parent);
    line->setObjectName(QLatin1String(name));
    line->setFocusPolicy(Qt::NoFocus);
    line->setReadOnly(true);
    line->setAttribute(Qt::WA_MacShowFocusRect, false);
    return line;
}

QWidget *sunkenLine(const char *name, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setMinimumHeight(10);
    return line;
}

// Hands the frame's layout back through layout, which must not be null. The caller adds its
// widgets there and places the returned frame on the page.
QFrame *pageFrame(const char *name, QWidget *parent, QVBoxLayout **layout)
{
    QFrame *frame = plainFrame(name, parent);
    frame->setMinimumWidth(500);
    frame->setMaximumWidth(600);
    *layout = new QVBoxLayout(frame);
    (*layout)->setContentsMargins(28, 36, 28, 0);
    return frame;
}
} // namespace

AddSettingView::AddSettingView(DirUtil *dirUtil, FileSafeDao *fileSafeDao, FilesafeRI *filesafeRI,
                               SyncSettingsDao *syncSettingsDao, QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_model(dirUtil), m_dirUtil(dirUtil), m_fileSafeDao(fileSafeDao),
      m_filesafeRI(filesafeRI), m_syncSettingsDao(syncSettingsDao)
{
    // Everything below works on widgets that buildForm creates, including the answer to the safe
    // list, which can be handled before the constructor ends.
    buildForm();
    m_loadingFrame->setVisible(true);

    IDravoApplication *application = IDravoApplication::instance();
    auto *gate = application ? dynamic_cast<ISafeRefreshGate *>(application->mainWindowWidget()) : nullptr;
    // Without a main window that permits a refresh, a failed result is passed in directly.
    // on_getFilesafes answers any failure with the safes already stored, so the table is filled
    // without a request.
    if (gate && gate->canRefreshSafes())
        m_fileSafeDao->fetchFileSafes(Callback<FileSafes>(this, &AddSettingView::on_getFilesafes));
    else
        on_getFilesafes(Result<FileSafes>(ErrorCode(1), QStringLiteral("Cannot refresh safes")));

    m_stackedWidget->setCurrentIndex(SelectSpacePage);
    m_remoteFolderComboBox->setFixedHeight(23);
    m_spinner->start();

    resetFolderChoice();

    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_nextButton, &QPushButton::clicked, this, &AddSettingView::forward);
    connect(m_backButton, &QPushButton::clicked, this, &AddSettingView::backward);
    connect(m_saveButton, &QPushButton::clicked, this, &AddSettingView::save);
    connect(m_remoteFolderLineEdit, &QLineEdit::textChanged, this, &AddSettingView::updateButtonBar);
    connect(m_encryptionCheckBox, &QCheckBox::stateChanged, this, &AddSettingView::localEncryptionStateChanged);
    if (application) {
        // The queued connection posts the synchronization to the event loop instead of running it
        // inside save(), which still has to reset the form and close it. Without GlobalActions the
        // setting is stored but not started from here.
        if (QPointer<GlobalActions> actions = application->getGlobalActions())
            connect(this, &AddSettingView::synchronizeNow, actions.data(), &GlobalActions::syncOne,
                    Qt::QueuedConnection);
    }

    // No safe is selected yet, so this hides Back and Save and disables Next.
    updateButtonBar();
    on_styleUpdate();
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

AddSettingView::~AddSettingView()
{
    // A dialog destroyed during a folder request would otherwise leave the loading counter open.
    finishLoading();
}

void AddSettingView::buildForm()
{
    setObjectName(QStringLiteral("AddSettingView"));
    setWindowTitle(tr("Add New Setting"));
    setWindowModality(Qt::ApplicationModal);
    resize(606, 480);
    setMinimumHeight(480);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    m_topFrame = plainFrame("topFrame", this);
    m_topFrame->setMinimumHeight(48);
    m_topFrame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *top = new QGridLayout(m_topFrame);
    top->setObjectName(QStringLiteral("gridLayout_6"));
    top->setContentsMargins(0, 0, 0, 0);
    m_spaceIcon = label("spaceIcon", QString(), m_topFrame);
    m_spaceIcon->setFixedSize(30, 30);
    m_spaceLabel = label("spaceLabel", QString(), m_topFrame);
    m_spaceLabel->setTextFormat(Qt::PlainText);
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    top->addWidget(m_spaceIcon, 0, 1);
    top->addWidget(m_spaceLabel, 0, 2);
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    layout->addWidget(m_topFrame);

    m_stackedWidget = new QStackedWidget(this);
    m_stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    // The order of these calls fixes the page indexes that updateButtonBar switches on and that
    // forward() and backward() step through. A new page needs its matching enumerator at the same
    // place.
    m_stackedWidget->addWidget(buildSelectSpacePage());
    m_stackedWidget->addWidget(buildSelectFoldersPage());
    m_stackedWidget->addWidget(buildAutoSyncPage());
    m_stackedWidget->addWidget(buildEncryptionPage());
    layout->addWidget(m_stackedWidget);

    QFrame *buttonBar = plainFrame("buttonBar", this);
    auto *buttons = new QGridLayout(buttonBar);
    buttons->setObjectName(QStringLiteral("gridLayout_4"));
    buttons->setContentsMargins(0, 0, 0, 0);
    m_cancelButton = new PushButton(tr("Cancel"), buttonBar);
    m_backButton = new PushButton(tr("Back"), buttonBar);
    m_nextButton = new PushButton(tr("Next"), buttonBar);
    m_saveButton = new PushButton(tr("Save"), buttonBar);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_nextButton->setObjectName(QStringLiteral("nextButton"));
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    for (PushButton *button : {m_cancelButton, m_backButton, m_nextButton})
        button->setFocusPolicy(Qt::NoFocus);
    for (PushButton *button : {m_cancelButton, m_backButton}) {
        button->setAutoDefault(false);
        button->setProperty("cancelButton", true);
    }
    m_nextButton->setDefault(true);
    m_saveButton->setDefault(true);
    buttons->addWidget(m_cancelButton, 0, 0);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    buttons->addWidget(m_backButton, 0, 2);
    buttons->addWidget(m_nextButton, 0, 3);
    buttons->addWidget(m_saveButton, 0, 4);
    layout->addWidget(buttonBar);

    // Connects slots by their names, such as on_tableWidget_clicked to the clicked signal of the
    // child named "tableWidget"; renaming an object or a slot silently breaks the link. It must
    // come last: children have to exist to be found, and filling the combo box changes its index
    // from -1 to 0, which would otherwise call a slot that uses widgets not yet built.
    QMetaObject::connectSlotsByName(this);
}

QWidget *AddSettingView::buildSelectSpacePage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("selectSpace"));
    auto *grid = new QGridLayout(page);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    QLabel *description = label("description",
                                tr("Select the safe you would like to synchronize. In the next step, you will be able "
                                   "to make further settings for it."),
                                page);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description->setMaximumHeight(50);
    grid->addWidget(description, 0, 0);

    QFrame *listFrame = plainFrame("frame_6", page);
    auto *list = new QVBoxLayout(listFrame);
    list->setObjectName(QStringLiteral("verticalLayout_4"));
    // Stays above the table until on_getFilesafes hides it, whether the list came from the server
    // or from the store.
    m_loadingFrame = plainFrame("loadingFrame", listFrame);
    auto *loading = new QHBoxLayout(m_loadingFrame);
    loading->setObjectName(QStringLiteral("horizontalLayout"));
    m_spinner = new ProgressIndicator(m_loadingFrame);
    m_spinner->setObjectName(QStringLiteral("spinnerLabel"));
    m_spinner->setMinimumWidth(20);
    m_spinner->setFixedSize(20, 20);
    m_messageLabel = label("messageLabel", tr("Loading filesafe list..."), m_loadingFrame);
    loading->addWidget(m_spinner);
    loading->addWidget(m_messageLabel, 1);
    list->addWidget(m_loadingFrame);

    m_tableWidget = new QTableWidget(listFrame);
    m_tableWidget->setObjectName(QStringLiteral("tableWidget"));
    m_tableWidget->setFocusPolicy(Qt::NoFocus);
    m_tableWidget->setFrameShape(QFrame::NoFrame);
    m_tableWidget->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContentsOnFirstShow);
    // One row at most can be selected, in line with the single m_selectedIndex that the other
    // methods use.
    m_tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableWidget->setShowGrid(false);
    m_tableWidget->setCornerButtonEnabled(false);
    m_tableWidget->horizontalHeader()->setVisible(false);
    m_tableWidget->verticalHeader()->setVisible(false);
    m_tableWidget->horizontalHeader()->setProperty("showSortIndicator", false);
    m_tableWidget->verticalHeader()->setDefaultSectionSize(24);
    list->addWidget(m_tableWidget);
    grid->addWidget(listFrame, 1, 0);
    return page;
}

QWidget *AddSettingView::buildSelectFoldersPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("selectFolders"));
    auto *grid = new QGridLayout(page);
    grid->setObjectName(QStringLiteral("gridLayout_3"));
    QFrame *outer = plainFrame("selectFoldersFrame", page);
    auto *outerLayout = new QVBoxLayout(outer);
    outerLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    outerLayout->setContentsMargins(28, 36, 28, 0);
    QFrame *inner = plainFrame("selectFoldersInnerFrame", outer);
    inner->setMinimumWidth(500);
    inner->setMaximumWidth(600);
    auto *folders = new QGridLayout(inner);
    folders->setObjectName(QStringLiteral("gridLayout_7"));
    folders->setContentsMargins(0, 0, 0, 0);

    QLabel *remoteLabel = label("label", tr("Folder in Safe:"), inner);
    remoteLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_remoteFolderComboBox = new ComboBox(inner);
    m_remoteFolderComboBox->setObjectName(QStringLiteral("remoteFolderComboBox"));
    m_remoteFolderComboBox->setFocusPolicy(Qt::NoFocus);
    // The order matters: index 0 means the whole safe and any other index a specific folder, both
    // in updateButtonBar and in the index slot.
    m_remoteFolderComboBox->addItems({tr("Complete Folder Structure"), tr("Select Specific Folder")});
    m_remoteFolderLineEdit = folderLine("remoteFolderLineEdit", inner);
    // Line and button are enabled only while a specific folder is wanted; the combo box starts at
    // index 0.
    m_remoteFolderLineEdit->setEnabled(false);
    m_remoteFolderButton = makeFolderButton("remoteFolderButton", inner);
    m_remoteFolderButton->setEnabled(false);
    QLabel *localLabel = label("label_4", tr("Local Folder:"), inner);
    localLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_localFolderLineEdit = folderLine("localFolderLineEdit", inner);
    m_localFolderButton = makeFolderButton("localFolderButton", inner);

    folders->addWidget(remoteLabel, 0, 0);
    folders->addWidget(m_remoteFolderComboBox, 0, 1, 1, 7);
    folders->addWidget(m_remoteFolderLineEdit, 1, 1, 1, 6);
    folders->addWidget(m_remoteFolderButton, 1, 7);
    folders->addWidget(sunkenLine("horizontalLine1", inner), 2, 0, 1, 8);
    folders->addWidget(localLabel, 3, 0);
    folders->addWidget(m_localFolderLineEdit, 3, 1, 1, 6);
    folders->addWidget(m_localFolderButton, 3, 7);
    folders->addWidget(sunkenLine("horizontalLine2", inner), 8, 0, 1, 8);
    outerLayout->addWidget(inner, 0, Qt::AlignHCenter);
    outerLayout->addStretch(1);
    grid->addWidget(outer, 0, 0);
    return page;
}

QWidget *AddSettingView::buildAutoSyncPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("chooseAutoSync"));
    auto *grid = new QGridLayout(page);
    grid->setObjectName(QStringLiteral("gridLayout"));
    QVBoxLayout *layout = nullptr;
    QFrame *frame = pageFrame("frame", page, &layout);
    layout->setObjectName(QStringLiteral("verticalLayout_2"));
    layout->addWidget(label("autoSyncTitle", tr("<b>Synchronization</b>"), frame));
    QLabel *description = label("autoSyncDescription",
                                tr("Please select this option to synchronise your folder to keep it updated."), frame);
    description->setWordWrap(true);
    layout->addWidget(description);
    m_autoSyncCheckBox = new QCheckBox(tr("Automatic synchronization"), frame);
    m_autoSyncCheckBox->setObjectName(QStringLiteral("autoSyncCheckBox"));
    // Automatic synchronization is the default; save() turns the mark into the setting's mode.
    m_autoSyncCheckBox->setChecked(true);
    m_autoSyncCheckBox->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_autoSyncCheckBox);
    layout->addStretch(1);
    grid->addWidget(frame, 0, 0, Qt::AlignHCenter);
    return page;
}

QWidget *AddSettingView::buildEncryptionPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("page"));
    auto *outer = new QVBoxLayout(page);
    outer->setObjectName(QStringLiteral("verticalLayout_6"));
    QVBoxLayout *layout = nullptr;
    QFrame *frame = pageFrame("encryptionFrame", page, &layout);
    layout->setObjectName(QStringLiteral("verticalLayout_5"));
    layout->addWidget(label("localEncryptionTitle", tr("<b>Local Encryption</b>"), frame));
    // Left empty here: on_styleUpdate writes the text, because the colour of its link depends on
    // the theme.
    m_encryptionDescriptionLabel = label("encryptionDescriptionLabel", QString(), frame);
    m_encryptionDescriptionLabel->setWordWrap(true);
    m_encryptionDescriptionLabel->setOpenExternalLinks(true);
    layout->addWidget(m_encryptionDescriptionLabel);
    m_encryptionCheckBox = new QCheckBox(tr("Local encryption"), frame);
    m_encryptionCheckBox->setObjectName(QStringLiteral("encryptionCheckBox"));
    m_encryptionCheckBox->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_encryptionCheckBox);
    layout->addStretch(1);
    outer->addWidget(frame, 0, Qt::AlignHCenter);
    return page;
}

RemoteFolderDialog *AddSettingView::remoteFolderDialog() const
{
    return m_remoteFolderDialog;
}

void AddSettingView::finishLoading()
{
    // The counter can belong to this view's own folder request or to a folder dialog that is still
    // loading. When neither is pending nothing is closed, so a counter opened by someone else is
    // left alone.
    if (m_waitingForFolders || (m_remoteFolderDialog && m_remoteFolderDialog->isBusy()))
        CounterDialog::finishCounter(counterFinishDelayMs);
}

void AddSettingView::on_getFilesafes(const Result<FileSafes> &safes)
{
    // The three steps depend on each other: the row widgets read their data from the items, and
    // the sizes are measured from the row widgets.
    fillTable(safes.isSuccess() ? safes.value().fileSafes : m_fileSafeDao->getFileSafes());
    createRowWidgets();
    resizeTable();
    m_loadingFrame->hide();
}

void AddSettingView::fillTable(const QList<FilesafeTO> &safes)
{
    m_tableWidget->clear();
    m_tableWidget->setColumnCount(1);
    m_tableWidget->setRowCount(int(safes.size()));
    for (int row = 0; row < safes.size(); ++row) {
        const FilesafeTO &safe = safes.at(row);
        auto *item = new QTableWidgetItem(QTableWidgetItem::UserType);
        item->setData(safeIdRole, safe.safeId);
        item->setData(safeTypeRole, safe.safeType);
        item->setData(safeNameRole, safe.safeName);
        item->setData(rootFolderIdRole, safe.rootFolderId);
        // Expiry is recorded once here; the click handlers go by this stored value and do not ask
        // the safe again.
        item->setData(expiredRole, safe.isExpired());
        item->setToolTip(SpaceUtil::spaceTypeDescription(safe.safeType));
        // The table takes ownership of the item.
        m_tableWidget->setItem(row, 0, item);
    }
}

void AddSettingView::createRowWidgets()
{
    for (int row = 0; row < m_tableWidget->rowCount(); ++row) {
        const QTableWidgetItem *item = m_tableWidget->item(row, 0);
        const bool expired = item->data(expiredRole).toBool();
        auto *rowView = new AddSettingFileSafeView(this);
        // An expired safe stays listed but greyed out. The click handlers test the item's flag as
        // well and do not rely on the disabled widget.
        rowView->setEnabled(!expired);
        rowView->setFileSafeName(item->data(safeNameRole).toString(), expired);
        rowView->setSpaceType(item->data(safeTypeRole).toString());
        m_tableWidget->setIndexWidget(m_tableWidget->model()->index(row, 0), rowView);
    }
}

void AddSettingView::resizeTable()
{
    m_tableWidget->resizeColumnsToContents();
    m_tableWidget->resizeRowsToContents();
    // Set after the contents were measured: the single column then fills the width, while the rows
    // keep their measured height.
    m_tableWidget->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

void AddSettingView::on_tableWidget_clicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Stored before anything else, because changing the combo box below runs its slot, which takes
    // the root folder id from this row. An expired row is remembered too, and updateButtonBar then
    // keeps Next disabled for it.
    m_selectedIndex = index;
    const QTableWidgetItem *item = m_tableWidget->item(index.row(), 0);
    if (!item)
        return;
    if (item->data(expiredRole).toBool()) {
        m_nextButton->setEnabled(false);
        return;
    }
    // selectSafe resets the folders and knows only the name, so both ids must follow for the
    // setting to refer to the same safe.
    m_model.selectSafe(item->data(safeNameRole).toString());
    m_model.setSafeId(item->data(safeIdRole).toString());
    m_model.setRootFolderId(item->data(rootFolderIdRole).toString());
    // The model starts the safe from its root with a generated local folder: what the view shows and what was
    // chosen for the safe before (its folder, an existing local folder and the lock that put on encryption) go.
    m_remoteFolderComboBox->setCurrentIndex(0);
    clearLocalFolderChoice();
    m_spaceLabel->setText(m_model.safeName());
    m_spaceIcon->setPixmap(SpaceUtil::spaceIcon(item->data(safeTypeRole).toString(), m_spaceIcon->rect()));
    // Only emptied here; updateButtonBar fills in the generated folder once the folder page is
    // shown.
    m_localFolderLineEdit->clear();
    updateButtonBar();
}

void AddSettingView::on_tableWidget_doubleClicked(const QModelIndex &index)
{
    const QTableWidgetItem *item = index.isValid() ? m_tableWidget->item(index.row(), 0) : nullptr;
    if (!item || item->data(expiredRole).toBool())
        return;
    // Runs the single-click handling itself, so that the model holds this safe before the page
    // changes.
    on_tableWidget_clicked(index);
    forward();
}

void AddSettingView::forward()
{
    // No range check is made here or in backward(): updateButtonBar keeps the index valid by
    // hiding Next on the last page and Back on the first.
    m_stackedWidget->setCurrentIndex(m_stackedWidget->currentIndex() + 1);
    updateButtonBar();
}

void AddSettingView::backward()
{
    m_stackedWidget->setCurrentIndex(m_stackedWidget->currentIndex() - 1);
    updateButtonBar();
}

void AddSettingView::updateButtonBar()
{
    // Each call starts from the state of a middle page, and the cases below change only what
    // differs. Without this reset a button hidden on one page would stay hidden on the next.
    m_backButton->show();
    m_saveButton->hide();
    m_nextButton->show();
    m_topFrame->show();
    switch (m_stackedWidget->currentIndex()) {
    case SelectSpacePage: {
        m_topFrame->hide();
        m_backButton->hide();
        const QTableWidgetItem *selected =
            m_selectedIndex.isValid() ? m_tableWidget->item(m_selectedIndex.row(), 0) : nullptr;
        // Next needs a remembered row, a selection that still exists in the table and a safe that
        // has not expired.
        m_nextButton->setEnabled(selected && !m_tableWidget->selectedItems().isEmpty() &&
                                 !selected->data(expiredRole).toBool());
        break;
    }
    case SelectFoldersPage:
        // The model is updated first because this can regenerate the local folder, which the
        // condition for Next and showLocalFolder() then read. A local folder chosen by the user is
        // not touched.
        m_model.setRemoteFolder(m_remoteFolderComboBox->currentIndex() != 0, m_remoteFolderLineEdit->text());
        // Without a free local folder there is nothing to save into until the user picks one.
        m_nextButton->setEnabled(
            (m_remoteFolderComboBox->currentIndex() == 0 || !m_remoteFolderLineEdit->text().isEmpty()) &&
            !m_model.localFolder().isEmpty());
        showLocalFolder();
        break;
    case ChooseAutoSyncPage:
        // With encryption switched off in the configuration this is the last page, so Save takes
        // the place of Next and the encryption page is not reached.
        if (!ClientConfig::instance()->isEncryptionEnabled()) {
            m_nextButton->hide();
            m_saveButton->show();
        }
        break;
    case EncryptionPage:
        // Forced encryption is shown as a checked box that cannot be cleared, and save() reads the
        // box in the usual way.
        if (ClientConfig::instance()->isForceEncryption()) {
            m_encryptionCheckBox->setChecked(true);
            m_encryptionCheckBox->setEnabled(false);
        }
        m_nextButton->hide();
        m_saveButton->show();
        break;
    default:
        break;
    }
}

void AddSettingView::showLocalFolder()
{
    m_localFolderLineEdit->setText(m_model.localFolder());
    // A tool tip guesses whether its text is rich text; the conversion shows a path with markup
    // characters literally.
    m_localFolderLineEdit->setToolTip(Qt::convertFromPlainText(m_model.localFolder()));
}

void AddSettingView::on_remoteFolderComboBox_currentIndexChanged(int index)
{
    // Choosing a specific folder opens the folder request at once. If the user then picks nothing
    // and the line is empty, updateButtonBar keeps Next disabled.
    if (index != 0) {
        m_remoteFolderButton->setEnabled(true);
        m_remoteFolderLineEdit->setEnabled(true);
        on_remoteFolderButton_clicked();
    } else {
        m_remoteFolderButton->setEnabled(false);
        // Clearing a filled line emits textChanged and so already runs updateButtonBar, which sees
        // index 0 and puts the model back to "/".
        m_remoteFolderLineEdit->clear();
        m_remoteFolderLineEdit->setToolTip(QString());
        m_remoteFolderLineEdit->setEnabled(false);
        // The whole safe again: its root, not the id of the folder chosen before.
        const QTableWidgetItem *item =
            m_selectedIndex.isValid() ? m_tableWidget->item(m_selectedIndex.row(), 0) : nullptr;
        if (item)
            m_model.setRootFolderId(item->data(rootFolderIdRole).toString());
    }
    updateButtonBar();
}

void AddSettingView::on_remoteFolderButton_clicked()
{
    // Set for as long as the request is open, so that finishLoading() knows the counter is this
    // view's to close.
    m_waitingForFolders = true;
    CounterDialog::showCounter(tr("Files are being loaded…"), tr("Loading"), false, false);
    const FilesafeTO safe = m_fileSafeDao->getFileSafe(m_model.safeId());
    m_filesafeRI->getObjects(safe.safeId, QStringLiteral("/"), 0, QStringLiteral("d"),
                             Callback<FilesafeObjectsTO>(this, &AddSettingView::on_getRemoteFolders));
    // The form stays disabled until on_getRemoteFolders answers. That method reads the safe's id
    // from the model again, so the choice of safe must not change in between.
    setEnabled(false);
}

void AddSettingView::on_getRemoteFolders(const Result<FilesafeObjectsTO> &result)
{
    // Form, counter and flag are restored before the result is looked at, so a failure does not
    // leave the view locked.
    setEnabled(true);
    CounterDialog::finishCounter(counterFinishDelayMs);
    m_waitingForFolders = false;
    if (result.isSuccess()) {
        qInfo("AddSettingView::on_getRemoteFolders: Received list of folders: #%lld", result.value().count());
        const FilesafeTO safe = m_fileSafeDao->getFileSafe(m_model.safeId());
        auto *dialog = new RemoteFolderDialog(m_filesafeRI, safe, this);
        m_remoteFolderDialog = dialog;
        dialog->setRemoteFolders(result.value());
        dialog->show();
        // show() returns without waiting for the user, so connecting after it still comes before
        // any choice he can make.
        connect(dialog, &RemoteFolderDialog::folderSelected, this, &AddSettingView::on_remoteFolderSelected);
        return;
    }
    // The message comes from outside the program; escaping keeps control characters out of the
    // log.
    qWarning("AddSettingView::on_getRemoteFolders: Unable to get list of folders: %s",
             qUtf8Printable(StringUtil::escapeNonPrintable(result.message())));
    // Lower codes are only logged. In both cases the view keeps the folder line as it was, and the
    // folder button can start another request.
    if (int(result.errorCode()) >= firstServerSideErrorCode) {
        QPointer<MessageBoxDialog> box = MessageBoxDialog::createWarning(
            this, tr("Warning"), QString(),
            {tr("Please wait until the synchronisation of the data is completed and try again later.")},
            MessageBoxDialog::StandardButton::Ok);
        if (box) {
            box->setDeleteOnClose(true);
            box->showModal();
        }
    }
}

void AddSettingView::on_remoteFolderSelected(bool, const QString &fullPath, const QString &folderId)
{
    m_remoteFolderLineEdit->setText(fullPath);
    m_remoteFolderLineEdit->setToolTip(Qt::convertFromPlainText(fullPath));
    // Setting the text normally reaches the model through updateButtonBar already; this call also
    // covers a path equal to the one shown, for which textChanged is not emitted.
    m_model.setRemoteFolder(true, fullPath);
    // Without an id the model keeps its present root folder id.
    if (!folderId.isEmpty())
        m_model.setRootFolderId(folderId);
    updateButtonBar();
}

void AddSettingView::on_localFolderButton_clicked()
{
    const std::optional<QStringList> chosen =
        FolderPrompts::chooseFolders(this, tr("Select local folder to synchronize"));
    // An empty optional means the prompt was cancelled, an empty list that it ended without a
    // folder. Both leave the earlier choice in place.
    if (!chosen) {
        qInfo("AddSettingView::on_localFolderButton_clicked: select local folder canceled");
        return;
    }
    if (chosen->isEmpty()) {
        qInfo("AddSettingView::on_localFolderButton_clicked: no destination selected");
        return;
    }
    const QString path = chosen->first();
    const bool hidden = QFileInfo(path).isHidden();
    const bool isSafesRoot = path == m_dirUtil->getSyncRootPath();
    qDebug() << "AddSettingView::on_localFolderButton_clicked: dirSelectedIsHidden:" << hidden;
    qDebug() << "AddSettingView::on_localFolderButton_clicked: dirSelectedIsSafesRoot:" << isSafesRoot;
    // Hidden folders and the root folder of all safes are refused before anything in the model
    // changes.
    if (hidden || isSafesRoot) {
        MessageBoxDialog::warning(this, tr("Warning"), QString(),
                                  {tr("The selected folder cannot be used as encrypted safe folder.  \nPlease select "
                                      "another folder or choose the proposed default folder.")},
                                  MessageBoxDialog::StandardButton::Ok);
        return;
    }
    if (path.isEmpty() || DialogHelper::refuseUnwritableFolder(this, path))
        return;
    // A folder with visible content is not taken over directly: the user chooses between it and a
    // newly named one, and the answer arrives in useNewFolder or useExistingFolder. Either way the
    // question of creating a folder is settled, so the flag spares him a second one in
    // createLocalFolder().
    if (DialogHelper::hasVisibleEntries(path)) {
        askUseExistingFolder(path);
        m_createWithoutAsking = true;
        return;
    }
    m_model.setCustomLocalFolder(QDir::toNativeSeparators(path));
    showLocalFolder();
    // A folder without visible entries can be encrypted, so a lock left by an earlier choice is
    // lifted.
    m_encryptionCheckBox->setEnabled(true);
    m_encryptionCheckBox->setToolTip(QString());
    updateButtonBar();
}

void AddSettingView::askUseExistingFolder(const QString &path)
{
    auto *box = new MessageBoxDialog(
        MessageBoxDialog::Type::Warning, tr("Warning: Local folder already exists"), QString(),
        {tr("There is already a folder with the same name:<br />%1<br /><br />Would you like to:  \n- use the existing "
            "folder?  \n- create a new folder?")
             .arg(DialogHelper::messagePath(path))},
        false, 40, MessageBoxDialog::StandardButton::CreateNew | MessageBoxDialog::StandardButton::UseExisting, this);
    box->setObjectName(QStringLiteral("localFolderExistsBox"));
    box->setDeleteOnClose(true);
    // Accepting stands for creating a new folder, rejecting for using the existing one. The lambda
    // copies path, since the answer can come after this method has returned.
    connect(box, &MessageBoxDialog::accepted, this, &AddSettingView::useNewFolder);
    connect(box, &MessageBoxDialog::rejected, this, [this, path] { useExistingFolder(path); });
    box->showModal();
}

void AddSettingView::useNewFolder()
{
    // Drops the custom mark as well, so the local name follows later changes of the remote folder
    // again. updateButtonBar is needed because no free name may be left, which empties the folder
    // and disables Next.
    m_model.resetLocalFolder();
    showLocalFolder();
    updateButtonBar();
}

void AddSettingView::useExistingFolder(const QString &path)
{
    // The content is looked at again when the answer comes; if the folder has no visible entries
    // by then, the present choice is kept.
    if (!DialogHelper::hasVisibleEntries(path))
        return;
    m_model.setCustomLocalFolder(QDir::toNativeSeparators(path));
    showLocalFolder();
    lockEncryptionOff();
    updateButtonBar();
}

void AddSettingView::lockEncryptionOff()
{
    // The mark is removed before the box is disabled, so save() reads no encryption.
    // clearLocalFolderChoice() or the choice of an empty folder enables the box again.
    m_encryptionCheckBox->setChecked(false);
    m_encryptionCheckBox->setEnabled(false);
    m_encryptionCheckBox->setToolTip(tr("The folder you want to synchronise is not empty. To use local encryption "
                                        "please choose an empty folder."));
}

void AddSettingView::localEncryptionStateChanged(int state)
{
    // Only switching encryption on runs the hooks; this also happens when code sets the mark, as
    // for forced encryption.
    if (state != Qt::Checked)
        return;
    if (IDravoApplication *application = IDravoApplication::instance())
        application->runSysInfoHooks();
}

void AddSettingView::on_styleUpdate()
{
    const QString colour = DarkModeHandler::color(QStringLiteral("HYPERLINK"));
    // The whole text is rebuilt because the link's colour is written into its markup through %1.
    m_encryptionDescriptionLabel->setText(
        tr("<p>If this option is selected, your files are also encrypted locally. As a result, your files are then "
           "also protected if someone gains unauthorised access to your computer or removes the hard drive and "
           "connects it to another device.</p><ul style=\"margin-top: 12px;\"><li>You can identify encrypted folders "
           "in ${APP_NAME} by the word “encrypted”.</li><li>Encrypted folders are displayed without content if you "
           "are not logged into ${APP_NAME}.</li><li>As soon as you log into ${APP_NAME}, the files are decrypted and "
           "visible in the folder again.</li><li>For more information, please see our <a href=\"${URL_HELP}\" "
           "style=\"color: %1; text-decoration: underline;\">FAQs</a>.</li></ul>")
            .arg(colour));
    // An empty label means no safe has been chosen; the team safe icon fills the place until then
    // and does not replace a chosen safe's icon later.
    if (m_spaceLabel->text().isEmpty())
        m_spaceIcon->setPixmap(SpaceUtil::spaceIcon(QStringLiteral("TEAMSAFE"), m_spaceIcon->rect()));
}

void AddSettingView::resetFolderChoice()
{
    // Runs at the start and after a save. The empty name leaves the model without a local folder,
    // which blocks Next on the folder page and makes save() return early.
    clearLocalFolderChoice();
    m_model.selectSafe(QString());
}

void AddSettingView::clearLocalFolderChoice()
{
    // Lifts the lock of lockEncryptionOff() but does not touch the check mark. Clearing the flag
    // makes createLocalFolder() ask again for the next folder.
    m_encryptionCheckBox->setEnabled(true);
    m_encryptionCheckBox->setToolTip(QString());
    m_createWithoutAsking = false;
}

bool AddSettingView::createLocalFolder()
{
    const QString folder = m_model.localFolder();
    if (!m_createWithoutAsking) {
        const int answer =
            MessageBoxDialog::information(this, tr("Info"), QString(),
                                          {tr("The local folder does not exist:<br /><br />%1<br /><br />Create it?")
                                               .arg(DialogHelper::messagePath(folder))},
                                          MessageBoxDialog::StandardButton::Yes | MessageBoxDialog::StandardButton::No);
        // 0 stands for Yes here, as it is the one answer that goes on to create the folder. With
        // any other the setting is not stored and the dialog stays open.
        if (answer != 0)
            return false;
    }
    // mkpath also creates missing parent folders and succeeds if the folder is already there.
    if (QDir(folder).mkpath(QStringLiteral(".")))
        return true;
    MessageBoxDialog::information(this, tr("Info"), QString(),
                                  {tr("Cannot create folder:<br /><br />%1").arg(StringUtil::escapeMarkdown(folder))},
                                  MessageBoxDialog::StandardButton::Ok);
    return false;
}

void AddSettingView::save()
{
    const bool encrypted = m_encryptionCheckBox->isChecked();
    const bool autoSync = m_autoSyncCheckBox->isChecked();
    if (m_model.localFolder().isEmpty())
        return;
    QList<SyncSetting> conflicts;
    // Only builds the setting; nothing is stored until add() below, so the returns in between
    // leave no entry behind.
    SyncSetting setting = m_model.createSyncSetting(m_fileSafeDao, m_syncSettingsDao, &conflicts, autoSync, encrypted);
    if (!conflicts.isEmpty()) {
        // One conflict is enough to refuse, and the first is the one reported. own tells the
        // message whether the folder belongs to the logged-in account; without a session it counts
        // as someone else's.
        const SyncSetting &first = conflicts.first();
        DravoSession *session = DravoSession::instance();
        const bool own = session && session->userAccountName() == first.accountName();
        DialogHelper::showFolderAlreadyUsed(this, own, DialogHelper::messagePath(m_model.localFolder()),
                                            first.displaySafeName(), first.accountName());
        return;
    }
    // The folder must exist before the setting is stored, so a refusal or a failed creation ends
    // here with the dialog still open.
    if (!QFileInfo(m_model.localFolder()).isDir() && !createLocalFolder())
        return;
    if (m_syncSettingsDao->add(setting)) {
        // createSyncSetting left the id at 0, so the id sent here relies on add() having filled it
        // in. A manual setting, mode 1, is stored without being started.
        if (setting.mode() == 0)
            emit synchronizeNow(setting.id());
    } else {
        MessageBoxDialog::critical(this, tr("Error"), QString(), {tr("Too many encrypted safes")},
                                   MessageBoxDialog::StandardButton::Ok);
    }
    // Reached whether add() succeeded or not: after the error message the form is reset and closed
    // as well.
    resetFolderChoice();
    close();
}
