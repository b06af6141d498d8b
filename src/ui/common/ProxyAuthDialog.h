#pragma once

#include <QDialog>

namespace Ui {
class ProxyAuthDialog;
}

// Asks for the user name and password of a web proxy that demands authentication.
class ProxyAuthDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProxyAuthDialog(QWidget *parent = nullptr);
    ~ProxyAuthDialog() override;

    void setText(const QString &text);
    QString text() const;
    QString username() const;
    QString password() const;
    // For whoever answers the dialog in place of the user.
    void setCredentials(const QString &username, const QString &password);

private:
    Ui::ProxyAuthDialog *m_ui;
};
