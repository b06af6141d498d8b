#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "FilesafeTO.h"

// The answer of the file-safe list: every safe of the user, in display order.
class FilesafesTO
{
public:
    FilesafesTO() = default;

    bool loadFromJsonObject(const QJsonObject &data);
    QString errorString() const { return m_errorString; }

    QList<FilesafeTO> filesafes;

private:
    QString m_errorString;
};
