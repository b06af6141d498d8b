#pragma once

#include <QFrame>

#include "TwoFactorMethod.h"

namespace Ui {
class Select2FAItem;
}

// One row of the second-factor selection: icon, header, description and a Select button that can be pressed
// only when the method is active.
class Select2FAItem : public QFrame
{
    Q_OBJECT
public:
    Select2FAItem(TwoFactorMethod method, TwoFactorMethodState state, QWidget *parent = nullptr);
    ~Select2FAItem() override;

    TwoFactorMethod method() const { return m_method; }

signals:
    void on2FASelected(TwoFactorMethod method);

public slots:
    void on_selectButton_clicked();
    void on_styleUpdate();

private:
    Ui::Select2FAItem *m_ui;
    const TwoFactorMethod m_method;
    QString m_iconPath;
};
