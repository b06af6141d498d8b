/*
 * Builds a fixed 25 by 25 pixel label under the caller's object name, by which connectSlotsByName
 * in the parent can find its click slot.
 */
#include "FolderButton.h"

#include "ClickableLabel.h"

ClickableLabel *makeFolderButton(const char *objectName, QWidget *parent)
{
    auto *button = new ClickableLabel(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setText(QStringLiteral("..."));
    button->setFixedSize(25, 25);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    button->setLineWidth(0);
    button->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    button->setIndent(0);
    return button;
}
