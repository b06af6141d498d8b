/*
 * Joins the folder list, the history and two buttons to the sync engine. A click first disables
 * both buttons and then emits a request; the engine's signals go to the two views and to this tab,
 * which gives the Sync All button back, as a stop button while a run goes on and as Sync All after
 * it. That button's type is the state to watch: it decides what a click asks for and whether an
 * empty folder list may disable the button. The single-folder button is given back through
 * setSyncButtonEnabled, which the folder list calls.
 */
#include "MainFileSafeView.h"
#include "ui_MainFileSafeView.h"

#include "IDravoApplication.h"
#include "MultiSyncher.h"
#include "Storage.h"

#include <QStyle>

namespace {
const QString tabKey = QStringLiteral("TAB");
// The blanks widen the tabs.
const QString tabPadding = QStringLiteral("      ");

// Style sheet rules on a property are matched when a widget is polished, so a changed button type
// may not show without this.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}
} // namespace

MainFileSafeView::MainFileSafeView(MultiSyncher *multiSyncher, Storage *storage,
                                   Factory<IFileSyncSettingsView> syncSettingsViewFactory,
                                   Factory<ISyncHistoryView> historyViewFactory, QWidget *parent)
    : IMainFileSafeView(parent), m_ui(new Ui::MainFileSafeView), m_multiSyncher(multiSyncher), m_storage(storage)
{
    m_ui->setupUi(this);

    // The ui must be set up by now: the folder list gets this tab as parent and may call its
    // button setters, which use m_ui.
    m_syncSettingsView = syncSettingsViewFactory(this);
    if (multiSyncher) {
        connect(m_syncSettingsView, &IFileSyncSettingsView::syncOneRequested, multiSyncher, &MultiSyncher::startSync);
        connect(this, &MainFileSafeView::syncAllRequested, multiSyncher, &MultiSyncher::startFullSync);
        connect(this, &MainFileSafeView::stopSyncRequested, multiSyncher, &MultiSyncher::stopSync);
    }
    connect(m_syncSettingsView, &IFileSyncSettingsView::warningCountChanged, this,
            &MainFileSafeView::warningCountChanged);
    connect(this, &MainFileSafeView::doReloadSyncSettings, m_syncSettingsView,
            &IFileSyncSettingsView::reloadSyncSettings);
    connect(m_syncSettingsView, &IFileSyncSettingsView::syncSettingIsEmpty, this,
            &MainFileSafeView::disableSyncAllButton);
    connect(m_syncSettingsView, &IFileSyncSettingsView::syncSettingIsNotEmpty, this,
            &MainFileSafeView::enableSyncAllButton);
    if (multiSyncher) {
        // Qt calls slots in the order of connection, so on each of these signals the folder list
        // acts before the tab's own slots, connected further down.
        connect(multiSyncher, &MultiSyncher::syncStarted, m_syncSettingsView, &IFileSyncSettingsView::on_syncStarted);
        connect(multiSyncher, &MultiSyncher::syncFinished, m_syncSettingsView, &IFileSyncSettingsView::syncFinished);
        connect(multiSyncher, &MultiSyncher::syncCanceled, m_syncSettingsView, &IFileSyncSettingsView::syncCanceled);
        connect(multiSyncher, &MultiSyncher::syncCouldNotStart, m_syncSettingsView,
                &IFileSyncSettingsView::syncCouldNotStart);
    }

    m_historyView = historyViewFactory(this);
    if (multiSyncher) {
        // The progress record is read during the call only.
        connect(multiSyncher, &MultiSyncher::syncProgress, m_historyView, &ISyncHistoryView::on_syncProgress,
                Qt::DirectConnection);
        connect(multiSyncher, &MultiSyncher::syncCanceled, m_historyView, &ISyncHistoryView::on_syncCanceled);
        connect(multiSyncher, &MultiSyncher::syncExecutedOne, m_historyView, &ISyncHistoryView::on_syncExecutedOne);
        connect(multiSyncher, &MultiSyncher::syncFinished, m_historyView, &ISyncHistoryView::on_syncFinished);
    }

    m_ui->tabWidget->setElideMode(Qt::ElideNone);
    // Added in the order of FILE_SAFE_TAB, because setSelectedTab and on_tabChanged use its values
    // as tab indexes.
    m_ui->tabWidget->addTab(m_syncSettingsView, tabPadding + tr("Synchronized Folders") + tabPadding);
    m_ui->tabWidget->addTab(m_historyView, tabPadding + tr("Activity") + tabPadding);

    // Connected after the tabs are added, or adding the first could store index 0 over the saved
    // one; and before the saved index is set, so that on_tabChanged hides the Sync button when the
    // activity tab is restored.
    connect(m_ui->tabWidget, &QTabWidget::currentChanged, this, &MainFileSafeView::on_tabChanged);
    setFocusPolicy(Qt::NoFocus);

    if (multiSyncher) {
        connect(multiSyncher, &MultiSyncher::syncStarted, this, &MainFileSafeView::on_syncStarted);
        connect(multiSyncher, &MultiSyncher::syncFinished, this, &MainFileSafeView::on_syncFinished);
        connect(multiSyncher, &MultiSyncher::syncCanceled, this, &MainFileSafeView::on_syncFinished);
        // A run can fail after it has begun (the safe list cannot be fetched): without this the button would
        // keep offering to stop a run that no longer exists.
        connect(multiSyncher, &MultiSyncher::syncCouldNotStart, this, &MainFileSafeView::on_syncFinished);
    }

    // The released signal comes before clicked, so the focus has moved to the folder list before
    // the click slot disables the button.
    connect(m_ui->syncAllButton, &QPushButton::released, this, &MainFileSafeView::resetKeyboardFocus);
    connect(m_ui->syncSettingNowButton, &QPushButton::released, this, &MainFileSafeView::resetKeyboardFocus);
    connect(m_ui->syncAllButton, &QPushButton::clicked, this, &MainFileSafeView::on_syncAllCancelButtonClicked);
    connect(m_ui->syncSettingNowButton, &QPushButton::clicked, this, &MainFileSafeView::on_syncOneButtonClicked);

    // Needed before the enable and disable calls below, which act only on a button of type
    // SyncAll.
    setSyncAllType(PushButton::ButtonType::SyncAll);

    if (m_storage) {
        const QVariantMap stored = m_storage->load(this);
        if (stored.contains(tabKey))
            m_ui->tabWidget->setCurrentIndex(stored.value(tabKey).toInt());
    }

    // Signals the folder list sent while it was being built reached no slot of this tab, so its
    // state is asked for once here.
    if (m_syncSettingsView->isSyncSettingEmpty()) {
        disableSyncAllButton();
        setSyncButtonEnabled(false);
    } else {
        enableSyncAllButton();
        setSyncButtonEnabled(true);
    }
}

MainFileSafeView::~MainFileSafeView()
{
    delete m_ui;
}

void MainFileSafeView::setSyncButtonEnabled(bool enabled)
{
    m_ui->syncSettingNowButton->setEnabled(enabled);
    m_ui->syncSettingNowButton->setType(PushButton::ButtonType::Sync);
    repolish(m_ui->syncSettingNowButton);
}

void MainFileSafeView::setSyncButtonText(const QString &text)
{
    m_ui->syncSettingNowButton->setText(text);
}

void MainFileSafeView::setSelectedTab(FILE_SAFE_TAB tab)
{
    m_ui->tabWidget->setCurrentIndex(tab);
}

void MainFileSafeView::cleanup()
{
    m_historyView->resetModel();
}

void MainFileSafeView::setSyncAllType(PushButton::ButtonType type)
{
    PushButton *button = m_ui->syncAllButton;
    button->setType(type);
    repolish(button);
    if (type == PushButton::ButtonType::SyncAll)
        button->setText(tr("Sync All"));
    else if (type == PushButton::ButtonType::SyncCancel)
        button->setText(tr("Stop Sync"));
}

void MainFileSafeView::on_syncStarted()
{
    setSyncAllType(PushButton::ButtonType::SyncCancel);
    // The click that asked for the run disabled the button; it comes back here as the way to stop
    // that run.
    m_ui->syncAllButton->setEnabled(true);
}

void MainFileSafeView::on_syncFinished()
{
    setSyncAllType(PushButton::ButtonType::SyncAll);
    m_ui->syncAllButton->setEnabled(true);
}

void MainFileSafeView::on_tabChanged(int tab)
{
    if (m_storage)
        m_storage->store(this, QVariantMap{{tabKey, tab}}, Storage::Persist);
    m_ui->syncSettingNowButton->setVisible(tab != FILE_SAFE_TAB_ACTIVITY);
}

void MainFileSafeView::on_syncAllCancelButtonClicked()
{
    // Disabled before the request goes out: a run that starts within the emit enables the button
    // again through on_syncStarted, which disabling afterwards would undo.
    m_ui->syncAllButton->setEnabled(false);
    m_ui->syncSettingNowButton->setEnabled(false);
    switch (m_ui->syncAllButton->type()) {
    case PushButton::ButtonType::SyncAll:
        emit syncAllRequested();
        break;
    case PushButton::ButtonType::SyncCancel:
        requestStop();
        break;
    default:
        break;
    }
}

void MainFileSafeView::requestStop()
{
    emit stopSyncRequested();
    // No run was going whose end would give the buttons back (the tab missed that end): they come back now.
    if (!m_multiSyncher || !m_multiSyncher->isSyncing()) {
        // Follows the order of a cancelled run's signals: folder list, history, then the tab's own
        // button.
        m_syncSettingsView->syncCanceled();
        m_historyView->on_syncCanceled();
        on_syncFinished();
    }
}

void MainFileSafeView::resetKeyboardFocus()
{
    m_syncSettingsView->setFocus(Qt::OtherFocusReason);
}

void MainFileSafeView::disableSyncAllButton()
{
    // A button that offers the stop must stay usable even when the folder list becomes empty
    // during a run.
    if (m_ui->syncAllButton->type() == PushButton::ButtonType::SyncAll)
        m_ui->syncAllButton->setEnabled(false);
}

void MainFileSafeView::enableSyncAllButton()
{
    if (m_ui->syncAllButton->type() == PushButton::ButtonType::SyncAll)
        m_ui->syncAllButton->setEnabled(true);
}

void MainFileSafeView::on_syncOneButtonClicked()
{
    m_ui->syncAllButton->setEnabled(false);
    m_ui->syncSettingNowButton->setEnabled(false);
    if (IDravoApplication *application = IDravoApplication::instance())
        application->setStatusMessage(tr("Synchronization started."));
    // Emits the folder list's own signal, so the request takes the connection made in the
    // constructor to MultiSyncher::startSync. The status message is set before it, so that one
    // from a run that fails at once would come later.
    emit m_syncSettingsView->syncOneRequested(m_syncSettingsView->getCurrentSyncSetting().id());
}
