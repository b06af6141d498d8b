/*
 * Fills a vertical list with one row per selectable second factor and passes a row's choice on as
 * its own signal.
 */
#include "Select2FAView.h"

#include "ui_Select2FAView.h"

#include "Select2FAItem.h"

#include <QDebug>
#include <QSpacerItem>

Select2FAView::Select2FAView(QWidget *parent) : QFrame(parent), m_ui(new Ui::Select2FAView)
{
    m_ui->setupUi(this);
}

Select2FAView::~Select2FAView()
{
    delete m_ui;
}

void Select2FAView::set2FAMethods(const QMap<TwoFactorMethod, TwoFactorMethodState> &methods)
{
    qDebug() << "Select2FAView::set2FAMethods count:" << methods.size();
    QVBoxLayout *list = m_ui->verticalLayout;
    // takeAt() gives up ownership of the item, and deleting an item does not delete its widget, so
    // both are handled. The spacer has no widget.
    while (QLayoutItem *item = list->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The spacer was removed with the rows, so it is added again on each rebuild.
    list->addItem(new QSpacerItem(1, kTopSpacing, QSizePolicy::Fixed, QSizePolicy::Fixed));
    addSeparator();
    for (auto it = methods.cbegin(); it != methods.cend(); ++it) {
        // Skipped methods get no separator either: two remaining methods give two rows and three
        // lines.
        if (it.key() == TWO_FACTOR_NONE || it.key() == TWO_FACTOR_TANDREL)
            continue;
        qDebug() << "Select2FAView::set2FAMethods adding row for:" << twoFactorMethodToString(it.key());
        auto *row = new Select2FAItem(it.key(), it.value(), this);
        connect(row, &Select2FAItem::on2FASelected, this, &Select2FAView::on2FASelected);
        list->addWidget(row);
        addSeparator();
    }
}

void Select2FAView::addSeparator()
{
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_ui->verticalLayout->addWidget(line);
}
