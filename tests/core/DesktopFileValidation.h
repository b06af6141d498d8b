#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// Checks a desktop entry with the freedesktop validator (desktop-file-utils): no error and no warning.
inline void validateDesktopFile(const QString &path)
{
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate is needed (package desktop-file-utils)");
    QProcess process;
    process.start(validator, {path});
    QVERIFY(process.waitForFinished(30000));
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    QVERIFY2(process.exitCode() == 0 && output.trimmed().isEmpty(), qPrintable(output));
}
