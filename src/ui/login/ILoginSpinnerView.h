#pragma once

#include <QFrame>

// The busy indicator above the login checklist.
class ILoginSpinnerView : public QFrame
{
    Q_OBJECT
public:
    explicit ILoginSpinnerView(QWidget *parent = nullptr) : QFrame(parent) {}

public slots:
    virtual void onShowSpinner() = 0;
    virtual void onHideSpinner() = 0;
};
