#pragma once

#include <QJsonObject>
#include <QString>

#include "Result.h"

// The transfer object of answers that carry no data: it accepts every JSON object.
class Nothing
{
public:
    bool loadFromJsonObject(const QJsonObject &object);
    QString errorString() const;
};

using EmptyResult = Result<Nothing>;
