/*
 * Sets up the password controller and keeps its settings, lock state, safe list and tool tips.
 * Settings are not cached in members: getters and setters go to the application's configuration on
 * each call. Changes of the lock time-out and user activity reach the lock watcher through
 * signals. A new list of safes rebuilds the category model and then has the page request its
 * passwords; updateView later refreshes the page and signals that they are ready. attachView needs
 * a page, while the other methods here tolerate a missing one.
 */
#include "PasswordController.h"

#include <QClipboard>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QStandardItem>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include "ApiTarvekRI.h"
#include "ClientConfig.h"
#include "DarkModeHandler.h"
#include "FileSafeDao.h"
#include "IAppConfig.h"
#include "ILockPolicy.h"
#include "IPasswordRI.h"
#include "IPasswordsView.h"
#include "ISafeRefreshGate.h"
#include "ISession.h"
#include "SafeAccessRights.h"
#include "SafeChain.h"
#include "TarvekPasswordRI.h"

namespace {
constexpr int toolTipMilliseconds = 1500;

IAppConfig *settings()
{
    return ClientConfig::instance()->appConfig();
}
} // namespace

PasswordController::PasswordController(ISession *session, IPasswordRI *syncApiPasswordRI,
                                       TarvekPasswordRI *gatewayPasswordRI, ApiTarvekRI *quotaRI,
                                       ILockPolicy *lockPolicy, FileSafeDao *safeDao, QObject *parent)
    : QObject(parent), clipboardClearTimer(new QTimer(this)), toolTipTimer(new QTimer(this)),
      syncApiPasswordRI(syncApiPasswordRI), gatewayPasswordRI(gatewayPasswordRI), session(session),
      lockPolicy(lockPolicy), safeDao(safeDao), data(new PasswordData)
{
    // Made in the body, when the initialiser list has already filled data: the chain gets a raw
    // pointer to it, and the controller's shared pointer keeps it alive.
    safeChain = std::make_unique<SafeChain>(this, syncApiPasswordRI, gatewayPasswordRI, quotaRI, session, data.data());
    clipboardClearTimer->setSingleShot(true);
    connect(clipboardClearTimer, &QTimer::timeout, this, &PasswordController::clipboardCleanup);
    // This timer is not single-shot, so its handler stops it; otherwise it would go on firing
    // every 1.5 seconds.
    connect(toolTipTimer, &QTimer::timeout, this, [this] {
        toolTipTimer->stop();
        QToolTip::hideText();
    });
    // dataChanged also reports copies made by other programs, which is how onClipboardChange
    // learns that the password has been replaced.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &PasswordController::onClipboardChange);
}

// Defined here and not in the header, where SafeChain and QWidget are only forward declared: the
// unique_ptr members need the complete types to delete them.
PasswordController::~PasswordController() = default;

// ---- Settings and lock ----

int PasswordController::getClipboardTimeoutInSeconds()
{
    return settings()->value(QStringLiteral("password/timeoutSeconds"), false).toInt();
}

void PasswordController::setClipboardTimeoutInSeconds(int seconds)
{
    settings()->setValue(QStringLiteral("password/timeoutSeconds"), seconds, false);
}

// -1 passes as never and 60 to 3600 pass unchanged; anything else reads as the default, so 0, 30
// and 7200 all give 60 seconds.
qint64 PasswordController::getLockSeconds()
{
    const qint64 seconds = settings()->value(QStringLiteral("password/lockSeconds"), true).toLongLong();
    if (seconds == neverLockSeconds ||
        (seconds >= shortestLockMinutes * 60 && seconds <= qint64(longestLockMinutes) * 60))
        return seconds;
    // A value the settings could not have written (a damaged file) keeps the lock on: it never means "never".
    qWarning() << "PasswordController::getLockSeconds: stored lock time-out out of range:" << seconds
               << "- the default applies:" << defaultLockSeconds;
    return defaultLockSeconds;
}

int PasswordController::getLockTimeoutInMinutes()
{
    const qint64 seconds = getLockSeconds();
    const char *opening = "PasswordController::getLockTimeoutInMinutes: get lock time-out for locking from QSettings:";
    // Never is handled before the division, which would turn -1 into 0 minutes. Other values round
    // down: 90 seconds give 1 minute.
    if (seconds < 0) {
        qInfo().nospace() << opening << " " << seconds << " -> NEVER LOCK AUTOMATICALLY";
        return -1;
    }
    qInfo() << opening << seconds << "- time-out in:" << seconds / 60 << "minutes";
    return int(seconds / 60);
}

// Zero and negative minutes both mean never and are stored as -1; 5 minutes are stored as 300.
// Storing comes before the signal, so a watcher that reads the setting back finds the new value.
void PasswordController::setLockTimeoutInMinutes(int minutes)
{
    if (minutes <= 0) {
        qInfo("PasswordController::setLockTimeoutInMinutes: setting lock time-out for locking in QSettings: -1 "
              "(never lock autom.)");
        settings()->setValue(QStringLiteral("password/lockSeconds"), qint64(-1), true);
        emit stopLockWatcher();
        return;
    }
    const qint64 seconds = qint64(minutes) * 60;
    qInfo() << "PasswordController::setLockTimeoutInMinutes: setting lock time-out for locking in QSettings:" << seconds
            << "seconds";
    settings()->setValue(QStringLiteral("password/lockSeconds"), seconds, true);
    emit restartLockWatcher();
}

// True only for a stored -1: another negative value has already become the default in
// getLockSeconds.
bool PasswordController::isNeverLock()
{
    return getLockTimeoutInMinutes() == -1;
}

qint64 PasswordController::getLastOperationTimestamp()
{
    return settings()->value(QStringLiteral("password/lastOperationTimestamp"), false).toLongLong();
}

// Records user activity in whole seconds, the unit of the stored lock time-out, and restarts the
// watcher after the new time is stored.
void PasswordController::updateLastOperationTimestamp()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    settings()->setValue(QStringLiteral("password/lastOperationTimestamp"), now, false);
    emit restartLockWatcher();
    qInfo() << "PasswordController::updateLastOperationTimestamp: set timestamp:" << now;
}

bool PasswordController::isLocked()
{
    return settings()->value(QStringLiteral("password/locked"), true).toBool();
}

// Locking only stores the state. Unlocking also counts as activity, so the time-out runs from now
// and not from the last operation before the lock, and then the owed load is requested.
void PasswordController::setLocked(bool locked)
{
    settings()->setValue(QStringLiteral("password/locked"), locked, true);
    if (locked)
        return;
    updateLastOperationTimestamp();
    if (loadOwed && view) {
        qInfo("PasswordController::setLocked: unlocked, the load asked for while locked follows");
        view->requestPasswords();
    }
}

bool PasswordController::isPwdSafeEnabled()
{
    // The policy outranks the user's setting, which is left as stored and applies again once the
    // private space is unlocked.
    if (isPrivateSpaceLocked()) {
        qInfo("PasswordController::isPwdSafeEnabled: Password safe disabled because of the private space lock");
        return false;
    }
    qInfo("PasswordController::isPwdSafeEnabled: resolving from QSettings");
    return settings()->value(QStringLiteral("app/show_pwd_safe"), true).toBool();
}

void PasswordController::setPwdSafeEnabled(bool enabled)
{
    settings()->setValue(QStringLiteral("app/show_pwd_safe"), enabled, true);
}

bool PasswordController::isAutoUnlock()
{
    return settings()->value(QStringLiteral("app/auto_unlock_pwd_safe"), true).toBool();
}

void PasswordController::setAutoUnlock(bool enabled)
{
    settings()->setValue(QStringLiteral("app/auto_unlock_pwd_safe"), enabled, true);
}

bool PasswordController::isPrivateSpaceLocked()
{
    // Without a lock policy the private space counts as unlocked.
    return lockPolicy && lockPolicy->isPrivateSpaceLocked();
}

void PasswordController::on_features(bool querySucceeded, bool privateSafeOnGateway)
{
    // usesSyncApi reads this flag on each call, so a change affects the choice of API from the
    // next request on.
    if (querySucceeded)
        data->privateSafeUsesTarvekFlag = privateSafeOnGateway;
}

// ---- Page and safes ----

void PasswordController::attachView(IPasswordsView *page)
{
    // Set before setLocked, which may ask this very page for an owed load.
    view = page;
    // Replaces the lock state stored earlier: with auto-unlock on the page starts unlocked,
    // otherwise locked. restoreLockState has to come afterwards to find the new state.
    setLocked(!isAutoUnlock());
    view->restoreLockState();
}

// The signals go out only after the page has taken in the passwords; without a page neither is
// emitted.
void PasswordController::updateView()
{
    qInfo("PasswordController:updateView");
    if (!view) {
        qWarning("PasswordController::updateView: View not initialized");
        return;
    }
    view->setTableUpdatesEnabled(true);
    view->on_getPasswords();
    emit categoryModelChanged();
    emit passwordsReady();
}

// Rebuilds the safes from scratch, so one that is missing from the new list, or has expired,
// disappears from the model.
void PasswordController::on_getFileSafes(const FileSafes &safes)
{
    qInfo() << "PasswordController::on_getFileSafes count:" << safes.fileSafes.size();
    data->categoryModel.clearSafes();
    for (const FilesafeTO &safe : safes.fileSafes) {
        if (safe.isExpired())
            continue;
        const bool isPrivate = safe.safeType == QLatin1String("PRIVATE");
        // The real id is remembered for gatewaySafeId, because the model knows the private safe
        // only by the key 0. A list without a private safe leaves the last id in place.
        if (isPrivate && safe.passwordSafeId != privatePasswordSafeId) {
            qInfo() << "PasswordController::on_getFileSafes new privatePasswordSafeId:" << safe.passwordSafeId;
            privatePasswordSafeId = safe.passwordSafeId;
        }
        // The team flag is asked of team safes only; the private safe is listed without it.
        if (!isPrivate && !safe.passwordSafe4TeamsEnabled)
            continue;
        qDebug() << "PasswordController::on_getFileSafes:" << safe.safeName << "," << safe.displaySafeName << ","
                 << safe.passwordSafeId << ", role:" << safe.roleType << ", private:" << (isPrivate ? "yes" : "no");
        const QString name = safe.displaySafeName.isEmpty() ? safe.safeName : safe.displaySafeName;
        // A private safe with id 42 is listed under 0, a team safe with id 7 under 7. -1 marks a
        // team safe without a usable id, which is skipped below.
        const int key = isPrivate ? 0 : safe.passwordSafeId;
        if (key == -1) {
            qWarning().nospace() << "PasswordController::on_getFileSafes: invalid safe id for " << name;
            continue;
        }
        data->categoryModel.addSafe(safe.safeName, name, key, isPrivate, safe.roleType);
    }
    // Comes after the loop, so the page asks for passwords with the list of safes complete.
    if (view)
        view->requestPasswords();
}

bool PasswordController::isPasswordEditInProgress()
{
    return view && view->isEditInProgress();
}

// safeId is the category model's key, so 0 asks for the role in the private safe.
bool PasswordController::isOperationAllowed(int operation, int safeId)
{
    return SafeAccessRights::isOperationAllowed(SafeAccessRights::Operations(operation),
                                                data->categoryModel.getSafeRole(safeId));
}

// Counts how many entries use each name: added twice and removed once leaves 1, and the second
// removal erases it. Removing an unknown name does nothing, so no count falls below 1.
void PasswordController::updateUsernameUsage(const QString &username, Username_Update_Op op)
{
    if (username.isEmpty())
        return;
    if (op == Username_Update_Op::USERNAME_ADDED) {
        ++usernameUsage[username];
    } else if (op == Username_Update_Op::USERNAME_REMOVED) {
        auto entry = usernameUsage.find(username);
        if (entry != usernameUsage.end() && --entry.value() <= 0)
            usernameUsage.erase(entry);
    }
}

void PasswordController::showToolTip(const QPoint &position, const QString &text, int kind)
{
    QString background;
    if (kind == 0) {
        background = DarkModeHandler::color(QStringLiteral("TOOLTIP_BG"));
        if (background.isEmpty())
            background = QStringLiteral("green");
    } else if (kind == 1) {
        background = DarkModeHandler::color(QStringLiteral("STATUS_ERROR"));
        if (background.isEmpty())
            background = QStringLiteral("red");
    }
    // The tip takes its style from this widget, which is therefore a member that outlives the
    // call; the next tip replaces it.
    toolTipStyleWidget = std::make_unique<QWidget>();
    toolTipStyleWidget->setStyleSheet(toolTipStyleWidget->styleSheet() +
                                      QStringLiteral("background: %1").arg(background));
    // With -1 Qt would choose the duration by the length of the text; the timer below ends the tip
    // sooner or later than that, after a fixed time.
    QToolTip::showText(position, text, toolTipStyleWidget.get(), QRect(), -1);
    // Starting a running timer begins it anew, so a tip that replaces another still gets its full
    // 1.5 seconds.
    toolTipTimer->start(toolTipMilliseconds);
}
