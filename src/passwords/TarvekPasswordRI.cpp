/*
 * Builds the gateway requests for passwords and categories and hands their answers to the caller's
 * callback. Answers with password data need the session key and the IV from a reply header before
 * they are read, so those requests get their own success and failure handlers. Category requests
 * and deletions carry neither and go straight through execute. Saving and editing first encrypt
 * the content and meet in sendContent, which sends the IV along.
 */
#include "TarvekPasswordRI.h"

#include <QDebug>

#include "ISession.h"
#include "Request.h"

namespace {
// Used in both directions: sendContent writes the IV of the request under this name, and replyIv
// reads the IV of the answer.
const QByteArray transportIvHeader = QByteArrayLiteral("X-Transport-IV");

int safeTypeOf(bool isPrivateSafe)
{
    return isPrivateSafe ? PasswordViewModel::PRIVATE : PasswordViewModel::TEAM;
}

QByteArray replyIv(Request *request)
{
    return QByteArray::fromBase64(request->rawHeader(transportIvHeader));
}

// Delivers a failure to the callback, with the operation's warning first when it has one.
template <typename T> void connectFailure(Request *request, Callback<T> callback, const char *failureLog)
{
    // The request is both sender and context, so the connection lasts only as long as it does.
    // failureLog is kept as a bare pointer and read when the error arrives, so pass a string
    // literal, or null for no warning.
    QObject::connect(
        request, &Request::error, request,
        [callback, failureLog](ErrorCode code, const QString &message) {
            if (failureLog)
                qWarning() << failureLog << code << message;
            callback.invokeError(code, message);
        },
        Qt::DirectConnection);
}
} // namespace

TarvekPasswordRI::TarvekPasswordRI(ISession *session, QObject *parent) : ApiTarvekRI(QString(), session, parent) {}

// Passwords of team safe 5 give the base path plus "/passwords/TEAM/5". Callers that mean a single
// entry append a slash and its id, as in "/passwords/TEAM/5/12".
QString TarvekPasswordRI::safePath(const char *collection, int safeType, int safeId)
{
    return basePath() + QLatin1Char('/') + QLatin1String(collection) + QLatin1Char('/') + safeTypeToString(safeType) +
           QLatin1Char('/') + QString::number(safeId);
}

void TarvekPasswordRI::sendGetPasswords(int safeId, bool isPrivateSafe, Callback<PasswordListTO> callback)
{
    Request *request = Request::get(safePath("passwords", safeTypeOf(isPrivateSafe), safeId));
    connect(
        request, &Request::success, request,
        [this, request, callback]() {
            qInfo("TarvekPasswordRI::sendGetPasswords: request succeeded");
            PasswordListTO list;
            // Key and IV go in before readResult, so that they are at hand while the answer is
            // read. The key is taken when the answer arrives, not when the request is sent.
            list.key = session->sessionKey();
            list.iv = replyIv(request);
            // When reading fails, the handler ends here and delivers no value.
            if (!request->readResult(list))
                return;
            qInfo("TarvekPasswordRI::sendGetPasswords: loaded response");
            callback.invokeValue(list);
        },
        Qt::DirectConnection);
    connectFailure(request, callback, "TarvekPasswordRI::sendGetPasswords: Request::error code:");
    // Started only after both handlers are connected, so no outcome can arrive before someone
    // listens.
    request->executeInner(session);
}

void TarvekPasswordRI::sendGetPassword(const PasswordIdTO &password, Callback<TarvekPasswordTO> callback)
{
    executeForPassword(Request::get(safePath("passwords", password.type, password.safeId) + QLatin1Char('/') +
                                    QString::number(password.id)),
                       callback, "TarvekPasswordRI::sendGetPassword: Request::error code:");
}

// The path names no safe, unlike that of an edit, because the entry has no id to address yet.
void TarvekPasswordRI::sendSaveNewPassword(const NewUpdatePasswordTO &password, Callback<TarvekPasswordTO> callback)
{
    QByteArray iv;
    // Starts as false, so the content counts as encrypted only if toJsonDocument says so. It also
    // fills iv, which belongs to this body alone.
    bool encrypted = false;
    const QJsonDocument body = password.toJsonDocument(iv, &encrypted);
    // Null in place of a request tells sendContent that encryption failed; no request object is
    // created in that case.
    sendContent(encrypted ? Request::postJson(basePath() + QStringLiteral("/passwords"), body) : nullptr, iv, callback,
                "TarvekPasswordRI::sendSaveNewPassword: Request::error code:");
}

// Replaces the entry found under its safe type, safe id and own id, with content encrypted anew
// and a fresh IV variable for this call.
void TarvekPasswordRI::sendEditPassword(const NewUpdatePasswordTO &password, Callback<TarvekPasswordTO> callback)
{
    QByteArray iv;
    bool encrypted = false;
    const QJsonDocument body = password.toJsonDocument(iv, &encrypted);
    const QString path =
        safePath("passwords", password.safeType, password.safeId) + QLatin1Char('/') + QString::number(password.id);
    // A failed edit is delivered without a warning of its own.
    sendContent(encrypted ? Request::putJson(path, body) : nullptr, iv, callback, nullptr);
}

// Common last step of saving and editing. For a null request the error is queued, so the callback
// runs after the caller has returned, as it would with a real answer, and is dropped if this
// object is destroyed first.
void TarvekPasswordRI::sendContent(Request *request, const QByteArray &iv, Callback<TarvekPasswordTO> callback,
                                   const char *failureLog)
{
    if (!request) {
        // An empty "content" would blank the stored password: nothing is sent.
        QMetaObject::invokeMethod(
            this,
            [callback]() {
                callback.invokeError(ERR_ENCRYPTION_FAILED,
                                     QStringLiteral("The password content could not be encrypted"));
            },
            Qt::QueuedConnection);
        return;
    }
    // The header must carry the very IV that toJsonDocument returned with this body, since the
    // content can be decrypted only with that one.
    request->setRawHeaders({{transportIvHeader, iv.toBase64()}});
    executeForPassword(request, callback, failureLog);
}

// Shared by fetching, saving and editing, which all get one password back. The request must be
// fully set up, headers included, because it is started here.
void TarvekPasswordRI::executeForPassword(Request *request, Callback<TarvekPasswordTO> callback, const char *failureLog)
{
    connect(
        request, &Request::success, request,
        [this, request, callback]() {
            // The key of the login that is current now: an answer to an older login no longer decrypts.
            TarvekPasswordTO password(session->sessionKey());
            // Set before readResult for the same reason as the key: both are needed while the
            // content is read.
            password.iv = replyIv(request);
            if (request->readResult(password))
                callback.invokeValue(password);
        },
        Qt::DirectConnection);
    connectFailure(request, callback, failureLog);
    request->executeInner(session);
}

// The answer has no content to decrypt, so the callback goes to execute directly and no handlers
// are needed here.
void TarvekPasswordRI::deletePassword(const PasswordIdTO &password, Callback<Nothing> callback)
{
    Request::deleteResource(safePath("passwords", password.type, password.safeId) + QLatin1Char('/') +
                            QString::number(password.id))
        ->execute(session, callback);
}

// First request for a team safe in SafeChain, and the second for a private one. The flag only
// selects the PRIVATE or TEAM part of the path.
void TarvekPasswordRI::sendGetCategories(int safeId, bool isPrivateSafe, Callback<CategoryListTO> callback)
{
    const int type = safeTypeOf(isPrivateSafe);
    qDebug("TarvekPasswordRI::sendGetCategories: %d, %s", safeId, qPrintable(safeTypeToString(type)));
    Request::get(safePath("categories", type, safeId))->execute(session, callback);
}

// The id type of passwords serves here too; its id field then holds the category's id.
void TarvekPasswordRI::sendGetCategory(const PasswordIdTO &category, Callback<CategoryTO> callback)
{
    Request::get(safePath("categories", category.type, category.safeId) + QLatin1Char('/') +
                 QString::number(category.id))
        ->execute(session, callback);
}

// As with a new password, the path names no safe; the whole description travels in the body.
void TarvekPasswordRI::sendCreateCategory(const NewCategoryTO &category, Callback<CategoryTO> callback)
{
    Request::postJson(basePath() + QStringLiteral("/categories"), category.toJsonDocument())
        ->execute(session, callback);
}

// The id comes separately, while the safe type and safe id in category complete the address. The
// same object also supplies the body.
void TarvekPasswordRI::sendEditCategory(int categoryId, const NewCategoryTO &category, Callback<CategoryTO> callback)
{
    Request::putJson(safePath("categories", category.safeType, category.passwordSafeId) + QLatin1Char('/') +
                         QString::number(categoryId),
                     category.toJsonDocument())
        ->execute(session, callback);
}

// Here category only supplies the safe for the path; nothing else of it is sent.
void TarvekPasswordRI::deleteCategory(int categoryId, const NewCategoryTO &category, Callback<Nothing> callback)
{
    Request::deleteResource(safePath("categories", category.safeType, category.passwordSafeId) + QLatin1Char('/') +
                            QString::number(categoryId))
        ->execute(session, callback);
}
