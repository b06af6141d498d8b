/*
 * Turns mouse moves into a row signal; positions without a table item emit nothing.
 */
#include "MouseSelectTableWidget.h"

#include <QMouseEvent>

MouseSelectTableWidget::MouseSelectTableWidget(QWidget *parent) : QTableWidget(parent) {}

void MouseSelectTableWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (QTableWidgetItem *hovered = itemAt(event->position().toPoint()))
        emit mouseMovedEvent(hovered->row());
}
