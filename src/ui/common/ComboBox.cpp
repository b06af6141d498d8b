#include "ComboBox.h"

#include <QListView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace {
// Draws the rows of the open list through the style sheet (their "::item" rules) and gives each at least the
// height of the closed box: the combo box's own delegate drew them as high as their text, cramped together.
class ComboBoxRowDelegate : public QStyledItemDelegate
{
public:
    explicit ComboBoxRowDelegate(ComboBox *box) : QStyledItemDelegate(box), m_box(box) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(size.height(), m_box->sizeHint().height()));
        return size;
    }

private:
    ComboBox *m_box;
};
} // namespace

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    // A list view popup honours hidden rows; the default popup of some styles does not. Its padding comes from
    // the application's style sheet: set on the widget itself, it cut the open list to less than two rows.
    setView(new QListView(this));
    setItemDelegate(new ComboBoxRowDelegate(this));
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
