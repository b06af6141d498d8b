#pragma once

#include <QFrame>
#include <QString>

// The error line under the login pages.
class ILoginErrorView : public QFrame
{
    Q_OBJECT
public:
    explicit ILoginErrorView(QWidget *parent = nullptr) : QFrame(parent) {}

public slots:
    virtual void onClearMessage() = 0;
    virtual void onSetMessage(const QString &message) = 0;
};
