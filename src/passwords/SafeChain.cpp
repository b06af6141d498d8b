/*
 * Walks through a list of safes and loads each with a short chain of requests, where every answer
 * starts the following step. A team safe takes categories, then passwords; a private one takes
 * either quota, categories and passwords from the gateway, or a single Dravo request. next picks
 * the safe and is called again when its passwords are in. Results go into the shared PasswordData
 * and the controller, and pending and currentLoad hold the progress.
 */
#include "SafeChain.h"

#include <QDebug>

#include "ApiTarvekRI.h"
#include "IPasswordRI.h"
#include "PasswordController.h"
#include "PasswordData.h"
#include "Request.h"
#include "TarvekPasswordRI.h"

namespace {
// A private entry must come with id 0 and a team entry with a positive one: a private entry with
// id 7 or a team entry with id 0 is skipped by next.
bool isValidEntry(const PasswordSafeEntry &entry)
{
    return entry.isPrivate ? entry.passwordSafeId == 0 : entry.passwordSafeId > 0;
}
} // namespace

// The pointers are kept as given and never deleted here, so the objects must outlive the chain.
SafeChain::SafeChain(PasswordController *controller, IPasswordRI *syncApi, TarvekPasswordRI *gateway,
                     ApiTarvekRI *quotaRI, ISession *session, PasswordData *data)
    : controller(controller), syncApi(syncApi), gateway(gateway), quotaRI(quotaRI), session(session), data(data)
{
}

void SafeChain::loadSafes(const QList<PasswordSafeEntry> &safes)
{
    qInfo() << "SafeChain::loadSafes:" << safes.size() << "safes to load";
    // An empty list changes nothing: a running load goes on, and updateView is not called from
    // here.
    if (safes.isEmpty())
        return;
    // Answers still outstanding for an earlier load carry its number and are dropped.
    ++currentLoad;
    pending = safes;
    next();
}

// Called once to start a load and once after each finished safe. The entry is removed before its
// request goes out, so the next call continues with the one after it.
void SafeChain::next()
{
    if (pending.isEmpty()) {
        controller->updateView();
        return;
    }
    qInfo().nospace() << "SafeChain::next: " << pending.size() << " safes left";
    const PasswordSafeEntry entry = pending.takeFirst();
    if (!isValidEntry(entry)) {
        qWarning() << "SafeChain::next: invalid safe ID:" << entry.passwordSafeId << "safe:" << entry.displayName
                   << "isPrivate:" << entry.isPrivate;
        // An invalid entry costs only itself. If it was the last one, this call finds pending
        // empty and updates the view.
        next();
        return;
    }
    if (!entry.isPrivate) {
        qInfo() << "SafeChain::next: fetch team safe with Tarvek API, safe id:" << entry.passwordSafeId;
        gateway->sendGetCategories(entry.passwordSafeId, false,
                                   Callback<CategoryListTO>(this, &SafeChain::on_getCategories, entry.passwordSafeId,
                                                            false, currentLoad));
    } else if (data->privateSafeUsesTarvekFlag) {
        qInfo() << "SafeChain::next: fetch private safe quota with Tarvek API";
        Request::get(quotaRI->basePath())->execute(session, Callback<QuotaTO>(this, &SafeChain::on_quota, currentLoad));
    } else {
        qInfo() << "SafeChain::next: fetch private safe with Dravo API";
        syncApi->getPasswords(Callback<EmptyPasswordsTO>(this, &SafeChain::on_getPasswords_dravo, currentLoad));
    }
}

// With safes A, B and C and a failure at B, C is never requested, while what A stored stays in
// place.
void SafeChain::endOnFailure()
{
    pending.clear();
    controller->updateView();
}

void SafeChain::on_getPasswords_dravo(const Result<EmptyPasswordsTO> &result, int load)
{
    // The check comes before anything else: a late answer would otherwise overwrite newer data,
    // and its next would take a safe out of the new load's list.
    if (!isCurrent(load))
        return;
    if (!result.isSuccess()) {
        qWarning() << "SafeChain::on_getPasswords_dravo: Failed to retrieve passwords:" << result.message();
        endOnFailure();
        return;
    }
    qInfo() << "SafeChain::on_getPasswords_dravo: ok";
    // This one answer brings quota, categories and passwords, so the private safe is complete here
    // without a request to the gateway.
    data->privateQuota = result.value().passwordsMax();
    data->categoryModel.loadPrivateCategories(result.value());
    data->privatePasswordCount = controller->loadPasswords_dravo(result.value());
    qInfo() << "SafeChain::on_getPasswords_dravo: Loaded" << data->privatePasswordCount << "passwords";
    next();
}

void SafeChain::on_quota(const Result<QuotaTO> &result, int load)
{
    if (!isCurrent(load))
        return;
    if (!result.isSuccess()) {
        qWarning() << "SafeChain::on_quota: Failed to retrieve private safe quota:" << result.message();
        endOnFailure();
        return;
    }
    data->privateQuota = result.value().getPasswordQuota();
    // The password count is the one held so far; on_getPasswords_tarvek sets it anew at the end of
    // this safe's chain.
    qInfo() << "SafeChain::on_quota: password count:" << data->privatePasswordCount
            << "password quota:" << data->privateQuota;
    // From here on the private safe goes by its gateway id.
    const int privateId = controller->getPrivatePasswordSafeId();
    // load equals currentLoad after the check above. Handing it on keeps the whole chain of this
    // safe under one number.
    gateway->sendGetCategories(privateId, true,
                               Callback<CategoryListTO>(this, &SafeChain::on_getCategories, privateId, true, load));
}

void SafeChain::on_getCategories(const Result<CategoryListTO> &result, int safeId, bool isPrivate, int load)
{
    if (!isCurrent(load))
        return;
    qDebug() << "SafeChain::on_getCategories result:" << result.isSuccess() << "safeId" << safeId << "isPrivate"
             << isPrivate;
    if (!result.isSuccess()) {
        qWarning() << "SafeChain::on_getCategories: failed to get categories, error:" << result.errorCode()
                   << result.message();
        endOnFailure();
        return;
    }
    // Each listed category is set to size 0 before the passwords are requested, so this is done by
    // the time loadPasswords_tarvek runs for the same safe.
    for (const CategoryTO &category : result.value().categories)
        data->categoryModel.setCategorySize(safeId, category.categoryName, category.id, 0);
    gateway->sendGetPasswords(
        safeId, isPrivate, Callback<PasswordListTO>(this, &SafeChain::on_getPasswords_tarvek, safeId, isPrivate, load));
}

void SafeChain::on_getPasswords_tarvek(const Result<PasswordListTO> &result, int safeId, bool isPrivate, int load)
{
    if (!isCurrent(load))
        return;
    if (!result.isSuccess()) {
        qWarning().nospace() << "SafeChain::on_getPasswords_tarvek: Failed to retrieve passwords, safe: " << safeId
                             << ", " << result.message();
        endOnFailure();
        return;
    }
    qInfo() << "SafeChain::on_getPasswords_tarvek ok";
    const int count = controller->loadPasswords_tarvek(result.value(), safeId, isPrivate);
    // Only the private safe has a count in PasswordData, next to its quota; the count of a team
    // safe is not kept.
    if (isPrivate) {
        data->privatePasswordCount = count;
        qInfo() << "SafeChain::on_getPasswords_tarvek: Loaded" << count << " private safe passwords";
    }
    next();
}
