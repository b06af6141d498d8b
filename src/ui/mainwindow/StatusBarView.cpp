/*
 * Fills the status strip from the signals of a synchronisation run and from login and logout.
 * on_syncStarted() opens a run, on_syncProgress() turns its records into phase, percentage and
 * file texts, and the first of on_syncCanceled() or on_syncFinished() closes it; m_inRun makes
 * these updates have no effect outside a run. m_runFailed and m_showsPhase carry over from the
 * progress updates what the closing slots need to choose the final text and icon. showAll() puts
 * in the user and the feedback link, while hideAll() empties the strip and ends the run for it.
 */
#include "StatusBarView.h"
#include "ui_StatusBarView.h"

#include "DravoSession.h"
#include "FeaturesUtil.h"
#include "FileUtil.h"
#include "IDravoApplication.h"
#include "ProgressInfo.h"
#include "SyncAction.h"
#include "SyncHistoryDao.h"
#include "VariableExpander.h"

#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QLocale>
#include <QMouseEvent>
#include <QUrl>

namespace {
const QString shieldIcon = QStringLiteral(":/res/statusbar/da7001.shield.svg");
const QString personIcon = QStringLiteral(":/res/statusbar/da7002.person.svg");
const QString syncIcon = QStringLiteral(":/res/statusbar/da7003.cached.svg");
const QString warningIcon = QStringLiteral(":/res/statusbar/da7004.warning.svg");

constexpr int hiddenFeatureClicks = 5;
constexpr int hiddenFeatureIntervalMs = 2000;
constexpr qint64 kilobyte = 1024;
constexpr qint64 megabyte = 1024 * 1024;
// Up to this size a transfer is counted in KB.
constexpr qint64 largestKilobyteTransfer = 10 * megabyte;
// Longer names are shortened to their first and last five characters.
constexpr int longestWholeName = 13;
// Two parts of 5 and the three dots make 13 characters, so a shortened name is as long as the
// longest one shown whole.
constexpr int shortNamePart = 5;

// In the language of the texts: the translators set the default locale to it.
QString shortDateTime(const QDateTime &time)
{
    return QLocale().toString(time, QLocale::ShortFormat);
}
} // namespace

StatusBarView::StatusBarView(SyncHistoryDao *history, QWidget *parent)
    : QFrame(parent), m_ui(new Ui::StatusBarView), m_history(history)
{
    m_ui->setupUi(this);
    // Safe names come from the service, user names from the login and the disk: never read as markup.
    m_ui->lblFileSafeName->setTextFormat(Qt::PlainText);
    m_ui->statusLabel->setTextFormat(Qt::PlainText);
    m_ui->lblUsername->setTextFormat(Qt::PlainText);

    m_ui->statusLabel->setText(QString());
    m_ui->appIcon->setText(QString());
    m_ui->lblFileSafeName->setText(QString());
    // Emptied before updateIcons() runs, which gives this icon a picture only when it already has
    // one.
    m_ui->fileSafeIcon->setPixmap(QPixmap());
    m_ui->feedbackLink->hide();

    updateIcons();
    // The slot is named in a string that the compiler does not check: renaming updateIcons() needs
    // the same change here.
    IDravoApplication::connectStyleUpdate(this, "updateIcons()");

    m_clickCounter = new FeaturesUtil(hiddenFeatureClicks, hiddenFeatureIntervalMs, Qt::AltModifier, this);
    connect(m_clickCounter, &FeaturesUtil::triggered, this, &StatusBarView::on_hiddenFeatureTriggered,
            Qt::UniqueConnection);

    // The translation fills in the brand's address; a placeholder left over means there is none.
    const QString translated = tr("${URL_FEEDBACK}");
    bool usable = true;
    const QString address = VariableExpander().expand(translated, &usable);
    // Otherwise m_feedbackUrl stays empty, and updateFeedbackLink() keeps the link hidden.
    if (usable) {
        qInfo() << "StatusBarView::StatusBarView: feedback URL:" << address;
        m_feedbackUrl = address;
        connect(m_ui->feedbackLink, &QPushButton::clicked, this, &StatusBarView::on_feedbackLinkClicked);
    }
}

StatusBarView::~StatusBarView()
{
    // The form object is no QObject and has no parent to free it; the history is only borrowed and
    // stays.
    delete m_ui;
}

// Draws the pictures at the icons' size and the screen's pixel ratio and keeps them, so that the
// slots only have to swap finished pixmaps.
void StatusBarView::updateIcons()
{
    const double ratio = devicePixelRatioF();
    m_shieldPixmap = FileUtil::svgToPixmap(shieldIcon, m_ui->appIcon->rect(), ratio);
    m_personPixmap = FileUtil::svgToPixmap(personIcon, m_ui->usernameIcon->rect(), ratio);
    m_warningPixmap = FileUtil::svgToPixmap(warningIcon, m_ui->fileSafeIcon->rect(), ratio);
    m_syncPixmap = FileUtil::svgToPixmap(syncIcon, m_ui->fileSafeIcon->rect(), ratio);
    m_ui->appIcon->setPixmap(m_shieldPixmap);
    m_ui->usernameIcon->setPixmap(m_personPixmap);
    if (showsPixmap())
        m_ui->fileSafeIcon->setPixmap(m_syncPixmap);
}

// The icon itself holds this state: a null pixmap is how the other methods empty it.
bool StatusBarView::showsPixmap() const
{
    return !m_ui->fileSafeIcon->pixmap().isNull();
}

// Clears the safe name as well, so on_syncProgress() has to call this before it sets the name.
void StatusBarView::setStatusMessage(const QString &text)
{
    m_ui->lblFileSafeName->setText(QString());
    m_ui->statusLabelRight->setText(text);
}

void StatusBarView::on_syncStarted()
{
    // Until this is set, on_syncProgress() and both closing slots return without touching the
    // strip.
    m_inRun = true;
    m_runFailed = false;
    m_ui->feedbackLink->hide();
}

// An activity outside the listed phases gives an empty text; on_syncProgress() can then show
// "Syncing" without a phase number.
QString StatusBarView::phaseText(const ProgressInfo &pi)
{
    switch (pi.activity) {
    case ProgressInfo::Activity_GetRemoteObjects_Started:
    case ProgressInfo::Activity_GetRemoteObjects_Finished:
        return tr("(2/5)");
    case ProgressInfo::Activity_CollectStatusInfo_Started:
    case ProgressInfo::Activity_CollectStatusInfo_Progress:
    case ProgressInfo::Activity_CollectStatusInfo_Finished:
        return tr("(3/5)");
    case ProgressInfo::Activity_BuildSyncActions_Started:
    case ProgressInfo::Activity_BuildSyncActions_Progress:
    case ProgressInfo::Activity_BuildSyncActions_Finished:
        return tr("(4/5)");
    case ProgressInfo::Activity_ProcessSyncActions_Started:
    case ProgressInfo::Activity_ProcessSyncActions_Progress: {
        // With no actions to count there is no percentage, and the division below would be by
        // zero.
        if (pi.maxProgressValue < 1)
            return tr("(5/5)");
        // The integer division cuts the result off: 1 of 4 gives 1005 / 40 = 25, and 2 of 3 gives
        // 2005 / 30 = 66. The factor 1000 would overflow 32 bits from about 2.1 million actions
        // on, hence qint64. A value above 100 is logged but still shown.
        const qint64 percentage = (qint64(pi.currentProgressValue) * 1000 + 5) / (qint64(pi.maxProgressValue) * 10);
        if (percentage > 100)
            qWarning() << "StatusBarView::on_syncProgress: percentage greater than 100:"
                       << "pi.currentProgressValue:" << pi.currentProgressValue
                       << "pi.maxProgressValue:" << pi.maxProgressValue << "percentage:" << percentage;
        return tr("(5/5; %1%)").arg(percentage);
    }
    default:
        return QString();
    }
}

// "holiday-photos.zip" has 18 characters and becomes "holid...s.zip", which keeps the file
// extension in sight.
QString StatusBarView::shortName(const QString &name)
{
    if (name.size() <= longestWholeName)
        return name;
    return name.left(shortNamePart) + QStringLiteral("...") + name.right(shortNamePart);
}

// The total alone chooses the unit, so both figures share it and it does not change while the
// transfer runs. Fractions are cut off: 1,572,864 of 20,971,520 bytes reads 1 of 20 MB, and a file
// below 1024 bytes reads 0 of 0 KB.
QString StatusBarView::transferSize(qint64 bytesDone, qint64 bytesTotal)
{
    const QLocale locale;
    if (bytesTotal <= largestKilobyteTransfer)
        return tr(" (%1 of %2 KB)").arg(locale.toString(bytesDone / kilobyte), locale.toString(bytesTotal / kilobyte));
    return tr(" (%1 of %2 MB)").arg(locale.toString(bytesDone / megabyte), locale.toString(bytesTotal / megabyte));
}

QString StatusBarView::detailText(const ProgressInfo &pi)
{
    if (pi.activity != ProgressInfo::Activity_ProcessSyncActions_Progress)
        return QString();
    // Both values go in with one arg() call, so a file name that contains "%1" or "%2" is not
    // filled in a second time.
    QString text = tr("%1: %2").arg(pi.actionTypeText, shortName(pi.currentName));
    switch (pi.currentActionType) {
    case SyncAction::DownloadFile:
    case SyncAction::UploadFile:
    case SyncAction::UpdateRemoteFile:
    case SyncAction::BackupDownloadFile:
        text += transferSize(pi.bytesDone, pi.bytesTotal);
        break;
    default:
        break;
    }
    return text;
}

void StatusBarView::on_syncProgress(bool, const ProgressInfo &pi)
{
    // Updates after the run ended (or after a logout) must not fill the strip again.
    if (!m_inRun)
        return;
    // Progress takes away a message shown on the right; the safe name cleared with it is set again
    // in the switch below.
    setStatusMessage(QString());
    m_phaseText = phaseText(pi);
    if (pi.activity == ProgressInfo::Activity_Error_Canceled) {
        m_ui->fileSafeIcon->setPixmap(m_warningPixmap);
        // Remembered because the run can still end through on_syncCanceled(), which would
        // otherwise show the last finished run instead of the failure.
        m_runFailed = true;
    }
    m_detailText = detailText(pi);

    const QString syncing = tr("Syncing") + QStringLiteral("  ") + m_phaseText;
    switch (pi.activity) {
    // Idle leaves the status text and m_showsPhase as they were, so on_syncFinished() can still
    // replace a phase left standing.
    case ProgressInfo::Activity_Idle:
        m_ui->lblFileSafeName->setText(QString());
        break;
    case ProgressInfo::Activity_ProcessSyncActions_Progress:
        m_ui->lblFileSafeName->setText(pi.safeName);
        m_ui->statusLabel->setText(syncing + QStringLiteral(" - ") + m_detailText);
        m_showsPhase = true;
        break;
    case ProgressInfo::Activity_ProcessSyncActions_Finished:
        m_ui->lblFileSafeName->setText(QString());
        m_ui->statusLabel->setText(tr("Last sync: ") + shortDateTime(QDateTime::currentDateTime()));
        // The text is now a final one, which on_syncFinished() keeps.
        m_showsPhase = false;
        break;
    case ProgressInfo::Activity_User_Canceled:
        m_ui->lblFileSafeName->setText(QString());
        m_ui->statusLabel->setText(tr("Sync canceled"));
        m_showsPhase = false;
        break;
    case ProgressInfo::Activity_Error_Canceled:
        m_ui->lblFileSafeName->setText(QString());
        m_ui->statusLabel->setText(tr("Sync failed"));
        m_showsPhase = false;
        break;
    default:
        m_ui->lblFileSafeName->setText(pi.safeName);
        m_ui->statusLabel->setText(syncing);
        m_showsPhase = true;
        break;
    }
    // Fills only an empty icon, so the warning set above is not painted over.
    if (!m_ui->statusLabel->text().isEmpty() && !showsPixmap())
        m_ui->fileSafeIcon->setPixmap(m_syncPixmap);
}

// Empty also without a history object; on_syncFinished() takes an empty text as the sign to remove
// the icon.
QString StatusBarView::lastSynchronisationText() const
{
    if (!m_history)
        return QString();
    const SyncHistory latest = m_history->latestFinishedSyncHistory();
    return latest.isNull() ? QString() : tr("Last synchronisation: ") + shortDateTime(latest.endTime());
}

void StatusBarView::on_syncCanceled()
{
    // A run that is already closed, or was cut off by hideAll(), must not write into the strip
    // again.
    if (!m_inRun)
        return;
    m_inRun = false;
    m_showsPhase = false;
    m_ui->lblFileSafeName->setText(QString());
    // A series that an error stopped did not just end early: it failed.
    if (m_runFailed) {
        m_ui->statusLabel->setText(tr("Sync failed"));
        m_ui->fileSafeIcon->setPixmap(m_warningPixmap);
    } else {
        m_ui->statusLabel->setText(lastSynchronisationText());
        m_ui->fileSafeIcon->setPixmap(m_syncPixmap);
    }
    updateFeedbackLink();
}

// A final text that on_syncProgress() has already set stays; only a leftover phase is replaced.
// The icon follows nFailed in either case, as long as there is a text beside it.
void StatusBarView::on_syncFinished(int, int nFailed)
{
    if (!m_inRun)
        return;
    m_inRun = false;
    // The run is over: a phase left from it would tell that it still runs.
    if (m_showsPhase) {
        m_showsPhase = false;
        m_ui->lblFileSafeName->setText(QString());
        m_ui->statusLabel->setText(nFailed > 0 ? tr("Sync failed") : lastSynchronisationText());
    }
    if (m_ui->statusLabel->text().isEmpty())
        m_ui->fileSafeIcon->setPixmap(QPixmap());
    else
        m_ui->fileSafeIcon->setPixmap(nFailed > 0 ? m_warningPixmap : m_syncPixmap);
    updateFeedbackLink();
}

// With an empty user id the name and its icon are left as they are.
void StatusBarView::showAll()
{
    const QString user = DravoSession::instance()->userServerId();
    if (!user.isEmpty()) {
        m_ui->lblUsername->setText(tr("Username:") + QLatin1Char(' ') + user);
        m_ui->usernameIcon->setPixmap(m_personPixmap);
        m_ui->usernameIcon->setText(QString());
    }
    updateFeedbackLink();
}

void StatusBarView::hideAll()
{
    qDebug("StatusBarView::hideAll");
    m_ui->lblFileSafeName->setText(QString());
    m_ui->statusLabel->clear();
    m_ui->lblUsername->clear();
    m_ui->statusLabelRight->clear();
    m_ui->usernameIcon->setPixmap(QPixmap());
    m_ui->fileSafeIcon->setPixmap(QPixmap());
    m_ui->feedbackLink->hide();
    // With the flags back at their initial values, a closing slot that arrives late does nothing,
    // and only on_syncStarted() lets updates in again.
    m_inRun = false;
    m_runFailed = false;
    m_showsPhase = false;
}

void StatusBarView::updateFeedbackLink()
{
    m_ui->feedbackLink->setVisible(!m_feedbackUrl.isEmpty());
}

void StatusBarView::on_feedbackLinkClicked()
{
    // TolerantMode lets QUrl correct small mistakes, such as a space, in an address that comes out
    // of a translation.
    if (!m_feedbackUrl.isEmpty())
        QDesktopServices::openUrl(QUrl(m_feedbackUrl, QUrl::TolerantMode));
}

// The counter holds the rule for the clicks and reports through on_hiddenFeatureTriggered(). A
// press that a child widget ignores arrives here too.
void StatusBarView::mousePressEvent(QMouseEvent *event)
{
    m_clickCounter->registerClick(event);
}
