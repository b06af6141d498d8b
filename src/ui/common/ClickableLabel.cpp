#include "ClickableLabel.h"

#include <QMouseEvent>

ClickableLabel::ClickableLabel(QWidget *parent, Qt::WindowFlags flags) : QLabel(parent, flags) {}

void ClickableLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // The label's own release handling (link activation) is left out on purpose: the click is the only reaction.
    if (event->button() == Qt::LeftButton)
        emit clicked();
}
