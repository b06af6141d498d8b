#include "MainFileSafeView.h"

// PLACEHOLDER: the files tab replaces this file.
MainFileSafeView::MainFileSafeView(MultiSyncher *, Storage *, Factory<IFileSyncSettingsView> syncSettingsViewFactory,
                                   Factory<ISyncHistoryView> historyViewFactory, QWidget *parent)
    : IMainFileSafeView(parent), m_syncSettingsViewFactory(std::move(syncSettingsViewFactory)),
      m_historyViewFactory(std::move(historyViewFactory))
{
    setObjectName(QStringLiteral("MainFileSafeView"));
}

void MainFileSafeView::setSelectedTab(FILE_SAFE_TAB) {}

void MainFileSafeView::cleanup() {}
