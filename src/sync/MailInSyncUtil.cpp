/*
 * Refuses a sync run of a MAIL_IN safe when its planned actions include a remote write, and builds
 * the notice that explains the refusal. The decision depends on a stored flag that the check
 * itself clears, so a later check that reads the cleared flag lets the same kind of actions pass.
 * The check displays nothing: showing the notice is a separate call, which goes to the presenter
 * registered through ISyncNotices.
 */
#include "MailInSyncUtil.h"

#include "IAppConfig.h"
#include "SyncSetting.h"

namespace {

class NoticeRegistry
{
public:
    // Returning the static pointer by reference lets setter and getter share it; it is null until
    // a presenter is registered.
    static ISyncNotices *&current()
    {
        static ISyncNotices *presenter = nullptr;
        return presenter;
    }
};

} // namespace

void ISyncNotices::setPresenter(ISyncNotices *presenter)
{
    NoticeRegistry::current() = presenter;
}

ISyncNotices *ISyncNotices::presenter()
{
    return NoticeRegistry::current();
}

bool MailInSyncUtil::checkForRemoteWriteActions(IAppConfig *config, const SyncSetting &setting,
                                                const QList<SyncAction> &actions)
{
    const QString key = QString::fromLatin1(warningKey);
    const QVariant stored = config ? config->value(key, true) : QVariant();
    // An invalid value, as when there is no config, counts as true, so the check is on by default.
    const bool run = stored.isValid() ? stored.toBool() : true;
    qDebug("MailInSyncUtil::checkForRemoteWriteActions run: %s, type: %s", run ? "yes" : "no",
           qUtf8Printable(setting.safeType()));
    if (!run || setting.safeType() != QLatin1String("MAIL_IN"))
        return false;
    for (const SyncAction &action : actions) {
        if (action.isRemoteWriteAction()) {
            qDebug("MailInSyncUtil::checkMailIn: Is remote write action");
            // Without a config nothing is remembered, and the next such run is refused again.
            if (config)
                config->setValue(key, false, true);
            return true;
        }
    }
    return false;
}

ISyncNotices::Notice MailInSyncUtil::prohibitedNotice()
{
    ISyncNotices::Notice notice;
    notice.title = tr("Prohibited operation");
    notice.header = tr("Mail-in cannot be synchronised");
    notice.lines << tr("Files were added, moved, or renamed in the “Mail-in” email inbox. These changes are not "
                       "currently synchronised with your ${APP_NAME}.")
                 << tr("Please make any changes desired in “Mail-in” only via the Web or Mobile App.");
    notice.breakLines = true;
    return notice;
}

void MailInSyncUtil::showProhibitedNotice()
{
    if (ISyncNotices *presenter = ISyncNotices::presenter())
        presenter->showCritical(prohibitedNotice());
    else
        qInfo("MailInSyncUtil::showProhibitedNotice: no presenter, notice not shown");
}
