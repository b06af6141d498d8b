/*
 * Opens the frame's protected wheel handler to calls from other classes.
 */
#include "SettingsFrame.h"

SettingsFrame::SettingsFrame(QWidget *parent) : QFrame(parent) {}

void SettingsFrame::passWheelEvent(QWheelEvent *event)
{
    wheelEvent(event);
}
