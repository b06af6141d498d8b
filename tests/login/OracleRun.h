#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

// Runs the independent SRP computation of data/srp_oracle.py on the given values.
inline QJsonObject runSrpOracle(const QJsonObject &given)
{
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral(KELVARA_TEST_DATA_DIR "/srp_oracle.py")});
    if (!python.waitForStarted())
        return QJsonObject{{"error", "python3 did not start"}};
    python.write(QJsonDocument(given).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QJsonObject{{"error", QString::fromUtf8(python.readAllStandardError())}};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}
