#pragma once

#include <QAction>

class ProgressInfo;

// The sync status line that heads the tray menu: the safe being worked on and how far the run has come.
// A label, never a command.
class StatusAction : public QAction
{
    Q_OBJECT

public:
    explicit StatusAction(QObject *parent);

public slots:
    // The record is read during the call: connect it directly.
    void on_syncProgress(bool ok, const ProgressInfo &pi);
    void show();
    void hide();
};
