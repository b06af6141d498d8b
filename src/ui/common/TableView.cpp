/*
 * Passes the two height properties on to the headers, which hold the values.
 */
#include "TableView.h"

#include <QHeaderView>

TableView::TableView(QWidget *parent) : QTableView(parent) {}

int TableView::horizontalHeaderHeight() const
{
    return horizontalHeader()->height();
}

void TableView::setHorizontalHeaderHeight(int height)
{
    // A fixed height sets both minimum and maximum, so the layout cannot change it.
    horizontalHeader()->setFixedHeight(height);
}

int TableView::defaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void TableView::setDefaultRowHeight(int height)
{
    verticalHeader()->setDefaultSectionSize(height);
}
