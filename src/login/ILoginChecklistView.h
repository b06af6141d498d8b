#pragma once

#include <QFrame>

// The checklist of the login screen: one light per stage of a login. The login names its steps and their
// states.
class ILoginChecklistView : public QFrame
{
    Q_OBJECT
public:
    // Of type int: the states pass step - 1 and other values outside the list, which must stay defined.
    enum CHECK_STEP : int {
        INITIALISATION = 0,
        CONNECTION = 1,
        CREDENTIALS = 2,
        TANDREL = 3,
        FINISH = 4,
    };
    Q_ENUM(CHECK_STEP)
    enum CHECK_STATUS : int {
        NONE = 0,
        STARTED = 1,
        DONE = 2,
        FAILED = 3,
    };
    Q_ENUM(CHECK_STATUS)

    explicit ILoginChecklistView(QWidget *parent = nullptr) : QFrame(parent) {}

    // Shows or removes the second-factor row.
    virtual void set2FALightVisible(bool visible) = 0;

public slots:
    // Every earlier step done, this one at the status, every later one not started.
    virtual void onSetCheckStatus(ILoginChecklistView::CHECK_STEP step,
                                  ILoginChecklistView::CHECK_STATUS checkStatus) = 0;
    virtual void onInitAllCheckStates() = 0;
};
