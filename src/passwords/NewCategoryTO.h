#pragma once

#include <QJsonDocument>
#include <QString>

#include "PasswordViewModel.h"

// The body of creating or renaming a gateway category, and the safe a category operation names.
class NewCategoryTO
{
public:
    NewCategoryTO() = default;
    NewCategoryTO(int passwordSafeId, int safeType, const QString &categoryName);

    // {"safeId": {"type": ..., "id": ...}, "categoryName": ...}; the one writer of this body.
    QJsonDocument toJsonDocument() const;

    int passwordSafeId = 0;
    int safeType = PasswordViewModel::PRIVATE;
    QString categoryName;
};
