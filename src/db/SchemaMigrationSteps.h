#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The fixed chain of schema steps that brings an older database file to the current version;
// each step applies only to a file at its starting version.
namespace SchemaMigrationSteps {

struct Step
{
    QString from;
    QString to;
    QStringList statements;
};

const QList<Step> &steps();

} // namespace SchemaMigrationSteps
