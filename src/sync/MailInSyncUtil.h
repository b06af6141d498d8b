#pragma once

#include <QList>
#include <QObject>

#include "ISyncNotices.h"
#include "SyncAction.h"

class IAppConfig;
class SyncSetting;

// The rule for the user's e-mail inbox safe: local changes there are refused once, with a notice.
class MailInSyncUtil : public QObject
{
    Q_OBJECT
public:
    enum UserAction { CONTINUE = 0, CANCEL = 1, NO_ACTION = 2 };
    Q_ENUM(UserAction)

    // True when the run is refused; clears "ui/show_mail_in_warning" when it refuses.
    static bool checkForRemoteWriteActions(IAppConfig *config, const SyncSetting &setting,
                                           const QList<SyncAction> &actions);
    static void showProhibitedNotice();
    static ISyncNotices::Notice prohibitedNotice();

    static constexpr const char *warningKey = "ui/show_mail_in_warning";
};
