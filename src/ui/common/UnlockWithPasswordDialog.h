#pragma once

#include <QDialog>

namespace Ui {
class UnlockWithPasswordDialog;
}

// Asks for the account password. It only collects the text: the caller checks it and may show the next
// dialog with its error line visible.
class UnlockWithPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit UnlockWithPasswordDialog(QWidget *parent = nullptr);
    ~UnlockWithPasswordDialog() override;

    void setErrorVisible(bool visible);
    bool isErrorVisible() const;
    QString password() const;

public slots:
    void on_styleUpdate();

private:
    Ui::UnlockWithPasswordDialog *m_ui;
};
