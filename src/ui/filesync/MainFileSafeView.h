#pragma once

#include "Factory.h"
#include "IFileSyncSettingsView.h"
#include "IMainFileSafeView.h"
#include "ISyncHistoryView.h"

class MultiSyncher;
class Storage;

// PLACEHOLDER until the files tab is built: an empty page that keeps its two factories and answers the
// main view's calls without effect.
class MainFileSafeView : public IMainFileSafeView
{
    Q_OBJECT

public:
    MainFileSafeView(MultiSyncher *multiSyncher, Storage *storage,
                     Factory<IFileSyncSettingsView> syncSettingsViewFactory,
                     Factory<ISyncHistoryView> historyViewFactory, QWidget *parent);

public slots:
    void setSelectedTab(FILE_SAFE_TAB tab) override;
    void cleanup() override;

private:
    Factory<IFileSyncSettingsView> m_syncSettingsViewFactory;
    Factory<ISyncHistoryView> m_historyViewFactory;
};
