#pragma once

#include "Factory.h"
#include "IFileSyncSettingsView.h"
#include "IMainFileSafeView.h"
#include "ISyncHistoryView.h"
#include "PushButton.h"

#include <QPointer>

class MultiSyncher;
class Storage;

namespace Ui {
class MainFileSafeView;
}

// The files tab: the synchronised folders and the sync activity as two sub-tabs, with the Sync button of the
// selected folder and the Sync All / Stop Sync button below them, kept in step with the sync engine's run.
// The chosen sub-tab is kept across logins and restarts.
class MainFileSafeView : public IMainFileSafeView
{
    Q_OBJECT

public:
    MainFileSafeView(MultiSyncher *multiSyncher, Storage *storage,
                     Factory<IFileSyncSettingsView> syncSettingsViewFactory,
                     Factory<ISyncHistoryView> historyViewFactory, QWidget *parent);
    ~MainFileSafeView() override;

    // Called by the folders view as its selection and the run change.
    void setSyncButtonEnabled(bool enabled);
    void setSyncButtonText(const QString &text);
    // Asks the sync engine to stop the run; one that finds no run going still gives the tab's buttons back.
    void requestStop();

    IFileSyncSettingsView *syncSettingsView() const { return m_syncSettingsView; }
    ISyncHistoryView *historyView() const { return m_historyView; }

public slots:
    void setSelectedTab(FILE_SAFE_TAB tab) override;
    void cleanup() override;
    void on_syncStarted();
    void on_syncFinished();
    void on_tabChanged(int tab);
    void on_syncAllCancelButtonClicked();
    void resetKeyboardFocus();
    void disableSyncAllButton();
    void enableSyncAllButton();
    void on_syncOneButtonClicked();

private:
    void setSyncAllType(PushButton::ButtonType type);

    Ui::MainFileSafeView *m_ui;
    // Asked only whether a stop found a run going.
    QPointer<MultiSyncher> m_multiSyncher;
    Storage *m_storage;
    ISyncHistoryView *m_historyView = nullptr;
    IFileSyncSettingsView *m_syncSettingsView = nullptr;
};
