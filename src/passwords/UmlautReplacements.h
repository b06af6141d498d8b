#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The password manager's one table of accented letters and their plain spellings, applied pair after pair
// in this order. Upper-case umlauts and every letter not listed stay as they are.
const QList<QPair<QString, QString>> &umlautReplacements();

// The text with every pair of the table applied, comparing case-sensitively.
QString transliterateAccents(const QString &text);
