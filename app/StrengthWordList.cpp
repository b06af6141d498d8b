/*
 * Forwards to global functions of the same names; the leading :: keeps the methods from calling
 * themselves.
 */
#include "StrengthWordList.h"

#include <QString>

#include "PasswordStrength.h"

bool StrengthWordList::isGermanDictionaryLoaded()
{
    return ::isGermanDictionaryLoaded();
}

int StrengthWordList::loadGermanDictionary(const QString &base64)
{
    return int(::loadGermanDictionary(base64));
}
