#pragma once

#include <QSlider>

// A slider that the mouse wheel never moves: inside a SettingsFrame the wheel scrolls the page instead.
class SettingsSlider : public QSlider
{
    Q_OBJECT

public:
    explicit SettingsSlider(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
