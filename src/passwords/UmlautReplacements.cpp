/*
 * Replaces accented letters by running one fixed table of pairs over the whole text. Every
 * replacement consists of plain ASCII letters and no key does, so no pair changes what an earlier
 * one produced: "Müßig" becomes "Mueßig", then "Muessig".
 */
#include "UmlautReplacements.h"

const QList<QPair<QString, QString>> &umlautReplacements()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("ä"), QStringLiteral("ae")}, {QStringLiteral("ö"), QStringLiteral("oe")},
        {QStringLiteral("ü"), QStringLiteral("ue")}, {QStringLiteral("ß"), QStringLiteral("ss")},
        {QStringLiteral("Á"), QStringLiteral("A")},  {QStringLiteral("à"), QStringLiteral("a")},
        {QStringLiteral("â"), QStringLiteral("a")},  {QStringLiteral("á"), QStringLiteral("a")},
        {QStringLiteral("ç"), QStringLiteral("c")},  {QStringLiteral("È"), QStringLiteral("E")},
        {QStringLiteral("è"), QStringLiteral("e")},  {QStringLiteral("é"), QStringLiteral("e")},
        {QStringLiteral("ê"), QStringLiteral("e")},  {QStringLiteral("ë"), QStringLiteral("e")},
        {QStringLiteral("Í"), QStringLiteral("I")},  {QStringLiteral("İ"), QStringLiteral("I")},
        {QStringLiteral("î"), QStringLiteral("i")},  {QStringLiteral("í"), QStringLiteral("i")},
        {QStringLiteral("ï"), QStringLiteral("i")},  {QStringLiteral("Ò"), QStringLiteral("O")},
        {QStringLiteral("ó"), QStringLiteral("o")},  {QStringLiteral("ô"), QStringLiteral("o")},
        {QStringLiteral("Ú"), QStringLiteral("U")},  {QStringLiteral("Ù"), QStringLiteral("U")},
        {QStringLiteral("ú"), QStringLiteral("u")},
    };
    return table;
}

QString transliterateAccents(const QString &text)
{
    QString result = text;
    // An insensitive comparison would let the pair for "é" turn the unlisted "É" into a lower-case
    // "e".
    for (const auto &pair : umlautReplacements())
        result.replace(pair.first, pair.second, Qt::CaseSensitive);
    return result;
}
