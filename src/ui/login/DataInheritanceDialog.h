#pragma once

#include <QDialog>

namespace Ui {
class DataInheritanceDialog;
}

// The modal question at a login after someone triggered the data inheritance. It can be left only through
// one of its two confirmations: Escape and every other close are refused, so the login never waits unanswered.
class DataInheritanceDialog : public QDialog
{
    Q_OBJECT
public:
    // Seconds since the epoch.
    DataInheritanceDialog(quint32 executionTime, QWidget *parent = nullptr);
    ~DataInheritanceDialog() override;

signals:
    void inheritanceConfirmed(bool inheritanceStopped);

public slots:
    void on_inheritanceConfirmed(bool inheritanceStopped);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Ui::DataInheritanceDialog *m_ui;
    bool m_answered = false;
};
