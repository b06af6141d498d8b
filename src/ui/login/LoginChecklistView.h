#pragma once

#include <QMap>
#include <QPointer>

#include "ILoginChecklistView.h"

class QLabel;
class QLayout;
namespace Ui {
class LoginChecklist;
}

// The progress column of the login screen: five rows, each with a light and a text. The second-factor row can
// be taken out and put back in its place.
class LoginChecklistView : public ILoginChecklistView
{
    Q_OBJECT
public:
    static constexpr int kLightSize = 16;

    explicit LoginChecklistView(QWidget *parent = nullptr);
    ~LoginChecklistView() override;

    void set2FALightVisible(bool visible) override;

public slots:
    void onSetCheckStatus(ILoginChecklistView::CHECK_STEP step, ILoginChecklistView::CHECK_STATUS checkStatus) override;
    void onInitAllCheckStates() override;

private:
    void setCheckStatus(CHECK_STEP step, CHECK_STATUS status);

    Ui::LoginChecklist *m_ui;
    QMap<CHECK_STATUS, QString> m_statusIcons;
    QMap<CHECK_STEP, QPointer<QLabel>> m_stepIndicators;
    QPointer<QLayout> m_secondFactorRow;
};
