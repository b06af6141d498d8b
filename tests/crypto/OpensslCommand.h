#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// Runs the openssl command line on the input: the independent reader our formats are checked against.
inline QByteArray opensslCommand(const QStringList &arguments, const QByteArray &input = QByteArray())
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted())
        return "openssl did not start";
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished();
    return process.readAllStandardOutput();
}
