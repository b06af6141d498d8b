#pragma once

#include <QTableView>

// A table view whose header and row heights forms and style sheets can set as properties.
class TableView : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(int horizontalHeaderHeight READ horizontalHeaderHeight WRITE setHorizontalHeaderHeight
                   DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(
        int rowHeight READ defaultRowHeight WRITE setDefaultRowHeight DESIGNABLE true SCRIPTABLE true STORED true)

public:
    explicit TableView(QWidget *parent = nullptr);

    int horizontalHeaderHeight() const;
    void setHorizontalHeaderHeight(int height);
    // The default height of every row; QTableView's own rowHeight(row) stays as it is.
    int defaultRowHeight() const;
    void setDefaultRowHeight(int height);
};
