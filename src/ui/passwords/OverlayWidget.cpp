/*
 * Follows its parent through an event filter: a resize is copied and a newly added child makes it
 * rise to the top again.
 */
#include "OverlayWidget.h"

#include <QEvent>
#include <QResizeEvent>

OverlayWidget::OverlayWidget(QWidget *parent) : QWidget(parent)
{
    if (parent) {
        parent->installEventFilter(this);
        raise();
    }
}

bool OverlayWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent()) {
        if (event->type() == QEvent::Resize)
            resize(static_cast<QResizeEvent *>(event)->size());
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

bool OverlayWidget::event(QEvent *event)
{
    // The filter leaves the old parent before the change and joins the new one after it, so just
    // the current parent is watched.
    if (event->type() == QEvent::ParentAboutToChange) {
        if (parent())
            parent()->removeEventFilter(this);
    } else if (event->type() == QEvent::ParentChange) {
        if (parent()) {
            parent()->installEventFilter(this);
            raise();
        }
    }
    return QWidget::event(event);
}
