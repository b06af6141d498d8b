#pragma once

#include "ILoginSpinnerView.h"

class QSvgWidget;
namespace Ui {
class LoginSpinnerView;
}

// The busy indicator: an animated picture in place of the form's placeholder.
class LoginSpinnerView : public ILoginSpinnerView
{
    Q_OBJECT
public:
    explicit LoginSpinnerView(QWidget *parent = nullptr);
    ~LoginSpinnerView() override;

    QSvgWidget *spinnerWidget() const { return m_spinnerWidget; }

public slots:
    void onShowSpinner() override;
    void onHideSpinner() override;

private:
    Ui::LoginSpinnerView *m_ui;
    QSvgWidget *m_spinnerWidget;
};
