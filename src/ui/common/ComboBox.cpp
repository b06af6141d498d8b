#include "ComboBox.h"

#include <QListView>
#include <QStyleOptionComboBox>
#include <QStylePainter>

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    // A list view popup honours hidden rows; the default popup of some styles does not. Its padding comes from
    // the application's style sheet: set on the widget itself, it cut the open list to less than two rows.
    setView(new QListView(this));
}

bool ComboBox::isItemVisible(int row) const
{
    const auto *list = qobject_cast<QListView *>(view());
    return list && !list->isRowHidden(row);
}

void ComboBox::setItemVisible(int row, bool visible)
{
    if (auto *list = qobject_cast<QListView *>(view()))
        list->setRowHidden(row, !visible);
}

void ComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = painter.fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
