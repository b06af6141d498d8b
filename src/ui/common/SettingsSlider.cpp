#include "SettingsSlider.h"

#include "SettingsFrame.h"

SettingsSlider::SettingsSlider(QWidget *parent) : QSlider(parent) {}

void SettingsSlider::wheelEvent(QWheelEvent *event)
{
    // Elsewhere the event stays accepted and goes no further, so neither the value nor a view moves.
    if (auto *frame = qobject_cast<SettingsFrame *>(parent()))
        frame->passWheelEvent(event);
}
