#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;

// Compares the running version and stage with those of the last successful run and, on a downgrade
// or a stage change without a new version, asks the user whether to go on.
class VersionStageCheck
{
    // The box's texts belong to the application's start.
    Q_DECLARE_TR_FUNCTIONS(DravoApplication)

public:
    enum class Change { None, Upgrade, Downgrade, StageChange };

    VersionStageCheck(QString appName, QString runningVersion, QString runningStage, QString lastVersion,
                      QString lastStage);

    Change change() const { return m_change; }
    // True when the version or the stage changed in this start.
    bool versionOrStageChanged() const { return m_change != Change::None; }
    // Shows the box that a downgrade or a stage change needs; true when the start goes on.
    bool confirm(QWidget *parent = nullptr) const;

private:
    QString m_appName;
    QString m_runningVersion;
    QString m_runningStage;
    QString m_lastVersion;
    QString m_lastStage;
    Change m_change = Change::None;
};
