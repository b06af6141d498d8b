// The password controller's reads and changes of passwords, through the sync API or the gateway.
#include "PasswordController.h"

#include <QDebug>
#include <QStandardItem>

#include "AESCBCCalculator.h"
#include "FileSafeDao.h"
#include "IPasswordDialog.h"
#include "IPasswordRI.h"
#include "IPasswordsView.h"
#include "ISafeRefreshGate.h"
#include "ISession.h"
#include "RandomBytes.h"
#include "SafeAccessRights.h"
#include "SafeChain.h"
#include "TarvekPasswordRI.h"

namespace {
// One AES block, the IV size that CBC mode requires.
constexpr int transportIvLength = 16;
// Holds the comment exactly as entered, next to the trimmed text the cell shows. The three roles
// below it are taken by the password id, the safe key and the user's role in the safe.
constexpr int roleComment = Qt::UserRole + 3;

int safeTypeOf(bool isPrivate)
{
    return isPrivate ? PasswordViewModel::PRIVATE : PasswordViewModel::TEAM;
}
} // namespace

const char *PasswordController::apiName(bool syncApi)
{
    return syncApi ? "Dravo" : "Tarvek";
}

// Overwrites the characters before releasing them, since clear alone would leave the text in freed
// memory. fill detaches a shared string first, so another QString holding the same text, such as a
// view model's, keeps its own copy.
void PasswordController::wipe(QString &text)
{
    text.fill(QChar(0));
    text.clear();
}

// ---- Rows ----

QList<QStandardItem *> PasswordController::createPasswordRow(const QString &title, const QString &username,
                                                             const QString &url, const QString &passwordId,
                                                             const QString &comment, const QString &category,
                                                             const QString &safeName, int safeKey)
{
    const SafeAccessRights::UserRole role = data->categoryModel.getSafeRole(safeKey);
    // Cells made through this helper carry the password id, the safe key and the role, so the
    // entry can be identified from any one of them. The category cell carries none of these, and
    // the comment cell gets the id and key but not the role.
    const auto withIds = [&](QStandardItem *item) {
        item->setData(passwordId, Qt::UserRole);
        item->setData(safeKey, Qt::UserRole + 1);
        item->setData(int(role), Qt::UserRole + 2);
        return item;
    };
    auto *safeItem = withIds(new QStandardItem(safeName));
    if (role == SafeAccessRights::UserRole::RestrictedViewer && view)
        safeItem->setIcon(view->restrictedViewerIcon());
    // Only the displayed text is trimmed: "  vpn  " shows as "vpn", while roleComment and the
    // tooltip keep the spaces. A comment of nothing but whitespace gets no tooltip.
    const QString trimmedComment = comment.trimmed();
    auto *commentItem = new QStandardItem(trimmedComment);
    commentItem->setData(passwordId, Qt::UserRole);
    commentItem->setData(safeKey, Qt::UserRole + 1);
    commentItem->setData(comment, roleComment);
    if (!trimmedComment.isEmpty())
        // The comment is the user's text: escaped, so that "a<b" shows as written and not as markup.
        commentItem->setToolTip(
            QStringLiteral("<html><head/><body><p>%1</p></body></html>").arg(comment.toHtmlEscaped()));
    // The order of this list is the column order of the table: title, username, masked password,
    // URL, category, safe, comment. The mask is a fixed text, so neither the password nor its
    // length enters the model.
    QList<QStandardItem *> row{withIds(new QStandardItem(title)),
                               withIds(new QStandardItem(username)),
                               withIds(new QStandardItem(QStringLiteral("******"))),
                               withIds(new QStandardItem(url)),
                               new QStandardItem(category),
                               safeItem,
                               commentItem};
    // New items are editable already: setting the flag again would store it in every item.
    return row;
}

void PasswordController::appendRow(const QString &title, const QString &username, const QString &url,
                                   const QString &passwordId, const QString &comment, const QString &category,
                                   const QString &safeName, int safeKey)
{
    // The model takes ownership of the new items, so nothing here has to delete them.
    data->passwordTableModel->appendRow(
        createPasswordRow(title, username, url, passwordId, comment, category, safeName, safeKey));
}

// Gives the name and id of the password's first category; further ids are ignored. A password
// without a category yields an empty name and id 0.
QPair<QString, int> PasswordController::categoryOfTarvekPassword(const TarvekPasswordTO &password, int safeId) const
{
    if (password.categoryIds.isEmpty())
        return {QString(), 0};
    const int id = password.categoryIds.first();
    return {data->categoryModel.getCategoryNameForId(safeId, id), id};
}

// ---- Loading ----

void PasswordController::doGetPasswords()
{
    qInfo("PasswordController::doGetPasswords");
    // The entries of a locked page are not asked for: the load follows the unlock.
    if (isLocked()) {
        qInfo("PasswordController::doGetPasswords: locked, the load waits for the unlock");
        loadOwed = true;
        return;
    }
    loadOwed = false;
    if (view)
        view->setTableUpdatesEnabled(false);
    // Rows, username usage and categories are filled together by the loaders, which only add to
    // what is there, so all three are emptied before the chain starts; otherwise a reload would
    // show entries twice and double the counts. removeRows is used because clear() on the model
    // would drop the column headers as well.
    data->passwordTableModel->removeRows(0, data->passwordTableModel->rowCount());
    clearUsernameUsage();
    data->categoryModel.clear();
    safeChain->loadSafes(data->categoryModel.safes());
}

// Appends the sync API's entries, all of them under safe key 0, and returns how many there were.
// Unlike the gateway loader it leaves the category sizes alone.
int PasswordController::loadPasswords_dravo(const EmptyPasswordsTO &list)
{
    const QList<EmptyPasswordTO> passwords = list.passwords();
    for (const EmptyPasswordTO &entry : passwords) {
        updateUsernameUsage(entry.getUsername(), Username_Update_Op::USERNAME_ADDED);
        appendRow(entry.getTitle(), entry.getUsername(), entry.getUrl(), entry.getId(), entry.getComment(),
                  entry.getCategoryName(), privateDisplayName, 0);
    }
    return int(passwords.size());
}

int PasswordController::loadPasswords_tarvek(const PasswordListTO &list, int safeId, bool isPrivate)
{
    qInfo() << "PasswordController::loadPasswords_tarvek safe:" << safeId << "isPrivate:" << isPrivate;
    // The private safe is keyed 0 in the table whatever id the gateway gives it, while a team safe
    // keeps its own: a private safe 12 becomes key 0, a team safe 12 stays 12.
    const int safeKey = isPrivate ? 0 : safeId;
    const QString safeName = data->categoryModel.getSafeName(safeKey);
    for (const TarvekPasswordTO &password : list.passwords) {
        const auto [categoryName, categoryId] = categoryOfTarvekPassword(password, safeId);
        // Called once per password, so a category's size grows with each of its entries; passwords
        // without a category are counted under the empty name and id 0.
        data->categoryModel.increaseCategorySize(safeKey, categoryName, categoryId);
        updateUsernameUsage(password.content.username, Username_Update_Op::USERNAME_ADDED);
        appendRow(password.content.title, password.content.username, password.content.url, QString::number(password.id),
                  password.content.comment, categoryName, safeName, safeKey);
    }
    return int(list.passwords.size());
}

// ---- Transport encryption of the sync API ----

QPair<QByteArray, QByteArray> PasswordController::encryptPassword(const QString &plainText)
{
    // A fresh IV for every call makes the same password encrypt to a different text each time.
    // Both results are returned in hex, the 16-byte IV as 32 characters. If the random source or
    // the encryption fails, both are empty, which is what fillDravoPasswordTO tests for.
    const QByteArray iv = randomBytes(transportIvLength);
    QByteArray cipherText;
    AESCBCCalculator calculator(session->sessionKey());
    if (iv.size() != transportIvLength || !calculator.encrypt(plainText.toUtf8(), cipherText, iv))
        return {};
    return {cipherText.toHex(), iv.toHex()};
}

bool PasswordController::decryptPassword(const QString &hexText, const QByteArray &iv, QString &plainText)
{
    AESCBCCalculator calculator(session->sessionKey());
    if (!calculator.decryptHexString(hexText, plainText, iv)) {
        // Whatever a failed decryption may have left in the output is dropped, so the caller gets
        // either the whole password or an empty text together with false.
        plainText.clear();
        return false;
    }
    return true;
}

bool PasswordController::fillDravoPasswordTO(DravoPasswordTO &to, const PasswordViewModel &viewModel)
{
    // Encryption comes first so that a failure returns before any field is set; the callers then
    // report an error instead of sending a request without its secret.
    const auto [cipherText, iv] = encryptPassword(viewModel.getPassword());
    if (cipherText.isEmpty() || iv.isEmpty())
        return false;
    to.setTitle(viewModel.getTitle());
    to.setUsername(viewModel.getUsername());
    to.setUrl(viewModel.getUrl());
    to.setComment(viewModel.getComment());
    to.setCategoryName(viewModel.getCategory());
    to.setPassword(QString::fromLatin1(cipherText));
    to.setTransportIv(iv);
    // A category unknown to the model travels in the same request, flagged as new just below,
    // whereas the gateway path has to create the category in a request of its own before it can
    // save.
    to.setFolderId(
        QString::number(data->categoryModel.getIdForCategoryName(viewModel.getSafeId(), viewModel.getCategory())));
    to.setCategoryChanged(viewModel.isCategoryChanged());
    to.setNewCategory(data->categoryModel.isNewCategory(viewModel.getSafeId(), viewModel.getCategory()));
    return true;
}

// Builds the gateway's request for a new or an edited password. The category ids stay empty here:
// fillCategoryIdThenSend or on_createNewCategory adds the id once it is known.
NewUpdatePasswordTO PasswordController::newUpdatePasswordTO(const PasswordViewModel &viewModel, int version)
{
    NewUpdatePasswordTO to(session->sessionKey());
    // toInt gives 0 for a text that is not a number, which is why doEditPassword checks the id
    // before it comes this far.
    to.id = viewModel.getPasswordId().toInt();
    to.safeId = gatewaySafeId(viewModel.isPrivate(), viewModel.getSafeId());
    to.safeType = safeTypeOf(viewModel.isPrivate());
    to.version = version;
    to.content.title = viewModel.getTitle();
    to.content.username = viewModel.getUsername();
    to.content.password = viewModel.getPassword();
    to.content.url = viewModel.getUrl();
    to.content.comment = viewModel.getComment();
    return to;
}

// ---- Reading one password for the editor ----

void PasswordController::doGetSinglePassword(PasswordViewModel viewModel)
{
    // The kind of safe decides which API is asked. In both cases the view model travels inside the
    // callback and comes back to the answer handler, which adds the password and hands it to the
    // view.
    const bool syncApi = usesSyncApi(viewModel.isPrivate());
    qDebug() << "PasswordController::doGetSinglePassword pwd id:" << viewModel.getPasswordId()
             << "isPrivate:" << viewModel.isPrivate() << "API:" << apiName(syncApi);
    if (syncApi) {
        syncApiPasswordRI->getPassword(
            viewModel.getPasswordId().toInt(),
            Callback<SinglePasswordTO>(this, &PasswordController::on_getSinglePassword_dravo, viewModel));
        return;
    }
    PasswordIdTO id;
    id.id = viewModel.getPasswordId().toInt();
    id.safeId = gatewaySafeId(viewModel.isPrivate(), viewModel.getSafeId());
    id.type = safeTypeOf(viewModel.isPrivate());
    gatewayPasswordRI->sendGetPassword(
        id, Callback<TarvekPasswordTO>(this, &PasswordController::on_getSinglePassword_tarvek, viewModel));
}

void PasswordController::on_getSinglePassword_dravo(const Result<SinglePasswordTO> &result, PasswordViewModel viewModel)
{
    bool success = result.isSuccess();
    if (success) {
        QString password;
        // A secret that does not decrypt must not reach the editor as an empty password.
        success = decryptPassword(result.value().password(), result.value().transportIv(), password);
        if (success)
            viewModel.setPassword(password);
        else
            qWarning("PasswordController::on_getSinglePassword_dravo: the password does not decrypt");
        // The local copy of the secret is no longer needed once the view model has it, and is
        // overwritten on the failure path too.
        wipe(password);
    } else {
        qWarning() << result.message();
    }
    if (view)
        view->on_getSinglePassword(viewModel, success);
}

void PasswordController::on_getSinglePassword_tarvek(const Result<TarvekPasswordTO> &result,
                                                     PasswordViewModel viewModel)
{
    if (result.isSuccess()) {
        viewModel.setPassword(result.value().content.password);
        // doEditPassword sends this version back with the change, so it has to be taken over
        // together with the password.
        viewModel.setVersion(result.value().version);
    } else {
        qWarning() << result.message();
    }
    if (view)
        view->on_getSinglePassword(viewModel, result.isSuccess());
}

// ---- Saving and editing ----

void PasswordController::doSaveNewPassword(PasswordViewModel viewModel, IPasswordDialog *dialog)
{
    const bool syncApi = usesSyncApi(viewModel.isPrivate());
    qDebug() << "PasswordController::doSaveNewPassword pwd id:" << viewModel.getPasswordId()
             << "isPrivate:" << viewModel.isPrivate() << "API:" << apiName(syncApi);
    // Set before any request goes out, because the answer handlers return without doing anything
    // when no dialog is pending. When encryption fails, the handler is even called directly from
    // this method.
    pendingDialog = dialog;
    // Team safes are not subject to this limit. With a quota of 20, the entry that follows the
    // 20th is refused before anything is sent; from a quota of 10000 on, the count no longer
    // matters.
    if (viewModel.isPrivate() && !data->canAddPrivatePassword()) {
        qInfo("PasswordController::doSaveNewPassword: cannot add to private - too many passwords");
        if (view)
            view->showQuotaExceeded();
        if (dialog)
            dialog->on_saveNewPasswordResult(false, viewModel);
    } else if (syncApi) {
        DravoPasswordTO to;
        if (fillDravoPasswordTO(to, viewModel))
            syncApiPasswordRI->sendSaveNewPassword(
                to, Callback<EmptyPasswordTO>(this, &PasswordController::on_sendSaveNewPassword_dravo, viewModel));
        else
            on_sendSaveNewPassword_dravo(Result<EmptyPasswordTO>(ERR_INTERNAL_ERROR, tr("Encryption failed")),
                                         viewModel);
    } else {
        sendThroughGateway(&TarvekPasswordRI::sendSaveNewPassword, viewModel, NewUpdatePasswordTO::noVersion,
                           &PasswordController::on_sendSaveNewPassword_tarvek);
    }
    updateLastOperationTimestamp();
}

void PasswordController::doEditPassword(PasswordViewModel viewModel, IPasswordDialog *dialog)
{
    const bool syncApi = usesSyncApi(viewModel.isPrivate());
    qDebug() << "PasswordController::doEditPassword pwd id:" << viewModel.getPasswordId()
             << "isPrivate:" << viewModel.isPrivate() << "API:" << apiName(syncApi);
    pendingDialog = dialog;
    if (syncApi) {
        DravoPasswordTO to;
        // The id is what ties the request to an existing entry; fillDravoPasswordTO does not set
        // it, so it has to be filled in here.
        to.setId(viewModel.getPasswordId());
        if (fillDravoPasswordTO(to, viewModel))
            syncApiPasswordRI->sendEditPassword(
                to, Callback<EmptyPasswordTO>(this, &PasswordController::on_sendSaveEditPassword_dravo, viewModel));
        else
            on_sendSaveEditPassword_dravo(Result<EmptyPasswordTO>(ERR_INTERNAL_ERROR, tr("Encryption failed")),
                                          viewModel);
    } else {
        bool isNumber = false;
        viewModel.getPasswordId().toInt(&isNumber);
        if (!isNumber) {
            // An edit of id 0 would reach some other password, or none.
            qWarning() << "PasswordController::doEditPassword: failed to convert password id:"
                       << viewModel.getPasswordId();
            on_sendSaveEditPassword_tarvek(Result<TarvekPasswordTO>(ERR_INTERNAL_ERROR, tr("Invalid password id")),
                                           viewModel);
        } else {
            sendThroughGateway(&TarvekPasswordRI::sendEditPassword, viewModel, viewModel.getVersion(),
                               &PasswordController::on_sendSaveEditPassword_tarvek);
        }
    }
    updateLastOperationTimestamp();
}

// Prepares both possible continuations before the category is looked up: resultCallback delivers
// the gateway's final answer to handler, and createCallback resumes the save after a category has
// been created. Passing send along lets new and edited passwords share this path, since the
// resumed step calls the same request method.
void PasswordController::sendThroughGateway(GatewaySend send, const PasswordViewModel &viewModel, int version,
                                            void (PasswordController::*handler)(const Result<TarvekPasswordTO> &,
                                                                                PasswordViewModel))
{
    const NewUpdatePasswordTO to = newUpdatePasswordTO(viewModel, version);
    const Callback<TarvekPasswordTO> resultCallback(this, handler, viewModel);
    // Carries its own copy of the request, still without a category id; on_createNewCategory
    // completes that copy.
    const Callback<CategoryTO> createCallback(this, &PasswordController::on_createNewCategory, to, resultCallback,
                                              send);
    fillCategoryIdThenSend(send, to, viewModel, resultCallback, createCallback);
}

void PasswordController::fillCategoryIdThenSend(GatewaySend send, NewUpdatePasswordTO to,
                                                const PasswordViewModel &viewModel,
                                                Callback<TarvekPasswordTO> resultCallback,
                                                Callback<CategoryTO> createCallback)
{
    const QString name = viewModel.getCategory();
    // Three cases follow: no category sends at once with an empty id list, a known one sends with
    // its id, and an unknown one asks for its creation first. In the last case nothing is saved
    // until that answer arrives.
    if (name.isEmpty()) {
        qInfo("PasswordController::fillCategoryIdThenSend: no category set");
        (gatewayPasswordRI->*send)(to, resultCallback);
        return;
    }
    const bool isPrivate = to.safeType == PasswordViewModel::PRIVATE;
    if (data->categoryModel.containsCategory(isPrivate ? 0 : to.safeId, name, false)) {
        const int id = data->categoryModel.getIdForCategoryName(to.safeId, name);
        qInfo() << "PasswordController::fillCategoryIdThenSend: category:" << id;
        to.categoryIds.append(id);
        (gatewayPasswordRI->*send)(to, resultCallback);
        return;
    }
    qInfo() << "PasswordController::fillCategoryIdThenSend:" << name
            << "is a new category, requesting creation and will carry on afterwards";
    gatewayPasswordRI->sendCreateCategory(NewCategoryTO(to.safeId, to.safeType, name), createCallback);
}

void PasswordController::on_createNewCategory(const Result<CategoryTO> &result, NewUpdatePasswordTO to,
                                              Callback<TarvekPasswordTO> resultCallback, GatewaySend send)
{
    // The password has not been sent at this point. The error goes through the save's own
    // callback, so the waiting dialog hears of it in the same way as of a failed save.
    if (!result.isSuccess()) {
        qWarning() << "PasswordController::on_createNewCategory Failed to create a new category, error code:"
                   << QString::number(result.errorCode());
        resultCallback.invokeError(result.errorCode(), result.message());
        return;
    }
    to.categoryIds.append(result.value().id);
    // The size starts at 0 because the password that needs this category is not saved yet; it is
    // sent only afterwards.
    data->categoryModel.setCategorySize(to.safeId, result.value().categoryName, result.value().id, 0);
    emit categoryModelChanged();
    (gatewayPasswordRI->*send)(to, resultCallback);
}

void PasswordController::on_sendSaveNewPassword_dravo(const Result<EmptyPasswordTO> &result,
                                                      PasswordViewModel viewModel)
{
    // With no dialog waiting the answer is dropped whole: no row is added and nobody is told.
    if (!pendingDialog)
        return;
    if (result.isSuccess()) {
        // Must run before the row is built, as the row stores the password id and a new entry gets
        // its id only from this answer.
        applySyncApiAnswer(result.value(), viewModel);
        appendRow(viewModel.getTitle(), viewModel.getUsername(), viewModel.getUrl(), viewModel.getPasswordId(),
                  viewModel.getComment(), viewModel.getCategory(), privateDisplayName, 0);
    } else {
        qWarning() << "PasswordController::on_sendSaveNewPassword_dravo Unable to save password:" << result.message();
    }
    takePendingDialog()->on_saveNewPasswordResult(result.isSuccess(), viewModel);
}

// Clears the pointer before the dialog is called. If the dialog starts another save from within
// its result method, the pointer set by that save survives; clearing afterwards would erase it and
// the second answer would be dropped.
IPasswordDialog *PasswordController::takePendingDialog()
{
    IPasswordDialog *dialog = pendingDialog;
    pendingDialog = nullptr;
    return dialog;
}

// Takes over the folder id and the password id; the view model's safe id and version stay as they
// are.
void PasswordController::applySyncApiAnswer(const EmptyPasswordTO &answer, PasswordViewModel &viewModel)
{
    viewModel.setSavedCategory(answer.getFolderId());
    viewModel.setPasswordId(answer.getId());
}

void PasswordController::applyGatewayAnswer(const TarvekPasswordTO &answer, PasswordViewModel &viewModel)
{
    viewModel.setPasswordId(QString::number(answer.id));
    // Keeps the table's convention of key 0 for the private safe, so a row added after a save
    // matches those added by loadPasswords_tarvek.
    viewModel.setSafeId(viewModel.isPrivate() ? 0 : answer.safeId);
    // Without the new version, a further edit from this view model would send the one from before
    // the save.
    viewModel.setVersion(answer.version);
    // The page counts the entry in its category, once for either API.
    if (!answer.categoryIds.isEmpty())
        viewModel.setSavedCategory(QString::number(answer.categoryIds.first()));
}

void PasswordController::on_sendSaveNewPassword_tarvek(const Result<TarvekPasswordTO> &result,
                                                       PasswordViewModel viewModel)
{
    if (!pendingDialog)
        return;
    if (result.isSuccess()) {
        // Comes first because the row below depends on it: the password id, the safe key and the
        // safe name looked up by that key all come from the updated view model.
        applyGatewayAnswer(result.value(), viewModel);
        appendRow(viewModel.getTitle(), viewModel.getUsername(), viewModel.getUrl(), viewModel.getPasswordId(),
                  viewModel.getComment(), viewModel.getCategory(),
                  data->categoryModel.getSafeName(viewModel.getSafeId()), viewModel.getSafeId());
    } else {
        qCritical() << "PasswordController::on_sendSaveNewPassword_tarvek Unable to save password" << result.message();
    }
    takePendingDialog()->on_saveNewPasswordResult(result.isSuccess(), viewModel);
}

// Adds or changes no table row, unlike the handlers for new passwords: the dialog receives the
// updated view model and the outcome.
void PasswordController::on_sendSaveEditPassword_dravo(const Result<EmptyPasswordTO> &result,
                                                       PasswordViewModel viewModel)
{
    if (!pendingDialog)
        return;
    if (result.isSuccess()) {
        applySyncApiAnswer(result.value(), viewModel);
    } else {
        qWarning() << "PasswordController::on_sendSaveEditPassword_dravo Unable to edit password:" << result.message();
    }
    takePendingDialog()->on_saveEditPasswordResult(result.isSuccess(), viewModel);
}

// Also reached without any request, when the password id is not a number or the category could not
// be created, so a failure here does not mean that the gateway refused the edit.
void PasswordController::on_sendSaveEditPassword_tarvek(const Result<TarvekPasswordTO> &result,
                                                        PasswordViewModel viewModel)
{
    if (!pendingDialog)
        return;
    if (result.isSuccess())
        applyGatewayAnswer(result.value(), viewModel);
    else
        qWarning() << "PasswordController::on_sendSaveEditPassword_tarvek Unable to edit password:" << result.message();
    takePendingDialog()->on_saveEditPasswordResult(result.isSuccess(), viewModel);
}

// ---- Deleting ----

void PasswordController::doDeletePassword(const PasswordIdTO &passwordId, Callback<Nothing> callback)
{
    // The type decides the route, not the safe id. The result goes straight to the caller's
    // callback; no pending dialog is involved and the table is not touched here.
    const bool isPrivate = passwordId.type == PasswordViewModel::PRIVATE;
    const bool syncApi = usesSyncApi(isPrivate);
    qDebug() << "PasswordController::doDeletePassword pwd id:" << passwordId.id << "isPrivate:" << isPrivate
             << "API:" << apiName(syncApi);
    if (syncApi) {
        syncApiPasswordRI->deletePassword(QString::number(passwordId.id), callback);
    } else {
        // Works on a copy, because the caller's id is const and its safe id has to be replaced by
        // the one the gateway uses.
        PasswordIdTO target(passwordId);
        target.safeId = gatewaySafeId(isPrivate, passwordId.safeId);
        gatewayPasswordRI->deletePassword(target, callback);
    }
    updateLastOperationTimestamp();
}

// ---- Adding ----

void PasswordController::addPassword()
{
    if (isLocked()) {
        qInfo("PasswordController::addPassword: locked, nothing to add");
        return;
    }
    // Where a refresh is possible, the safes are fetched first, so that the choice of safe rests
    // on current rights and quota. Otherwise the dialog step runs at once on what is already
    // loaded.
    if (refreshGate && refreshGate->canRefreshSafes() && safeDao) {
        safeDao->fetchFileSafes(Callback<FileSafes>(this, &PasswordController::on_getFilesafes_addPassword));
        return;
    }
    qWarning("PasswordController::addPassword: refreshing safes not possible due to delay or ongoing sync");
    on_passwordsReady_addPassword();
}

void PasswordController::on_getFilesafes_addPassword(const Result<FileSafes> &result)
{
    if (!result.isSuccess()) {
        qWarning() << "PasswordController::on_getFilesafes_addPassword not ok:" << result.message();
        return;
    }
    // Connected before the safe list is processed, so that a passwordsReady emitted during that
    // call is not missed. UniqueConnection keeps two quick requests from connecting twice and
    // opening two dialogs.
    connect(this, &PasswordController::passwordsReady, this, &PasswordController::on_passwordsReady_addPassword,
            Qt::UniqueConnection);
    on_getFileSafes(result.value());
}

void PasswordController::on_passwordsReady_addPassword()
{
    // Makes the connection good for one use; otherwise every later reload would open the dialog
    // again. When addPassword calls this method directly there may be no connection, and
    // disconnecting then changes nothing.
    disconnect(this, &PasswordController::passwordsReady, this, &PasswordController::on_passwordsReady_addPassword);
    bool hasPrivate = false;
    // -1 stands for no usable team safe, since 0 is already the private safe's key.
    int firstTeamKey = -1;
    for (const PasswordSafeEntry &safe : data->categoryModel.safes()) {
        if (safe.isPrivate)
            hasPrivate = true;
        else if (firstTeamKey < 0 &&
                 isOperationAllowed(int(SafeAccessRights::Operations::ADD_PASSWORD), safe.passwordSafeId))
            firstTeamKey = safe.passwordSafeId;
    }
    // The private safe wins as long as it exists and has room, then the first team safe that
    // permits adding. With a private safe full at 20 of 20 and team safes 7 and 9, of which only 9
    // permits it, the choice is 9; if neither does, it stays -1 and the quota notice appears.
    const int chosen = hasPrivate && data->canAddPrivatePassword() ? 0 : firstTeamKey;
    // Locked while the safe list was on its way: the dialog would open over the lock.
    if (!view || isLocked())
        return;
    if (chosen < 0)
        view->showQuotaExceeded();
    else
        view->showAddPasswordDialog(chosen);
}
