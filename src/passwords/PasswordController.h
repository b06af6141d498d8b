#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <memory>

#include "Callback.h"
#include "CategoryTO.h"
#include "EmptyPasswordTO.h"
#include "EmptyPasswordsTO.h"
#include "FileSafes.h"
#include "NewUpdatePasswordTO.h"
#include "Nothing.h"
#include "PasswordData.h"
#include "PasswordIdTO.h"
#include "PasswordListTO.h"
#include "PasswordViewModel.h"
#include "TarvekPasswordTO.h"

class ApiTarvekRI;
class FileSafeDao;
class ILockPolicy;
class IPasswordDialog;
class IPasswordRI;
class IPasswordsView;
class ISafeRefreshGate;
class ISession;
class QMimeData;
class QStandardItem;
class QTimer;
class QWidget;
class SafeChain;
class TarvekPasswordRI;

// The centre of the password manager: holds what is loaded, decides which of the two password APIs serves
// a password, keeps the password settings and the lock, and runs the operations and the clipboard.
class PasswordController : public QObject
{
    Q_OBJECT
public:
    enum class Username_Update_Op {
        USERNAME_ADDED = 0,
        USERNAME_REMOVED = 1,
    };
    Q_ENUM(Username_Update_Op)

    // The gateway's save and edit, which a new category's creation continues with.
    using GatewaySend = void (TarvekPasswordRI::*)(const NewUpdatePasswordTO &, Callback<TarvekPasswordTO>);

    PasswordController(ISession *session, IPasswordRI *syncApiPasswordRI, TarvekPasswordRI *gatewayPasswordRI,
                       ApiTarvekRI *quotaRI, ILockPolicy *lockPolicy, FileSafeDao *safeDao, QObject *parent);
    ~PasswordController() override;

    // The lock time-outs the settings offer, in minutes, besides never (stored as -1 seconds); a stored value
    // outside them counts as the default.
    static constexpr int shortestLockMinutes = 1;
    static constexpr int longestLockMinutes = 60;
    static constexpr qint64 neverLockSeconds = -1;
    static constexpr qint64 defaultLockSeconds = 60;

    // Settings.
    int getClipboardTimeoutInSeconds();
    void setClipboardTimeoutInSeconds(int seconds);
    qint64 getLockSeconds();
    int getLockTimeoutInMinutes();
    void setLockTimeoutInMinutes(int minutes);
    bool isNeverLock();
    qint64 getLastOperationTimestamp();
    void updateLastOperationTimestamp();
    bool isLocked();
    void setLocked(bool locked);
    bool isPwdSafeEnabled();
    void setPwdSafeEnabled(bool enabled);
    bool isAutoUnlock();
    bool isPrivateSpaceLocked();
    // The login's answer on the service's features: when the query succeeded it decides whether the private
    // safe's passwords are served by the gateway; a failed query leaves the flag as it was.
    void on_features(bool querySucceeded, bool privateSafeOnGateway);

    // Page, main window and safes.
    // A load refused while the page was locked is owed to that page only.
    void setView(IPasswordsView *page)
    {
        view = page;
        loadOwed = false;
    }
    void attachView(IPasswordsView *page);
    void setSafeRefreshGate(ISafeRefreshGate *gate) { refreshGate = gate; }
    void updateView();
    void on_getFileSafes(const FileSafes &safes);
    bool isPasswordEditInProgress();
    bool isOperationAllowed(int operation, int safeId);
    void updateUsernameUsage(const QString &username, Username_Update_Op op);
    void clearUsernameUsage() { usernameUsage.clear(); }
    PasswordData *getPasswordData() { return data.data(); }
    int getPrivatePasswordSafeId() const { return privatePasswordSafeId; }
    const QHash<QString, int> *getUsernameUsage() const { return &usernameUsage; }
    // kind 0 is a confirmation, 1 an error.
    void showToolTip(const QPoint &position, const QString &text, int kind);
    void openUrl(const QString &address);
    // Which API serves a password: the sync API only for the private safe while the gateway does not.
    bool usesSyncApi(bool isPrivate) const { return isPrivate && !data->privateSafeUsesTarvekFlag; }

    // Operations.
    void doGetPasswords();
    int loadPasswords_dravo(const EmptyPasswordsTO &list);
    int loadPasswords_tarvek(const PasswordListTO &list, int safeId, bool isPrivate);
    void doGetSinglePassword(PasswordViewModel viewModel);
    void doSaveNewPassword(PasswordViewModel viewModel, IPasswordDialog *dialog);
    void doEditPassword(PasswordViewModel viewModel, IPasswordDialog *dialog);
    void doDeletePassword(const PasswordIdTO &passwordId, Callback<Nothing> callback);

    void on_getSinglePassword_dravo(const Result<SinglePasswordTO> &result, PasswordViewModel viewModel);
    void on_getSinglePassword_tarvek(const Result<TarvekPasswordTO> &result, PasswordViewModel viewModel);
    void on_sendSaveNewPassword_dravo(const Result<EmptyPasswordTO> &result, PasswordViewModel viewModel);
    void on_sendSaveEditPassword_dravo(const Result<EmptyPasswordTO> &result, PasswordViewModel viewModel);
    void on_sendSaveNewPassword_tarvek(const Result<TarvekPasswordTO> &result, PasswordViewModel viewModel);
    void on_sendSaveEditPassword_tarvek(const Result<TarvekPasswordTO> &result, PasswordViewModel viewModel);
    void on_createNewCategory(const Result<CategoryTO> &result, NewUpdatePasswordTO to,
                              Callback<TarvekPasswordTO> resultCallback, GatewaySend send);
    void on_getFilesafes_addPassword(const Result<FileSafes> &result);

    // Clipboard.
    void copyPasswordToClipboard_dravo(const Result<SinglePasswordTO> &result);
    void copyPasswordToClipboard_tarvek(const Result<TarvekPasswordTO> &result);
    void monitorPasswordInClipboard(const QString &password, const QPoint &position);
    void clipboardCleanup();
    void showRetrievingPassword(const QPoint &origin);
    bool isPasswordInClipboard() const { return passwordInClipboard; }

signals:
    void restartLockWatcher();
    void stopLockWatcher();
    void categoryModelChanged();
    void passwordsReady();

public slots:
    void loadPasswordForClipboard(const QPoint &origin, const QString &pwdId, int safeId, const QString &dummyText);
    void copyUsernameToClipboard(const QPoint &origin, const QString &pwdId, int safeId, const QString &username);
    void openUrlInBrowser(const QPoint &origin, const QString &pwdId, int safeId, const QString &url);
    void setAutoUnlock(bool enabled);
    void addPassword();

private slots:
    void onClipboardChange();
    void on_passwordsReady_addPassword();

private:
    // The name of the chosen API in the debug lines.
    static const char *apiName(bool syncApi);
    // Overwrites a clear password before its memory is released.
    static void wipe(QString &text);
    void appendRow(const QString &title, const QString &username, const QString &url, const QString &passwordId,
                   const QString &comment, const QString &category, const QString &safeName, int safeKey);
    QList<QStandardItem *> createPasswordRow(const QString &title, const QString &username, const QString &url,
                                             const QString &passwordId, const QString &comment, const QString &category,
                                             const QString &safeName, int safeKey);
    // Name and id of a gateway password's first category; empty and 0 without one.
    QPair<QString, int> categoryOfTarvekPassword(const TarvekPasswordTO &password, int safeId) const;
    // False (and the transfer object untouched) when the password could not be encrypted.
    bool fillDravoPasswordTO(DravoPasswordTO &to, const PasswordViewModel &viewModel);
    NewUpdatePasswordTO newUpdatePasswordTO(const PasswordViewModel &viewModel, int version);
    int gatewaySafeId(bool isPrivate, int safeKey) const { return isPrivate ? privatePasswordSafeId : safeKey; }
    void fillCategoryIdThenSend(GatewaySend send, NewUpdatePasswordTO to, const PasswordViewModel &viewModel,
                                Callback<TarvekPasswordTO> resultCallback, Callback<CategoryTO> createCallback);
    void sendThroughGateway(GatewaySend send, const PasswordViewModel &viewModel, int version,
                            void (PasswordController::*handler)(const Result<TarvekPasswordTO> &, PasswordViewModel));
    // The dialog of the save or edit in flight, which the answer ends.
    IPasswordDialog *takePendingDialog();
    void applySyncApiAnswer(const EmptyPasswordTO &answer, PasswordViewModel &viewModel);
    // Takes over a successful gateway save or edit into the view model.
    void applyGatewayAnswer(const TarvekPasswordTO &answer, PasswordViewModel &viewModel);
    void selectRowInView(const QString &pwdId, int safeId);
    // The clipboard still holds the password this program put there.
    bool clipboardHoldsOwnPassword() const;
    QPair<QByteArray, QByteArray> encryptPassword(const QString &plainText);
    // False when the text does not decrypt under the session key.
    bool decryptPassword(const QString &hexText, const QByteArray &iv, QString &plainText);

    QTimer *clipboardClearTimer;
    QTimer *toolTipTimer;
    IPasswordRI *syncApiPasswordRI;
    TarvekPasswordRI *gatewayPasswordRI;
    ISession *session;
    QPoint toolTipOrigin;
    bool passwordInClipboard = false;
    bool clipboardChangeArmed = true;
    ILockPolicy *lockPolicy;
    std::unique_ptr<QWidget> toolTipStyleWidget;
    QPointer<IPasswordDialog> pendingDialog;
    IPasswordsView *view = nullptr;
    ISafeRefreshGate *refreshGate = nullptr;
    FileSafeDao *safeDao;
    QSharedPointer<PasswordData> data;
    std::unique_ptr<SafeChain> safeChain;
    int privatePasswordSafeId = -1;
    // A load was asked for while the page was locked: it runs when the page is unlocked.
    bool loadOwed = false;
    QHash<QString, int> usernameUsage;
    // The data this program last put on the clipboard, to tell it from another program's.
    QPointer<QMimeData> ownClipboardData;
};
