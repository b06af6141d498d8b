// The password controller's clipboard: passwords fetched anew, marked for clipboard monitors, cleared
// after the time-out; user names; web addresses.
#include "PasswordController.h"

#include <QClipboard>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "IPasswordRI.h"
#include "IPasswordsView.h"
#include "TarvekPasswordRI.h"

namespace {
// Kept out of clipboard history on Windows, and by the Linux clipboard managers that honour the hint.
const QString excludeFromMonitorFormat = QStringLiteral("ExcludeClipboardContentFromMonitorProcessing");
const QString passwordManagerHintFormat = QStringLiteral("x-kde-passwordManagerHint");
} // namespace

// Without a page nothing gets selected and the callers carry on, since copying and opening need no
// view.
void PasswordController::selectRowInView(const QString &pwdId, int safeId)
{
    if (!view)
        return;
    view->rememberSelection(pwdId, safeId);
    view->selectRow(view->findRow(pwdId, safeId));
}

// Only sends the request; the password arrives later in one of the two copyPasswordToClipboard
// handlers. safeId 0 stands for the private safe, the key on_getFileSafes gives it, and together
// with the features flag it picks the API. An id that is not a number sends nothing and shows no
// tool tip.
void PasswordController::loadPasswordForClipboard(const QPoint &origin, const QString &pwdId, int safeId,
                                                  const QString &dummyText)
{
    Q_UNUSED(dummyText)
    bool isNumber = false;
    const int id = pwdId.toInt(&isNumber);
    const bool isPrivate = safeId == 0;
    const bool syncApi = usesSyncApi(isPrivate);
    qDebug() << "PasswordController::loadPasswordForClipboard pwd id:" << pwdId << "isPrivate:" << isPrivate
             << "API:" << apiName(syncApi);
    if (!isNumber) {
        qWarning() << "PasswordController::loadPasswordForClipboard: pwdId:" << pwdId << "failed to convert to long";
    } else {
        selectRowInView(pwdId, safeId);
        if (syncApi) {
            syncApiPasswordRI->getPassword(
                id, Callback<SinglePasswordTO>(this, &PasswordController::copyPasswordToClipboard_dravo));
        } else {
            PasswordIdTO to;
            to.id = id;
            // Turns the key 0 back into the private safe's real id: with privatePasswordSafeId 42
            // a private password is asked for in safe 42, while a team safe's key 7 stays 7.
            to.safeId = gatewaySafeId(isPrivate, safeId);
            to.type = isPrivate ? PasswordViewModel::PRIVATE : PasswordViewModel::TEAM;
            gatewayPasswordRI->sendGetPassword(
                to, Callback<TarvekPasswordTO>(this, &PasswordController::copyPasswordToClipboard_tarvek));
        }
        showRetrievingPassword(origin);
    }
    // Also reached when the id was refused: the attempt still counts as activity and restarts the
    // lock watcher.
    updateLastOperationTimestamp();
}

void PasswordController::showRetrievingPassword(const QPoint &origin)
{
    // Kept because the answer carries no position: the success or failure tool tip then appears
    // where the request was made. There is one slot, set by the latest request.
    toolTipOrigin = origin;
    showToolTip(origin, tr("Retrieving remote password..."), 0);
}

void PasswordController::copyPasswordToClipboard_dravo(const Result<SinglePasswordTO> &result)
{
    qInfo("PasswordController::copyPasswordToClipboard_dravo");
    QString password;
    // The order of the tests matters: result.value() is read only after isSuccess() has held.
    if (!result.isSuccess() ||
        !decryptPassword(result.value().password(), result.value().transportIv(), password)) {
        // A secret that does not decrypt is a failure too: the clipboard keeps what it holds.
        qWarning().nospace() << "PasswordController::copyPasswordToClipboard_dravo: Unable to retrieve single "
                                "password: "
                             << (result.isSuccess() ? QStringLiteral("the password does not decrypt")
                                                    : result.message());
        showToolTip(toolTipOrigin, tr("Failed to retrieve password from server!"), 1);
        return;
    }
    monitorPasswordInClipboard(password, toolTipOrigin);
    // Has to follow the copy, which still reads this text.
    wipe(password);
}

// Takes the password as clear text from the answer's content, so unlike the dravo handler it has
// no decryption step. A failed answer leaves the clipboard as it was.
void PasswordController::copyPasswordToClipboard_tarvek(const Result<TarvekPasswordTO> &result)
{
    if (!result.isSuccess()) {
        qWarning().nospace() << "PasswordController::copyPasswordToClipboard_tarvek: Unable to retrieve single "
                                "password: "
                             << result.message();
        showToolTip(toolTipOrigin, tr("Failed to retrieve password from server!"), 1);
        return;
    }
    monitorPasswordInClipboard(result.value().content.password, toolTipOrigin);
}

// Starts the countdown to clipboardCleanup along with the copy. A second copy within the time-out
// restarts the same timer, so the newer password gets its full time.
void PasswordController::monitorPasswordInClipboard(const QString &password, const QPoint &position)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        qWarning("PasswordController::monitorPasswordInClipboard Unable to access the clipboard");
        return;
    }
    clipboardChangeArmed = false;
    auto *mimeData = new QMimeData;
    mimeData->setText(password);
    mimeData->setData(excludeFromMonitorFormat, QByteArrayLiteral("1"));
    mimeData->setData(passwordManagerHintFormat, QByteArrayLiteral("secret"));
    // Set before setMimeData, because the change notification may arrive during that call: after
    // an earlier copy passwordInClipboard is still true, and onClipboardChange would take the new
    // data for another program's. The clipboard takes ownership of the object, and the QPointer
    // turns null once it is deleted.
    ownClipboardData = mimeData;
    clipboard->setMimeData(mimeData, QClipboard::Clipboard);
    passwordInClipboard = true;
    // The setting is in seconds, the timer in milliseconds: 30 becomes 30000.
    clipboardClearTimer->start(getClipboardTimeoutInSeconds() * 1000);
    showToolTip(position, tr("Password copied to clipboard"), 0);
}

// Compares the data object, not the text, so the same password copied elsewhere counts as foreign.
// Testing ownClipboardData first keeps a null pointer from matching a clipboard that returns no
// data.
bool PasswordController::clipboardHoldsOwnPassword() const
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard && ownClipboardData && clipboard->mimeData(QClipboard::Clipboard) == ownClipboardData.data();
}

void PasswordController::onClipboardChange()
{
    if (!passwordInClipboard)
        return;
    // The notifications of the program's own copy come in a different order on each platform, so what the
    // clipboard holds decides, not their count.
    if (clipboardHoldsOwnPassword()) {
        qInfo("PasswordController::onClipboardChange - reset flag");
        clipboardChangeArmed = true;
        return;
    }
    // Something else is on the clipboard now, so the pending clear is called off; it would have
    // nothing of its own left to remove.
    clipboardClearTimer->stop();
    passwordInClipboard = false;
    ownClipboardData = nullptr;
    qInfo("PasswordController::onClipboardChange - timer stopped");
}

void PasswordController::clipboardCleanup()
{
    // Tested again at the time-out, so that content from another program survives even if its
    // change notification has not been handled yet.
    if (!passwordInClipboard || !clipboardHoldsOwnPassword()) {
        passwordInClipboard = false;
        qInfo("PasswordController::clipboardCleanup - ignored: no password in clipboard");
        return;
    }
    qInfo("PasswordController::clipboardCleanup");
    // Reset before clear(), whose own change notification then ends at the first test in
    // onClipboardChange.
    passwordInClipboard = false;
    clipboardClearTimer->stop();
    ownClipboardData = nullptr;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

// A user name goes out as plain text, without the monitor marks or the clearing timer. If it
// replaces a password, the change notification makes onClipboardChange drop the pending clear.
void PasswordController::copyUsernameToClipboard(const QPoint &origin, const QString &pwdId, int safeId,
                                                 const QString &username)
{
    selectRowInView(pwdId, safeId);
    qInfo() << "PasswordController::copyUsernameToClipboard: pwdId:" << pwdId;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(username, QClipboard::Clipboard);
    showToolTip(origin, tr("Copied to clipboard"), 0);
    updateLastOperationTimestamp();
}

// Leaves the activity timestamp to openUrl, which updates it whether or not the address is
// accepted.
void PasswordController::openUrlInBrowser(const QPoint &origin, const QString &pwdId, int safeId, const QString &url)
{
    selectRowInView(pwdId, safeId);
    qInfo() << "PasswordController::openUrlInBrowser: pwdId:" << pwdId;
    showToolTip(origin, tr("Opening Web Address in browser"), 0);
    openUrl(url);
}

void PasswordController::openUrl(const QString &address)
{
    // Completes an address typed by hand: a bare host name gets the http scheme, while an absolute
    // path becomes a file URL and fails the scheme test below.
    const QUrl url = QUrl::fromUserInput(address, QString(), QUrl::DefaultResolution);
    // Only web addresses: a stored entry must not launch local files or other handlers.
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        QDesktopServices::openUrl(url);
    else
        qWarning() << "PasswordController::openUrl: refused to open an address that is not a web address:" << url;
    updateLastOperationTimestamp();
}
