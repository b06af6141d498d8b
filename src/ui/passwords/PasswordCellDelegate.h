#pragma once

#include <QPoint>
#include <QString>
#include <QStyledItemDelegate>

class PasswordsView;
class QAbstractItemView;

// Draws a cell of the title, user name, password or web address column and, while the mouse is over a cell
// with text, lays an action button over its right edge. The button emits selected(); the delegate itself
// acts on nothing.
class PasswordCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    enum class Type { Title = 0, Username = 1, Password = 2, URL = 3 };
    Q_ENUM(Type)

    PasswordCellDelegate(PasswordsView *ownerView, QAbstractItemView *itemView, Type type);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    QString buttonText() const { return _buttonText; }

signals:
    // origin: a screen position 10 px below the button's top-left corner, for a tool tip.
    void selected(QPoint origin, QString pwdId, int safeId, QString cellData);
    // Clicks the most recent enabled hover button of this delegate, if it still exists.
    void activate();

private:
    void createHoverWidget(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    PasswordsView *_ownerView;
    QAbstractItemView *_itemView;
    QString _buttonText;
};
