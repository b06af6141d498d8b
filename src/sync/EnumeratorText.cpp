/*
 * Formats a value through Qt's enumeration data; valueToKey gives null for a value without an
 * enumerator.
 */
#include "EnumeratorText.h"

QString enumeratorText(const QMetaEnum &enumeration, int value)
{
    const char *key = enumeration.valueToKey(value);
    const QString name = key ? QString::fromLatin1(key) : QStringLiteral("UnknownEnumValue");
    return QStringLiteral("%1[%2]").arg(name).arg(value);
}
