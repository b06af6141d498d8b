/*
 * Turns the server's safe list into the records the store keeps. getFilesafes sends the request,
 * and on_filesafes answers the caller once, with the converted list or with the error.
 */
#include "FilesafeListSource.h"

#include "FileSafeRecord.h"
#include "FilesafeRI.h"
#include "FilesafesTO.h"

FilesafeListSource::FilesafeListSource(FilesafeRI *filesafes, QObject *parent) : QObject(parent), m_filesafes(filesafes)
{
}

void FilesafeListSource::getFilesafes(Callback<QList<FileSafeRecord>> callback)
{
    // The caller's callback travels along as the extra argument of on_filesafes, so no member
    // holds it and overlapping requests cannot mix up their answers.
    m_filesafes->getFilesafes(Callback<FilesafesTO>(this, &FilesafeListSource::on_filesafes, callback));
}

void FilesafeListSource::on_filesafes(const Result<FilesafesTO> &result, Callback<QList<FileSafeRecord>> callback)
{
    // The error code and message are passed on unchanged; a successful answer without safes gives
    // an empty list instead, so the receiver can tell the two apart.
    if (!result.isSuccess()) {
        callback.invoke(Result<QList<FileSafeRecord>>(result.errorCode(), result.message()));
        return;
    }
    QList<FileSafeRecord> records;
    for (const FilesafeTO &safe : result.value().filesafes)
        records.append(toRecord(safe));
    callback.invoke(Result<QList<FileSafeRecord>>(records));
}

FileSafeRecord FilesafeListSource::toRecord(const FilesafeTO &safe)
{
    FileSafeRecord record;
    record.safeId = safe.safeId;
    record.safeName = safe.safeName;
    // A safe without a display name is shown under its plain name, so the field is empty only if
    // both are.
    record.displaySafeName = safe.displaySafeName.isEmpty() ? safe.safeName : safe.displaySafeName;
    record.safeType = safe.safeType;
    record.access = safe.access;
    record.storageQuota = safe.storageQuota;
    record.storageUsed = safe.storageUsed;
    record.hasTrash = safe.hasTrash;
    record.rootFolderId = safe.rootFolderId;
    record.roleType = safe.roleType;
    // The service's "last_mod" is what the store keeps as the safe's last event.
    record.lastEvent = safe.lastMod;
    record.expiryDate = safe.expiryDate;
    record.hasTeamPasswordSafe = safe.passwordSafe4TeamsEnabled;
    record.passwordSafeId = safe.passwordSafeId;
    record.isTeamSafe = safe.safeType == FileSafeRecord::typeTeamSafe;
    return record;
}
