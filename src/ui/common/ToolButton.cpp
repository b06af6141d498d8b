#include "ToolButton.h"

ToolButton::ToolButton(QWidget *parent) : QToolButton(parent) {}
