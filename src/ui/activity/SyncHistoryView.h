#pragma once

#include "ISyncHistoryView.h"

class SyncHistoryDao;

// PLACEHOLDER until the activity view is built: shows no activity.
class SyncHistoryView : public ISyncHistoryView
{
    Q_OBJECT

public:
    SyncHistoryView(SyncHistoryDao *history, QWidget *parent);

public slots:
    void on_syncCanceled() override {}
    void on_syncProgress(bool, const ProgressInfo &) override {}
    void on_syncExecutedOne(bool, QString, SyncAction) override {}
    void on_syncFinished() override {}
    void resetModel() override {}
};
