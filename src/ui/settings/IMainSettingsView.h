#pragma once

#include <QFrame>

// The settings page of the main view, through which the main window and the application reach it.
class IMainSettingsView : public QFrame
{
    Q_OBJECT

public:
    explicit IMainSettingsView(QWidget *parent = nullptr) : QFrame(parent) {}
};
