/*
 * Adds an action button to the hovered table cell while the view paints. paint() compares the
 * mouse state with the cell's index widget and creates or removes the button's frame. The button
 * captures the entry's ids and text when it is made, and the owner view decides by role whether it
 * may be used.
 */
#include "PasswordCellDelegate.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QFrame>
#include <QStyle>

#include "PasswordsView.h"
#include "PushButton.h"
#include "SafeAccessRights.h"

namespace {
QString textFor(PasswordCellDelegate::Type type)
{
    switch (type) {
    case PasswordCellDelegate::Type::Title:
        return PasswordCellDelegate::tr("Edit");
    case PasswordCellDelegate::Type::Username:
    case PasswordCellDelegate::Type::Password:
        return PasswordCellDelegate::tr("Copy");
    case PasswordCellDelegate::Type::URL:
        return PasswordCellDelegate::tr("Open");
    }
    return QString();
}
} // namespace

PasswordCellDelegate::PasswordCellDelegate(PasswordsView *ownerView, QAbstractItemView *itemView, Type type)
    : QStyledItemDelegate(itemView), _ownerView(ownerView), _itemView(itemView), _buttonText(textFor(type))
{
}

// Runs on each repaint, so the existing index widget is checked first; otherwise a hovered cell
// would get a new button every time. Cells without text get none.
void PasswordCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool mouseOver = option.state & QStyle::State_MouseOver;
    QWidget *indexWidget = _itemView->indexWidget(index);
    if (mouseOver && !indexWidget) {
        if (!index.data(Qt::DisplayRole).toString().isEmpty())
            createHoverWidget(option, index);
    } else if (!mouseOver && indexWidget) {
        // This runs inside the table's paint event: the frame goes once the event has been handled.
        _itemView->setIndexWidget(index, nullptr);
    }
    QStyledItemDelegate::paint(painter, option, index);
}

void PasswordCellDelegate::createHoverWidget(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cellOption(option);
    initStyleOption(&cellOption, index);

    auto *frame = new QFrame;
    frame->setGeometry(cellOption.rect);
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    // Style sheet rules that depend on a property are not evaluated again by themselves; unpolish
    // and polish apply them.
    frame->setProperty("isDelegateWithFrame", true);
    frame->style()->unpolish(frame);
    frame->style()->polish(frame);

    const QString pwdId = index.data(Qt::UserRole).toString();
    const int safeId = index.data(Qt::UserRole + 1).toInt();
    const auto role = SafeAccessRights::toUserRole(index.data(Qt::UserRole + 2).toInt());
    const int operation = _ownerView->operationForColumn(index.column());
    const QString cellData = index.data(Qt::DisplayRole).toString();

    auto *button = new PushButton(_buttonText, frame, PushButton::ButtonType::Other);
    button->setObjectName(QStringLiteral("cellButton"));
    // True means refused: the button is already disabled with a tool tip giving the reason, and
    // stays unconnected.
    if (!_ownerView->applyAccessRights(button, int(role), operation)) {
        connect(button, &QPushButton::clicked, this, [this, button, pwdId, safeId, cellData] {
            emit const_cast<PasswordCellDelegate *>(this)->selected(button->mapToGlobal(QPoint(0, 10)), pwdId, safeId,
                                                               cellData);
        });
        auto *self = const_cast<PasswordCellDelegate *>(this);
        // Drops the link to the previous button, so activate() clicks one button and not those of
        // cells hovered before.
        disconnect(self, &PasswordCellDelegate::activate, nullptr, nullptr);
        connect(self, &PasswordCellDelegate::activate, button, &QPushButton::click);
    }
    layout->addWidget(button, 0, Qt::AlignRight | Qt::AlignVCenter);
    frame->setLayout(layout);
    _itemView->setIndexWidget(index, frame);
}

QSize PasswordCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Rows are twice as high as their text needs, which leaves room for the button.
    size.setHeight(size.height() * 2);
    return size;
}
