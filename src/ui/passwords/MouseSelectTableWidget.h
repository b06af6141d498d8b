#pragma once

#include <QTableWidget>

// The completion popup's table: reports the row under the mouse pointer, which the completer highlights.
class MouseSelectTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    explicit MouseSelectTableWidget(QWidget *parent);

signals:
    void mouseMovedEvent(int row);

protected:
    // Only reports the row: the table's own drag selection does not run.
    void mouseMoveEvent(QMouseEvent *event) override;
};
