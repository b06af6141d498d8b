// The transfer operations of FilesafeRI: uploads and downloads under transport encryption.
#include "FilesafeRI.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "ClientConfig.h"
#include "DownloadFile.h"
#include "EncryptionKinds.h"
#include "ISession.h"
#include "RandomBytes.h"
#include "Request.h"
#include "StringUtil.h"
#include "UploadCipherDevice.h"

namespace {

// AES-256 takes a key of 256 bits, which is 32 bytes.
constexpr int transportKeyLength = 32;
constexpr int uploadIvKind = EncryptionKind::AesCbc256;
// What a download may hold in memory before it is decrypted and written.
constexpr qint64 downloadBufferSize = 4 * 1024 * 1024;

// Escaping keeps control characters in a file name from breaking up a log line. Callers use
// constData() on the returned temporary inside the logging call itself, where it still lives; the
// pointer must not be kept beyond that statement.
QByteArray escapedLocal(const QString &path)
{
    return StringUtil::escapeNonPrintable(path).toLocal8Bit();
}

// Shared by the check of the announced length and the check of the bytes that arrived, so both
// refusals read the same.
QString oversizeText(const DownloadFile *file)
{
    return QStringLiteral("Download larger than expected (at most %1 bytes)").arg(file->maximumCipherSize());
}

// Used both while the reply runs and after finish(), since a failed piece may show at either
// point.
QString pieceFailureText()
{
    return QStringLiteral("Unable to decrypt download file.");
}

// Progress also keeps the request's time-out from running out while data flows, so it is always
// handed to the request, with or without a caller's function.
Request::ProgressCallback progressRelay(FilesafeRI::Progress progress)
{
    // The function is captured by value, so the relay can outlive the call that started the
    // transfer.
    return [progress](qint64 done, qint64 total) {
        if (progress)
            progress(done, total);
    };
}

} // namespace

// A missing session, a missing key and a key of another length all give an empty result, so
// callers need only test isEmpty(). A 16-byte key, for example, is dropped here and never used for
// a weaker cipher.
QByteArray FilesafeRI::transportKey() const
{
    const QByteArray key = session ? session->sessionKey() : QByteArray();
    return key.size() == transportKeyLength ? key : QByteArray();
}

bool FilesafeRI::uploadFile(const QString &objectId, const QString &localFilePath, const QString &destinationId,
                            Callback<FilesafeObjectsTO> callback, Progress progress)
{
    // Passes on the stored record and drops the checksum. The return value comes through
    // unchanged, so false still means that the callback will not run.
    return uploadFile(objectId, localFilePath, destinationId,
                      Callback<UploadedFile>::fromFunction([callback](const Result<UploadedFile> &result) {
                          if (result.isSuccess())
                              callback.invokeValue(result.value().stored);
                          else
                              callback.invokeError(result.errorCode(), result.message());
                      }),
                      std::move(progress));
}

bool FilesafeRI::uploadFile(const QString &objectId, const QString &localFilePath, const QString &destinationId,
                            Callback<UploadedFile> callback, Progress progress)
{
    const QByteArray key = transportKey();
    if (key.isEmpty()) {
        qWarning() << "FilesafeRI::uploadFile: no transport key of the right length, upload refused";
        return false;
    }
    // A fresh IV for each upload: under one session key, CBC with a repeated IV would give equal
    // beginnings of two files equal cipher text. The fallback of 16 is the AES block size. The
    // same bytes go to the cipher device and into the header, or the receiver could not decrypt
    // the first block.
    const QByteArray iv = randomBytes(ivSizeByKind.value(uploadIvKind, 16));

    auto *device = new UploadCipherDevice(localFilePath, key, iv);
    // Opened before any request exists, so a local failure can be reported by the return value
    // alone.
    if (!device->open(QIODevice::ReadOnly)) {
        // Tells a readable file whose encryption could not start from a file that could not be
        // opened. The path appears only in the debug message, not in the warning.
        if (device->sourceOpened()) {
            qWarning() << "FilesafeRI::uploadFile: cannot open file to enc";
            qDebug("FilesafeRI::uploadFile: cannot open file to enc '%s'", escapedLocal(localFilePath).constData());
        } else {
            qWarning() << "FilesafeRI::uploadFile: cannot open file";
            qDebug("FilesafeRI::uploadFile: cannot open file '%s'", escapedLocal(localFilePath).constData());
        }
        // No request holds the device yet, so it can be deleted at once.
        delete device;
        return false;
    }
    qDebug("FilesafeRI::uploadFile: local source: '%s'",
           escapedLocal(QFileInfo(localFilePath).absoluteFilePath()).constData());

    // Without an id the upload stores a new file; with one, a new version of that file.
    const QString requestPath =
        objectId.isEmpty() ? basePath() + QStringLiteral("/file") : idPath(QStringLiteral("/file/"), objectId);
    Request *request = Request::postDevice(requestPath, device, QStringLiteral("application/octet-stream"));
    // The check applies only when an id was given. An empty id is valid here and means a new file,
    // so an unconditional check would refuse those uploads.
    if (!objectId.isEmpty())
        refuseUnusableId(request, objectId, QStringLiteral("object id"));
    request->setUploadProgressCallback(progressRelay(progress));
    // The IV goes out as hexadecimal text: 16 bytes become 32 digits, the same form a download
    // expects in its reply.
    request->setRawHeaders({
        {"X-Filename", Request::percentEncoded(QFileInfo(localFilePath).fileName())},
        {"X-Transport-Iv", iv.toHex()},
        {"X-Destination", Request::percentEncoded(destinationId)},
    });
    // This limits a stall and not the whole upload, because the progress callback set above keeps
    // the time-out from running out while data flows.
    request->setTimeout(uploadTimeout);

    // Both handlers hold this guarded pointer, which turns null if the device is destroyed
    // elsewhere, so neither of them touches or deletes it a second time.
    QPointer<UploadCipherDevice> guardedDevice(device);
    // The direct connection runs the handler within the signal, while the request can still be
    // read. The handlers capture nothing of this object, so an upload can still report its outcome
    // after this object is gone.
    connect(
        request, &Request::success, request,
        [request, callback, guardedDevice]() {
            UploadedFile uploaded;
            if (request->readResult(uploaded.stored)) {
                // The checksum belongs to the device, so it must be copied before the device is
                // released below.
                if (guardedDevice)
                    uploaded.sentChecksum = guardedDevice->sentChecksum();
                callback.invokeValue(uploaded);
            }
            // Deletion waits for the event loop, because the request that reads from the device is
            // still emitting its signal.
            if (guardedDevice)
                guardedDevice->deleteLater();
        },
        Qt::DirectConnection);
    connect(
        request, &Request::error, request,
        [callback, guardedDevice](ErrorCode code, const QString &message) {
            qWarning() << "FilesafeRI::uploadFile: Request::error code:" << code << message;
            callback.invokeError(code, message);
            if (guardedDevice)
                guardedDevice->deleteLater();
        },
        Qt::DirectConnection);
    // Started only after both handlers are connected, so no outcome can slip by unheard.
    request->executeInner(session);
    return true;
}

// The temporary file lies in the target's own folder, because a move in one step needs both on the
// same file system. With the internal name "App" and the untranslated pattern, the target
// "/docs/a.txt" gives "/docs/~$$App_XXXXXX.App".
QString FilesafeRI::downloadNameTemplate(const QString &localDestFilePath) const
{
    const QString internalName = ClientConfig::instance() ? ClientConfig::instance()->appNameInternal : QString();
    QString pattern = tr("%1/~$$%2_XXXXXX.${APP_NAME_INTERNAL}");
    // The application's translator expands the brand name; without one it is done here.
    pattern.replace(QStringLiteral("${APP_NAME_INTERNAL}"), internalName);
    // Both values go in with one call, so a "%2" that happens to be in the folder's path is kept
    // as text and not taken for the second placeholder.
    return pattern.arg(QFileInfo(localDestFilePath).absolutePath(), internalName);
}

void FilesafeRI::downloadFile(const QString &objectId, const QString &localDestFilePath, qint64 bytesExpected,
                              Callback<qint64> callback, Progress progress)
{
    // No target check is passed on, so this form replaces the target without asking.
    downloadFile(objectId, localDestFilePath, bytesExpected,
                 Callback<DownloadedFile>::fromFunction([callback](const Result<DownloadedFile> &result) {
                     if (result.isSuccess())
                         callback.invokeValue(result.value().size);
                     else
                         callback.invokeError(result.errorCode(), result.message());
                 }),
                 std::move(progress));
}

void FilesafeRI::downloadFile(const QString &objectId, const QString &localDestFilePath, qint64 bytesExpected,
                              Callback<DownloadedFile> callback, Progress progress, TargetCheck targetCheck)
{
    const QByteArray key = transportKey();
    if (key.isEmpty()) {
        qWarning() << "FilesafeRI::downloadFile: no transport key of the right length, download refused";
        // Delivered later, like every other outcome of a download.
        QTimer::singleShot(
            0, [callback]() { callback.invokeError(ERR_ENCRYPTION_FAILED, QStringLiteral("No valid transport key")); });
        return;
    }
    // Has no parent object; the success and error handlers below own it and delete it. It creates
    // nothing on disk until the first piece of the reply arrives.
    auto *file = new DownloadFile(downloadNameTemplate(localDestFilePath), key);
    // Must come before the request is set up, because setExpectedReplySize() below takes the
    // maximum derived from this size.
    file->setExpectedPlainSize(bytesExpected);
    // The reply may outlive this object or the download file, so the handlers check guarded
    // pointers before using either.
    QPointer<FilesafeRI> self(this);
    QPointer<DownloadFile> guardedFile(file);

    Request *request = Request::get(idPath(QStringLiteral("/file/"), objectId));
    refuseUnusableId(request, objectId, QStringLiteral("object id"));
    request->setDownloadProgressCallback(progressRelay(progress));
    request->setReadBufferSize(downloadBufferSize);
    request->setExpectedReplySize(file->maximumCipherSize());
    request->setReadyReadCallback([self, guardedFile, request, targetCheck]() {
        if (self && guardedFile)
            self->on_readyReadDownloadFile(request, guardedFile, targetCheck);
    });
    connect(
        request, &Request::success, request,
        [self, bytesExpected, guardedFile, localDestFilePath, callback, targetCheck]() {
            if (self)
                self->on_finishedDownloadFile(bytesExpected, guardedFile, localDestFilePath, callback, targetCheck);
            // Deleted after the outcome was handled: by then the file has either been moved over
            // the target or is removed by this deletion. Deleting a null pointer does nothing.
            delete guardedFile.data();
        },
        Qt::DirectConnection);
    connect(
        request, &Request::error, request,
        [callback, guardedFile](ErrorCode code, const QString &message) {
            qWarning() << "FilesafeRI::downloadFile: Request::error code:" << code << message;
            callback.invokeError(code, message);
            delete guardedFile.data();
        },
        Qt::DirectConnection);
    request->executeInner(session);
}

void FilesafeRI::on_readyReadDownloadFile(Request *request, DownloadFile *file, const TargetCheck &targetCheck)
{
    // The first piece passes the target check, the length check and the IV in this order, and a
    // refusal at any of them leaves nothing decrypted. This cannot happen earlier, because the
    // length and the IV come with the reply's headers.
    if (!file->isInitialized()) {
        const QString refusal = targetCheck ? targetCheck() : QString();
        if (!refusal.isEmpty()) {
            qWarning("FilesafeRI::downloadFile: %s", qUtf8Printable(refusal));
            request->abortWithError(ERR_LOCAL_DATA, refusal);
            return;
        }
        // A reply that announces more than the object can hold is refused before anything is written.
        bool announced = false;
        // A missing or malformed length leaves announced false and is no error; the limit is then
        // enforced by update() as the pieces arrive.
        const qint64 length = request->rawHeader("Content-Length").toLongLong(&announced);
        if (announced && file->isOverSize(length)) {
            request->abortWithError(ERR_LOCAL_DATA, oversizeText(file));
            return;
        }
        if (!file->initialize(QString::fromLatin1(request->rawHeader("X-Transport-Iv")))) {
            request->abortWithError(ERR_LOCAL_DATA, QStringLiteral("Unable to initiate download file decryption"));
            return;
        }
    }
    // Takes everything that is waiting. The read buffer is limited, so data left in it would in
    // time hold up the rest of the reply.
    const QByteArray piece = request->readAll();
    // False has two causes, and hasTooMuch() tells them apart for the message. The failure may
    // concern an earlier piece, since large downloads are decrypted on another thread.
    if (!file->update(piece))
        request->abortWithError(ERR_LOCAL_DATA, file->hasTooMuch() ? oversizeText(file) : pieceFailureText());
}

// The order matters: finish() writes the last block and closes the file, only then is the size
// final, and only a file of the right size may reach the target. Each early return leaves the
// target untouched, and the caller's handler then deletes the temporary file. A null file is
// treated like a failed finish().
void FilesafeRI::on_finishedDownloadFile(qlonglong bytesExpected, DownloadFile *file, QString localDestFilePath,
                                         Callback<DownloadedFile> callback, const TargetCheck &targetCheck)
{
    if (!file || !file->finish()) {
        // A piece that failed only shows now that its thread is done; it reads as it would have
        // while the reply ran.
        callback.invokeError(ERR_LOCAL_DATA, file && file->pieceFailed()
                                                 ? QStringLiteral("Aborted: ") + pieceFailureText()
                                                 : QStringLiteral("Bad padding"));
        return;
    }
    // The limit set at the start catches only replies that are too long. This comparison also
    // catches short ones: with 1000 bytes expected, a file of 984 that decrypted without error is
    // still refused.
    const qint64 received = file->fileSize();
    if (received != bytesExpected) {
        callback.invokeError(
            ERR_LOCAL_DATA,
            QStringLiteral("Download size mismatch (expected: %1, received: %2)").arg(bytesExpected).arg(received));
        return;
    }
    // Asked last, so that nothing the user does to the target before it goes unseen.
    const QString refusal = targetCheck ? targetCheck() : QString();
    if (!refusal.isEmpty()) {
        qWarning("FilesafeRI::downloadFile: %s", qUtf8Printable(refusal));
        callback.invokeError(ERR_LOCAL_DATA, refusal);
        return;
    }
    // The old file is replaced in one step, so it stays whole whenever the replacement fails.
    if (!file->rename(localDestFilePath)) {
        // A target that still exists after the failed move suggests that another program holds it
        // open; without one, the cause is left general.
        if (QFileInfo::exists(localDestFilePath))
            callback.invokeError(
                ERR_LOCAL_DATA,
                QStringLiteral("Could not override file. File '%1' seems to be open.").arg(localDestFilePath));
        else
            callback.invokeError(ERR_LOCAL_DATA, QStringLiteral("Could not rename file."));
        return;
    }
    qDebug("Destination file: %s", escapedLocal(localDestFilePath).constData());
    // The size was taken before the move and the checksum while writing, so the target need not be
    // opened again.
    callback.invokeValue(DownloadedFile{received, file->checksum()});
}
