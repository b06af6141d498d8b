#pragma once

#include <QDialog>

namespace Ui {
class SessionTerminatedDialog;
}

// Tells the user that the session has ended and a new login is needed; the next login closes it.
class SessionTerminatedDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SessionTerminatedDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~SessionTerminatedDialog() override;

    QString infoText() const;
    const QPixmap iconPixmap() const;

public slots:
    void onClose();
    void onSessionTimeout();
    void onLoggedIn();
    void on_styleUpdate();

private:
    Ui::SessionTerminatedDialog *m_ui;
};
