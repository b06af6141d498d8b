/*
 * Keeps one tile in step with its sync setting by turning the signals of the syncher and the
 * driver manager into fields and redrawing from them. The status is not stored but computed on
 * each redraw: problemText comes first, then statusByDaemon, and statusByActivity only when the
 * daemon's state lets it through. startSync opens the connections of a run, and stopSync cuts them
 * and sets the activity back to idle. Signals that carry a setting are matched by its id, since
 * the syncher and the manager serve other settings as well.
 */
#include "SettingsSyncSettingView.h"
#include "ui_SettingsSyncSettingView.h"

#include "FileUtil.h"
#include "IDravoApplication.h"
#include "IFileSystemDriverManager.h"
#include "MultiSyncher.h"
#include "ProgressInfo.h"
#include "StringUtil.h"
#include "StyleUtil.h"

#include <QApplication>
#include <QLocale>
#include <QTextDocument>

namespace {
const QString syncingClass = QStringLiteral("syncing");
const QString errorClass = QStringLiteral("error");

// A type not listed here gives an empty name.
QString spacePictureName(const QString &safeType)
{
    if (safeType == QLatin1String("PRIVATE"))
        return QStringLiteral("da4001.person");
    if (safeType == QLatin1String("TEAMSAFE"))
        return QStringLiteral("da4002.group");
    if (safeType == QLatin1String("INBOX"))
        return QStringLiteral("da4003.move_to_inbox");
    if (safeType == QLatin1String("MAIL_IN"))
        return QStringLiteral("da4004.mail");
    return QString();
}

// Renders for the label's size at the time of the call and the screen's pixel ratio, so a change
// of either needs a new call.
void showPicture(QLabel *label, const QString &path)
{
    label->setPixmap(FileUtil::svgToPixmap(path, QRect(QPoint(0, 0), label->size()), qApp->devicePixelRatio()));
}
} // namespace

// Either service may be null: the tile then gets no signals from it, and without a driver manager
// the daemon status stays NoDaemon. The display path and the encryption flag are read once here
// and not updated later.
SettingsSyncSettingView::SettingsSyncSettingView(MultiSyncher *multiSyncher, IFileSystemDriverManager *driverManager,
                                                 const SyncSetting &setting, QWidget *parent)
    : ISettingsSyncSettingView(parent), m_ui(new Ui::SettingsSyncSettingView), m_multiSyncher(multiSyncher),
      m_setting(setting), m_lastSync(setting.lastSync()), m_displayPath(setting.displayRemotePath()),
      m_encrypted(setting.isEncrypted())
{
    // The signal connected below tells only of changes, so the present status has to be fetched
    // once.
    if (driverManager)
        m_daemonStatus = driverManager->getDaemonStatus(setting);
    m_ui->setupUi(this);
    if (m_multiSyncher) {
        connect(m_multiSyncher, &MultiSyncher::startSyncSafe, this, &SettingsSyncSettingView::startSync);
        connect(m_multiSyncher, &MultiSyncher::endSyncSafe, this, &SettingsSyncSettingView::endSync);
    }
    if (driverManager) {
        connect(driverManager, &IFileSystemDriverManager::daemonStatusChanged, this,
                [this](SyncSetting changed, halvorn::daemon::api::status status, bool) {
                    setDaemonStatus(changed, status);
                });
    }
    on_styleUpdate();
    refresh();
    // The slot is given as text, so the compiler does not notice when on_styleUpdate is renamed.
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

SettingsSyncSettingView::~SettingsSyncSettingView()
{
    delete m_ui;
}

void SettingsSyncSettingView::setAutoSync(bool on)
{
    m_setting.setMode(on ? 0 : 1);
    updateIcons();
}

void SettingsSyncSettingView::setConversionRunning(bool running)
{
    m_conversionRunning = running;
}

void SettingsSyncSettingView::startSync(SyncSetting setting)
{
    // The start of another setting's run puts this tile back to idle and cuts its run connections.
    // Without that it would show the other run's progress, because setSyncProgress checks no id.
    if (setting.id() != m_setting.id()) {
        stopSync();
        return;
    }
    qInfo("SettingsSyncSettingView::startSync");
    qDebug("SettingsSyncSettingView::startSync local dir = %s", qUtf8Printable(m_setting.localDir()));
    // A second start without a stop in between would otherwise connect everything twice and handle
    // each signal twice.
    disconnectRun();
    if (m_multiSyncher) {
        // The progress record is read during the call only, so it is taken directly.
        m_progressConnection = connect(m_multiSyncher, &MultiSyncher::syncProgress, this,
                                       &SettingsSyncSettingView::setSyncProgress, Qt::DirectConnection);
        m_canceledConnection =
            connect(m_multiSyncher, &MultiSyncher::syncCanceled, this, &SettingsSyncSettingView::stopSync);
        m_finishedStopConnection =
            connect(m_multiSyncher, &MultiSyncher::syncFinished, this, &SettingsSyncSettingView::stopSync);
        m_finishedConnection =
            connect(m_multiSyncher, &MultiSyncher::syncFinished, this, &SettingsSyncSettingView::finished);
        // Kept for the tile's life: a later run of another setting of the same safe can exceed the quota too.
        if (!m_quotaConnection)
            m_quotaConnection =
                connect(m_multiSyncher, &MultiSyncher::quotaExceeded, this, &SettingsSyncSettingView::quotaExceeded);
    }
    // problemText looks at the quota first, so a flag left from an earlier run would hide the
    // whole progress of this one. The activity is not touched here: the line names a phase only
    // from the first progress report on.
    m_setting.setQuotaExceeded(false);
    m_syncing = true;
    refresh();
}

void SettingsSyncSettingView::setSyncProgress(bool, const ProgressInfo &pi)
{
    // A report that arrives after stopSync would overwrite the idle activity and leave the tile
    // showing a phase of a run that is over.
    if (!m_syncing)
        return;
    m_activity = pi.activity;
    m_maxProgressValue = pi.maxProgressValue;
    m_currentProgressValue = pi.currentProgressValue;
    refresh();
}

// Only notes the time, taken from the local clock; the new time appears with the next refresh,
// such as the one in stopSync.
void SettingsSyncSettingView::endSync(SyncSetting setting)
{
    if (setting.id() != m_setting.id())
        return;
    qInfo("SettingsSyncSettingView::endSync");
    qDebug("SettingsSyncSettingView::endSync local dir = %s", qUtf8Printable(m_setting.localDir()));
    m_lastSync = QDateTime::currentDateTime();
}

// Reached when a run is cancelled or finished and when another setting starts. With the activity
// idle, statusByActivity falls back to the failure of the last run or to the time of the last
// synchronisation.
void SettingsSyncSettingView::stopSync()
{
    qDebug() << "SettingsSyncSettingView::stopSync: Stop sync, syncSetting:" << m_setting.localDir();
    disconnectRun();
    m_syncing = false;
    m_activity = ProgressInfo::Activity_Idle;
    refresh();
}

void SettingsSyncSettingView::finished()
{
    disconnect(m_finishedConnection);
    qInfo("Multisyncher finished sync");
    refresh();
}

void SettingsSyncSettingView::quotaExceeded(QString safeName)
{
    // The signal carries a safe name and no id, so tiles of different settings for the same safe
    // can all take it. A repeated signal is dropped without a redraw.
    if (safeName != m_setting.safeName() || m_setting.isQuotaExceeded())
        return;
    qInfo() << "SettingsSyncSettingView::quotaExceeded:" << safeName;
    m_setting.setQuotaExceeded(true);
    refresh();
}

void SettingsSyncSettingView::setDaemonStatus(SyncSetting settings, halvorn::daemon::api::status status)
{
    // A status dropped during a conversion is not fetched afterwards; the tile keeps the last
    // accepted one until the next change is signalled.
    if (settings.id() != m_setting.id() || m_conversionRunning)
        return;
    m_daemonStatus = status;
    refresh();
}

void SettingsSyncSettingView::on_styleUpdate()
{
    refresh();
}

void SettingsSyncSettingView::resizeEvent(QResizeEvent *event)
{
    ISettingsSyncSettingView::resizeEvent(event);
    // How much of the name fits depends on the width, so it is cut anew from the full path, not
    // from the text shown.
    m_ui->fileSpaceName->setText(elidedName());
}

// Cutting a connection that was never made or is already cut does nothing, so this may run before
// the first start and repeatedly. The quota connection is not among them and outlives the run.
void SettingsSyncSettingView::disconnectRun()
{
    disconnect(m_progressConnection);
    disconnect(m_canceledConnection);
    disconnect(m_finishedStopConnection);
    disconnect(m_finishedConnection);
}

void SettingsSyncSettingView::refresh()
{
    // updateIcons only adds a class, so both are taken off first; otherwise a tile that went from
    // error to idle would keep the error look.
    StyleUtil::removeClass(this, syncingClass);
    StyleUtil::removeClass(this, errorClass);
    // Names come from the service: shown as typed, also in the tooltip.
    const QString toolTip = Qt::convertFromPlainText(StringUtil::insertLineBreaks(m_displayPath, 80));
    const Status status = computeStatus();
    updateIcons();
    m_ui->detailsLabel->setText(status.text);
    m_ui->fileSpaceName->setText(elidedName());
    m_ui->fileSpaceName->setToolTip(toolTip);
    m_ui->fileSpaceIcon->setToolTip(toolTip);
    m_ui->detailsLabel->setToolTip(toolTip);
    updatePadlock();
}

void SettingsSyncSettingView::updateIcons()
{
    const Status status = computeStatus();
    showPicture(m_ui->fileSpaceIcon, QStringLiteral(":/res/space/%1.svg").arg(spacePictureName(m_setting.safeType())));
    switch (status.kind) {
    case KIND_SYNCING:
        showPicture(m_ui->statusIcon, QStringLiteral(":/res/space/da4012.sync.svg"));
        StyleUtil::addClass(this, syncingClass);
        break;
    case KIND_ERROR:
        showPicture(m_ui->statusIcon, QStringLiteral(":/res/space/da4013.error.svg"));
        StyleUtil::addClass(this, errorClass);
        break;
    // Idle and encryption share one picture, so only the text tells them apart.
    case KIND_IDLE:
    case KIND_ENCRYPTION:
        showPicture(m_ui->statusIcon, QStringLiteral(":/res/space/da4011.check_circle.svg"));
        break;
    }
    updatePadlock();
}

void SettingsSyncSettingView::updatePadlock()
{
    if (m_encrypted) {
        showPicture(m_ui->padlockIcon, QStringLiteral(":/res/space/da4014.enhanced_encryption.svg"));
        m_ui->padlockIcon->show();
    } else {
        m_ui->padlockIcon->setPixmap(QPixmap());
        m_ui->padlockIcon->hide();
    }
}

// Returns the full path if it fits beside the padlock and two spacings, else a shortened one. With
// a frame of 200, a padlock of 20 and a spacing of 6, a text of 180 needs 212 and is cut to 168,
// while one of 160 needs 192 and stays whole. A hidden padlock counts as 0.
QString SettingsSyncSettingView::elidedName() const
{
    const int frameWidth = m_ui->frame->width();
    const int textWidth = QFontMetrics(m_ui->fileSpaceName->font()).boundingRect(m_displayPath).width();
    const int padlockWidth = m_encrypted ? m_ui->padlockIcon->width() : 0;
    const int spacing = m_ui->horizontalLayout->spacing();
    if (frameWidth < padlockWidth + textWidth + 2 * spacing)
        return StringUtil::elideRight(m_displayPath, m_ui->fileSpaceName->font(),
                                      frameWidth - padlockWidth - 2 * spacing);
    return m_displayPath;
}

// Returns the first problem that applies, so the order of the checks is their precedence; an empty
// string means there is none.
QString SettingsSyncSettingView::problemText() const
{
    using namespace halvorn::daemon::api;
    if (m_setting.isQuotaExceeded())
        return tr("Quota exceeded");
    if (m_setting.isLocked())
        return tr("Locked");
    if (m_encrypted) {
        const bool unreadable = !m_setting.isLocalDirReadable() || !m_setting.isEncryptedLocalDirReadable();
        // While the daemon is in one of these states an unreadable folder is not reported, so that
        // statusByDaemon can give the cause. An encrypted setting with an unreadable folder shows
        // "Setting up encryption ..." while Starting, but the missing folder once Running.
        // Unmounted is not in the list, so there too the folder is reported.
        const bool daemonSettling = m_daemonStatus == NotRunning || m_daemonStatus == Starting ||
                                    m_daemonStatus == Stopping || m_daemonStatus == NoDaemon ||
                                    m_daemonStatus == PermanentError;
        if (unreadable && !daemonSettling)
            return tr("Local folder does not exist anymore");
    } else if (!m_setting.isLocalDirReadable()) {
        return tr("Local folder does not exist anymore");
    }
    // Only a lower-case "r" counts as the right to read.
    if (!m_setting.access().contains(QLatin1Char('r'), Qt::CaseSensitive))
        return tr("Insufficient permissions");
    if (m_setting.expiryDate() < QDateTime::currentDateTime())
        return tr("Subscription expired.");
    if (m_setting.remoteState() != 0)
        return tr("No longer available.");
    return QString();
}

SettingsSyncSettingView::Status SettingsSyncSettingView::computeStatus() const
{
    const QString problem = problemText();
    if (!problem.isEmpty())
        return {KIND_ERROR, problem};
    return statusByDaemon();
}

SettingsSyncSettingView::Status SettingsSyncSettingView::statusByDaemon() const
{
    using namespace halvorn::daemon::api;
    switch (m_daemonStatus) {
    case NotRunning:
    case Starting:
        return {KIND_ENCRYPTION, tr("Setting up encryption ...")};
    case Stopping:
    case Unmounted:
        return {KIND_ENCRYPTION, tr("Encryption stopped")};
    case ExecutableNotFound:
        return {KIND_ERROR, tr("Encryption component missing, please reinstall")};
    // Without encryption no daemon is the normal case, and the sync activity decides. An encrypted
    // setting cannot do without one, so it is shown as still being set up.
    case NoDaemon:
        if (m_encrypted)
            return {KIND_ENCRYPTION, tr("Setting up encryption ...")};
        return statusByActivity();
    case Running:
        return statusByActivity();
    case DriverInstallError:
        return {KIND_ERROR, tr("Encryption library missing, please reinstall")};
    case DriverVersionError:
        return {KIND_ERROR, tr("Encryption library out-of-date, please reinstall")};
    case PermanentError:
        return {KIND_ERROR, tr("Cannot run - Update \"Security & Privacy\" in \"System Preferences\"")};
    default:
        return {KIND_ENCRYPTION, tr("Setting up encryption ...")};
    }
}

// The maximum must not be 0; statusByActivity calls this only from 1 up. 1 of 3 gives 1005 / 30 =
// 33, and 2 of 3 gives 2005 / 30 = 66. The added 5 is worth 0.5 / maximum of a percent, too little
// to reach the next whole one, so 100 appears only when current has reached the maximum.
qint64 SettingsSyncSettingView::progressPercent(qint64 current, qint64 maximum)
{
    return (current * 1000 + 5) / (maximum * 10);
}

SettingsSyncSettingView::Status SettingsSyncSettingView::statusByActivity() const
{
    switch (m_activity) {
    case ProgressInfo::Activity_Idle:
        // After its run a failed setting keeps the error its run ended with, so that it never looks synchronised.
        if (m_multiSyncher && m_multiSyncher->lastRunFailed(m_setting.id()))
            return {KIND_ERROR, tr("Sync error (%1)").arg(int(ProgressInfo::Activity_Error_Canceled))};
        // No valid time means no synchronisation is known yet.
        if (!m_lastSync.isValid())
            return {KIND_IDLE, QStringLiteral("-")};
        return {KIND_IDLE, QLocale().toString(m_lastSync, QLocale::ShortFormat)};
    case ProgressInfo::Activity_GetRemoteObjects_Started:
    case ProgressInfo::Activity_GetRemoteObjects_Finished:
        return {KIND_SYNCING, tr("Get remote status ...")};
    case ProgressInfo::Activity_CollectStatusInfo_Started:
    case ProgressInfo::Activity_CollectStatusInfo_Progress:
    case ProgressInfo::Activity_CollectStatusInfo_Finished:
        return {KIND_SYNCING, tr("Collect status info ...")};
    case ProgressInfo::Activity_BuildSyncActions_Started:
    case ProgressInfo::Activity_BuildSyncActions_Progress:
    case ProgressInfo::Activity_BuildSyncActions_Finished:
        return {KIND_SYNCING, tr("Build sync actions ...")};
    case ProgressInfo::Activity_ProcessSyncActions_Started:
    case ProgressInfo::Activity_ProcessSyncActions_Progress:
    case ProgressInfo::Activity_ProcessSyncActions_Finished:
        // Without a maximum there is nothing to divide by, so the text goes without a percentage.
        if (m_maxProgressValue >= 1)
            return {
                KIND_SYNCING,
                tr("Process sync actions ... (%1%)").arg(progressPercent(m_currentProgressValue, m_maxProgressValue))};
        return {KIND_SYNCING, tr("Process sync actions ...")};
    // Any activity not listed above counts as an error and is shown by its number.
    default:
        return {KIND_ERROR, tr("Sync error (%1)").arg(m_activity)};
    }
}
