#pragma once

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>

// One category of a gateway safe.
class CategoryTO
{
public:
    bool loadFromJsonObject(const QJsonObject &json);
    // The body of creating or renaming this category.
    QJsonDocument toJsonObject() const;
    QString errorString() const { return m_errorString; }

    int id = 0;
    int version = 0;
    int safeId = 0;
    int safeType = 0;
    QDateTime createdTimestamp;
    QDateTime modifiedTimestamp;
    QString categoryName;

private:
    QString m_errorString;
};

// The categories of one gateway safe.
class CategoryListTO
{
public:
    bool loadFromJsonObject(const QJsonObject &json);
    QString errorString() const { return m_errorString; }

    QList<CategoryTO> categories;

private:
    QString m_errorString;
};
