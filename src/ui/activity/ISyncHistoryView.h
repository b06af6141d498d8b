#pragma once

#include "SyncAction.h"

#include <QFrame>
#include <QString>

class ProgressInfo;

// The activity view, the second sub-tab of the files tab.
class ISyncHistoryView : public QFrame
{
    Q_OBJECT

public:
    explicit ISyncHistoryView(QWidget *parent = nullptr) : QFrame(parent) {}

public slots:
    virtual void on_syncCanceled() = 0;
    // The record is read during the call only: connect it directly.
    virtual void on_syncProgress(bool ok, const ProgressInfo &pi) = 0;
    virtual void on_syncExecutedOne(bool ok, QString msg, SyncAction sa) = 0;
    virtual void on_syncFinished() = 0;
    // Empties the table and loads it again for the user now logged in.
    virtual void resetModel() = 0;
};
