#pragma once

#include <QString>
#include <QStringList>

// Shows the notices that refuse a sync run; the views provide the message box. Returns when the
// user has closed it. "${HYPERLINK_COLOR}" in a line stands for the theme's current link colour.
class ISyncNotices
{
public:
    struct Notice
    {
        QString title;
        QString header;
        QStringList lines;
        bool breakLines = false;
    };

    virtual ~ISyncNotices() = default;
    virtual void showCritical(const Notice &notice) = 0;

    // Not owned; null leaves the notices to the log only.
    static void setPresenter(ISyncNotices *presenter);
    static ISyncNotices *presenter();
};
