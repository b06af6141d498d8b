/*
 * Ignores the object and cannot fail, so the error text is empty.
 */
#include "Nothing.h"

bool Nothing::loadFromJsonObject(const QJsonObject &)
{
    return true;
}

QString Nothing::errorString() const
{
    return QString();
}
