#pragma once

#include <QFrame>

// The section frame of the settings page; a child slider hands it the wheel events it refuses.
class SettingsFrame : public QFrame
{
    Q_OBJECT

public:
    explicit SettingsFrame(QWidget *parent = nullptr);

    // The frame's own wheel handling ignores the event, so Qt offers it to the enclosing scroll area.
    void passWheelEvent(QWheelEvent *event);
};
