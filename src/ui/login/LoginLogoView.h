#pragma once

#include "ILoginLogoView.h"

namespace Ui {
class LoginLogo;
}

// The brand's banner, drawn again for each colour mode.
class LoginLogoView : public ILoginLogoView
{
    Q_OBJECT
public:
    explicit LoginLogoView(QWidget *parent = nullptr);
    ~LoginLogoView() override;

public slots:
    void on_styleUpdate();

private:
    Ui::LoginLogo *m_ui;
};
