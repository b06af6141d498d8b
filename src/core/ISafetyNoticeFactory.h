#pragma once

class QDialog;
class QWidget;

// Builds the box that warns about a detailed log level after a login. The log lives below the user
// interface, so the box itself comes from the interface library through this factory.
class ISafetyNoticeFactory
{
public:
    virtual ~ISafetyNoticeFactory() = default;

    // A new, hidden box with the given parent. It must declare a signal accepted() that only the
    // confirming button emits; the log connects to it by name.
    virtual QDialog *createNotice(QWidget *parent) = 0;
};
