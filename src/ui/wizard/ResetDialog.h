#pragma once

#include "ILoginDialogs.h"

#include <QDialog>

namespace Ui {
class ResetDialog;
}

// Offered during a login when the account's database key is missing or damaged: lists the safes whose local
// copies a reset deletes and asks for "Reset" (1) or "Cancel" (0, also Escape and closing the window).
class ResetDialog : public QDialog, public IResetDialog
{
    Q_OBJECT

public:
    explicit ResetDialog(QWidget *parent = nullptr);
    ~ResetDialog() override;

    void setSafes(const QList<SyncSetting> &settings) override;
    int exec() override { return QDialog::exec(); }

public slots:
    void on_styleUpdate();
    void on_accept();
    void on_reject();

private:
    Ui::ResetDialog *m_ui;
};
