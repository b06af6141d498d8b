#pragma once

#include <QString>
#include <QStringList>

// Makes the passwords the suggest-password dialog offers: random ones over a character set the user
// composes, and memorizable ones of five pronounceable syllables with two digits and a closing special
// character. Keeps no state between calls and stores nothing.
class PasswordGenerator
{
public:
    PasswordGenerator();

    // length characters, each drawn independently from the lower-case letters plus the chosen classes;
    // no class is enforced. An empty text for a length of 0 or less.
    QString generateRandomPassword(int length, bool useUppercase, bool useSpecialCharacters, bool useNumbers) const;
    // 13 characters: capital consonant, vowel, consonant, vowel, consonant, vowel, two digits, consonant,
    // vowel, consonant, vowel, one of "$!-%&+*".
    QString generateMemorizablePassword() const;
    // The 24 special characters random passwords may use.
    QString specialCharacters() const { return m_specialCharacters; }

private:
    QString characterSet(bool useUppercase, bool useSpecialCharacters, bool useNumbers) const;
    QString generateSyllable() const;

    int m_syllableCount;
    int m_closingSpecialCount;
    int m_digitPosition;
    QStringList m_forbiddenSyllables;
    QString m_consonants;
    QString m_vowels;
    QString m_digits;
    QString m_specialCharacters;
};
