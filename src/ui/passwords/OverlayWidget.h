#pragma once

#include <QWidget>

// A child widget that keeps itself the size of its parent and above the parent's other children.
class OverlayWidget : public QWidget
{
public:
    explicit OverlayWidget(QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
};
