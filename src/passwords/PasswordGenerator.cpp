/*
 * Builds passwords one character at a time, with every draw going through drawFrom. Random
 * passwords draw from one set assembled per call; memorizable ones chain syllables, then get two
 * digits, a closing special character and a capital first letter. The constructor fixes the letter
 * sets, the counts and the forbidden pairs, and the other methods only read them.
 */
#include "PasswordGenerator.h"

#include <QRandomGenerator>

namespace {

const QString lowercaseLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString uppercaseLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString closingSpecialCharacters = QStringLiteral("$!-%&+*");

// Every choice comes from the operating system's cryptographic source, uniform over the set: the
// process-wide generator could be predicted from other output of the process.
QChar drawFrom(const QString &set)
{
    // bounded excludes its upper limit, so the index runs from 0 to size - 1; an empty set has no
    // valid index and must not be passed.
    return set.at(int(QRandomGenerator::system()->bounded(quint32(set.size()))));
}

} // namespace

PasswordGenerator::PasswordGenerator()
    : m_syllableCount(5), m_closingSpecialCount(1), m_digitPosition(6),
      m_forbiddenSyllables(QStringLiteral("gy gj lj lu tj dj dy qy qa qe qi qj qo zo zi zj ze za zy zu ry rj bj wj "
                                          "wu wy ty xj cj xi xo xa xe cy xy xu py pj hy sy hj mj vj vu vy nj ny fy "
                                          "fj ka kj ko sj ky ku")
                               .split(QLatin1Char(' '))),
      m_consonants(QStringLiteral("bcdfghklmnpqrstvwxz")), m_vowels(QStringLiteral("aeijouy")),
      m_digits(QStringLiteral("1234567890")), m_specialCharacters(QStringLiteral("\\!@#$%&*()=+{}[]><.,:;/-"))
{
}

QString PasswordGenerator::characterSet(bool useUppercase, bool useSpecialCharacters, bool useNumbers) const
{
    // The lower-case letters are always in, so the set is never empty; with all three classes it
    // holds 26 + 26 + 24 + 10 = 86 characters.
    QString set = lowercaseLetters;
    if (useUppercase)
        set += uppercaseLetters;
    if (useSpecialCharacters)
        set += m_specialCharacters;
    if (useNumbers)
        set += m_digits;
    return set;
}

QString PasswordGenerator::generateRandomPassword(int length, bool useUppercase, bool useSpecialCharacters,
                                                  bool useNumbers) const
{
    const QString set = characterSet(useUppercase, useSpecialCharacters, useNumbers);
    QString password;
    for (int i = 0; i < length; ++i)
        password += drawFrom(set);
    return password;
}

QString PasswordGenerator::generateSyllable() const
{
    // Drawing both letters again until the pair is allowed keeps every allowed syllable equally likely.
    QString syllable;
    do {
        syllable = QString(drawFrom(m_consonants)) + drawFrom(m_vowels);
    } while (m_forbiddenSyllables.contains(syllable, Qt::CaseSensitive));
    return syllable;
}

QString PasswordGenerator::generateMemorizablePassword() const
{
    QString password;
    for (int i = 0; i < m_syllableCount; ++i)
        password += generateSyllable();
    // Five syllables give 10 characters, so position 6 falls right behind the third one:
    // "balocumido" with 4 and 7 becomes "balocu47mido".
    password.insert(m_digitPosition, drawFrom(m_digits));
    password.insert(m_digitPosition + 1, drawFrom(m_digits));
    for (int i = 0; i < m_closingSpecialCount; ++i)
        password += drawFrom(closingSpecialCharacters);
    password[0] = password.at(0).toUpper();
    return password;
}
