#pragma once

#include <QList>
#include <QString>

// The tables of the current schema, in the order a new database creates them. The statements
// are kept exactly as older versions wrote them, because files in the field carry them.
namespace DatabaseSchema {

struct Table
{
    QString name;
    QString createStatement;
    // Created only together with the table; empty when the table has no index.
    QString indexStatement;
    // Critical log line when the table cannot be created; %1..%3 take the error's database
    // text, driver text and native code.
    QString createFailedLog;
};

const QList<Table> &tables();

} // namespace DatabaseSchema
