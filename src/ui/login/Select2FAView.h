#pragma once

#include <QFrame>
#include <QMap>

#include "TwoFactorMethod.h"

namespace Ui {
class Select2FAView;
}

// The second-factor selection: one row per offered method (Tandrel excepted), in method order.
class Select2FAView : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kTopSpacing = 100;

    explicit Select2FAView(QWidget *parent = nullptr);
    ~Select2FAView() override;

    // Rebuilds the rows; the old ones are deleted through the event loop.
    void set2FAMethods(const QMap<TwoFactorMethod, TwoFactorMethodState> &methods);

signals:
    void on2FASelected(TwoFactorMethod method);

private:
    void addSeparator();

    Ui::Select2FAView *m_ui;
};
