/*
 * Compares the running version and stage with those recorded last, then asks the user before an
 * older or differently staged build goes on. The constructor classifies the change once, and
 * confirm() turns that into a message box or immediate consent. The caller acts on the returned
 * bool, as nothing here ends the program.
 */
#include "VersionStageCheck.h"

#include "MessageBoxDialog.h"
#include "StringUtil.h"

VersionStageCheck::VersionStageCheck(QString appName, QString runningVersion, QString runningStage, QString lastVersion,
                                     QString lastStage)
    : m_appName(std::move(appName)), m_runningVersion(std::move(runningVersion)),
      m_runningStage(std::move(runningStage)), m_lastVersion(std::move(lastVersion)), m_lastStage(std::move(lastStage))
{
    // Compares the members because the parameters have been moved from. Last 3.2.0 with running
    // 3.1.0 is a downgrade; equal versions with two different stages are a stage change. An empty
    // last version is not taken for an upgrade, nor an empty last stage for a stage change.
    if (StringUtil::isBaseVersionHigher(m_lastVersion, m_runningVersion))
        m_change = Change::Downgrade;
    else if (!m_lastVersion.isEmpty() && StringUtil::isBaseVersionHigher(m_runningVersion, m_lastVersion))
        m_change = Change::Upgrade;
    else if (m_lastVersion == m_runningVersion && !m_lastStage.isEmpty() && m_lastStage != m_runningStage)
        m_change = Change::StageChange;
}

bool VersionStageCheck::confirm(QWidget *parent) const
{
    QString line;
    if (m_change == Change::Downgrade) {
        qWarning("DravoApplication::initApp: downgrade detected");
        // One arg() call fills all five places in a single pass, so a percent sign inside a value
        // is not expanded again.
        line = tr("You are using an older version of the %1 (version %2) after<br />version %3 has been installed on "
                  "this device (downgrade).<br />Please close the desktop app %4 and use the newer version (%5).")
                   .arg(m_appName, m_runningVersion, m_lastVersion, m_runningVersion, m_lastVersion);
    } else if (m_change == Change::StageChange) {
        qWarning("DravoApplication::initApp: devstage changed without version upgrade");
        line = tr("You are using the %1 version %2 %3<br />after version %4 %5 has been installed on this "
                  "device.<br />Please perform a complete system environment cleanup to continue.")
                   .arg(m_appName, m_runningVersion, m_runningStage, m_lastVersion, m_lastStage);
    } else {
        // Upgrades and unchanged versions pass without a box.
        return true;
    }
    MessageBoxDialog box(IMessageBoxDialog::Type::Critical, tr("Use of older app version"), QString(), {line},
                         IMessageBoxDialog::StandardButton::Ok | IMessageBoxDialog::StandardButton::Close, parent);
    // Ok is the only accepting button of the box; Close and closing the window end the start.
    const bool proceed = box.exec() == 0;
    // Zero is the accepting result here, unlike QDialog::Accepted, which is 1.
    if (proceed) {
        // Logged after a confirmed stage change too, not just after a downgrade.
        qWarning("DravoApplication::initApp: proceeding with downgraded version");
        return true;
    }
    qInfo("DravoApplication::initApp: close requested");
    return false;
}
