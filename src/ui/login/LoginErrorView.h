#pragma once

#include "ILoginErrorView.h"

namespace Ui {
class LoginErrorView;
}

// The error line: the login's messages, rich text whose links open in the desktop's browser.
class LoginErrorView : public ILoginErrorView
{
    Q_OBJECT
public:
    explicit LoginErrorView(QWidget *parent = nullptr);
    ~LoginErrorView() override;

    QString message() const;

public slots:
    void onClearMessage() override;
    void onSetMessage(const QString &message) override;

private:
    Ui::LoginErrorView *m_ui;
};
