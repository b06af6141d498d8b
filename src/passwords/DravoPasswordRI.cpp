/*
 * Sends the calls of the "/passwords" resource: list, fetch, create, edit and delete. Each builds
 * a request, runs it on the session and lets the callback receive the result. Moving a password to
 * an existing category is the exception: it takes two requests, a delete and then a save, joined
 * by on_updatePhase1Finished().
 */
#include "DravoPasswordRI.h"

#include <QDebug>

#include "Request.h"

namespace {
// Serves the log lines only; the requests are given the JSON document itself.
QByteArray compact(const QJsonDocument &document)
{
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact)).toLocal8Bit();
}
} // namespace

DravoPasswordRI::DravoPasswordRI(ISession *session, QObject *parent)
    : ApiDravoRI(QStringLiteral("/passwords"), session, parent)
{
}

void DravoPasswordRI::getPasswords(Callback<EmptyPasswordsTO> callback)
{
    Request::get(basePath())->execute(session, callback);
}

void DravoPasswordRI::getPassword(qint32 id, Callback<SinglePasswordTO> callback)
{
    Request::get(basePath() + QLatin1Char('/') + QString::number(id))->execute(session, callback);
}

void DravoPasswordRI::sendSaveNewPassword(DravoPasswordTO to, Callback<EmptyPasswordTO> callback)
{
    qInfo("DravoPasswordRI::sendSaveNewPassword: Send save new password");
    const QJsonDocument body = to.toJsonDocument();
    qDebug("DravoPasswordRI::sendSaveNewPassword: Sending: %s", compact(body).constData());
    QString path = basePath();
    // The new category travels with the password in the same request, so no separate call has to
    // create it first.
    if (to.isNewCategory())
        path += QStringLiteral("/withNewCategory");
    Request::postJson(path, body)->execute(session, callback);
}

void DravoPasswordRI::deletePassword(QString id, Callback<Nothing> callback)
{
    // Trimmed because the id becomes part of the path, where a stray blank would name another
    // resource.
    Request::deleteResource(basePath() + QLatin1Char('/') + id.trimmed())->execute(session, callback);
}

void DravoPasswordRI::sendEditPassword(DravoPasswordTO to, Callback<EmptyPasswordTO> callback)
{
    qInfo("DravoPasswordRI::sendEditPassword: Send edit password.");
    // The only case that takes two requests. It must be sorted out here, because the path choice
    // below covers just a new category or an unchanged one.
    if (to.isCategoryChanged() && !to.isNewCategory()) {
        updateCategoryToExisting(to, callback);
        return;
    }
    const QJsonDocument body = to.toJsonDocument();
    qDebug("DravoPasswordRI::sendEditPassword: Sending: %s", compact(body).constData());
    QString path = basePath();
    // For id 12, a move to a new category ends in "/newCategory/12", a new category without the
    // changed mark in "/withNewCategory/12", and a plain edit in "/12".
    if (to.isNewCategory())
        path += to.isCategoryChanged() ? QStringLiteral("/newCategory") : QStringLiteral("/withNewCategory");
    path += QLatin1Char('/') + to.getId();
    Request::putJson(path, body)->execute(session, callback);
}

void DravoPasswordRI::updateCategoryToExisting(DravoPasswordTO to, Callback<EmptyPasswordTO> callback)
{
    qWarning("DravoPasswordRI::updateCategoryToExisting: Updating to an existing category using a 2-phase "
             "delete-insert method.");
    qInfo("DravoPasswordRI::updateCategoryToExisting: Sending delete for %s", to.getId().toLocal8Bit().constData());
    const QString id = to.getId();
    IPasswordRI *api = this;
    // The password and the caller's callback travel with the first request, so the second phase
    // needs no member to hold them and several edits can run side by side.
    api->deletePassword(id, Callback<Nothing>(this, &DravoPasswordRI::on_updatePhase1Finished, to, callback));
}

void DravoPasswordRI::on_updatePhase1Finished(const Result<Nothing> &result, DravoPasswordTO to,
                                              Callback<EmptyPasswordTO> callback)
{
    if (!result.isSuccess()) {
        qCritical("DravoPasswordRI::on_updatePhase1Finished: Failed to delete password id %s",
                  to.getId().toLocal8Bit().constData());
        // The caller gets the delete's error as the result of its edit, and the save is not sent.
        callback.invokeError(result.errorCode(), result.message());
        return;
    }
    qInfo("DravoPasswordRI::on_updatePhase1Finished: Password deleted, now save updated");
    IPasswordRI *api = this;
    // The caller's callback goes straight to the save, so it is used for one outcome only. This
    // path is taken only without a new category, so the save goes to the plain base path.
    api->sendSaveNewPassword(to, callback);
}
