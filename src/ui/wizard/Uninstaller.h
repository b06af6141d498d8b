#pragma once

#include <QObject>

class QWidget;

// PLACEHOLDER until the uninstaller is built: opens nothing.
class Uninstaller : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void showWizard(QWidget *parent);
};
