/*
 * Ties a code input to a pattern and tests its text against whichever validator it holds at that
 * moment.
 */
#include "ITwoFAView.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

void ITwoFAView::setCodeValidator(const QString &pattern, QLineEdit *input, QObject *parent)
{
    input->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), parent));
}

bool ITwoFAView::isAcceptable(const QLineEdit *input)
{
    // validate() takes both arguments by non-const reference, hence the local variables.
    QString text = input->text();
    int position = 0;
    return !input->validator() || input->validator()->validate(text, position) == QValidator::Acceptable;
}
