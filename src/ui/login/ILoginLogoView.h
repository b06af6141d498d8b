#pragma once

#include <QFrame>

// The brand's banner above the login screen; it keeps itself up to date.
class ILoginLogoView : public QFrame
{
    Q_OBJECT
public:
    explicit ILoginLogoView(QWidget *parent = nullptr) : QFrame(parent) {}
};
