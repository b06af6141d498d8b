/*
 * Holds a category name with its safe and writes both as JSON, the safe's type as text beside its
 * id.
 */
#include "NewCategoryTO.h"

#include <QJsonObject>

NewCategoryTO::NewCategoryTO(int passwordSafeId, int safeType, const QString &categoryName)
    : passwordSafeId(passwordSafeId), safeType(safeType), categoryName(categoryName)
{
}

QJsonDocument NewCategoryTO::toJsonDocument() const
{
    return QJsonDocument(
        QJsonObject{{"safeId", QJsonObject{{"type", safeTypeToString(safeType)}, {"id", passwordSafeId}}},
                    {"categoryName", categoryName}});
}
