/*
 * Maps the type name of a safe to a picture and a description. Both picture methods end in render,
 * which picks the pixel ratio and has the SVG drawn into the given rectangle. There is no state
 * beyond a constant name table, so the order of calls does not matter.
 */
#include "SpaceUtil.h"

#include "FileUtil.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QObject>

namespace {
const QHash<QString, QString> &iconNames()
{
    // Built on the first call and shared from then on. The keys are compared with regard to case,
    // so "private" is not found and gets the warning picture.
    static const QHash<QString, QString> names{
        {QStringLiteral("TEAMSAFE"), QStringLiteral("da4002.group")},
        {QStringLiteral("INBOX"), QStringLiteral("da4003.move_to_inbox")},
        {QStringLiteral("MAIL_IN"), QStringLiteral("da4004.mail")},
        {QStringLiteral("PRIVATE"), QStringLiteral("da4001.person")},
    };
    return names;
}
} // namespace

QPixmap SpaceUtil::spaceIcon(const QString &type, const QRect &rect)
{
    const auto name = iconNames().constFind(type);
    if (name == iconNames().constEnd())
        return warningPixmap(rect);
    // For "PRIVATE" the path becomes ":/res/space/da4001.person.svg".
    return render(QStringLiteral(":/res/space/%1.svg").arg(*name), rect);
}

QPixmap SpaceUtil::warningPixmap(const QRect &rect)
{
    return render(QStringLiteral(":/res/tabs/da5001.warning.svg"), rect);
}

QString SpaceUtil::folderIconPath()
{
    // A real file beside the executable, not a Qt resource like the pictures above.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/folder_icon_win.ico");
}

QString SpaceUtil::spaceTypeDescription(const QString &type)
{
    // Translated on every call so that a change of language takes effect at once.
    const QString mailIn =
        QObject::tr("Mail-in is an integrated email inbox in your online account.") + QLatin1Char('\n') +
        QObject::tr("If you activate Mail-in, you will get a personal ${SERVICE_NAME} email address.") +
        QLatin1Char('\n') +
        QObject::tr("When you send emails to this address, all attached files and documents will be delivered "
                    "directly into your ${SERVICE_NAME}.") +
        QLatin1Char('\n') +
        QObject::tr("If you send an email with no files attached, the text in the email will simply be stored as a "
                    "document in your safe.");
    return type == QLatin1String("MAIL_IN") ? mailIn : QString();
}

QPixmap SpaceUtil::render(const QString &path, const QRect &rect)
{
    // No widget is at hand to ask, so the application's ratio is used, which is the highest among
    // the screens. Without an application object the picture is drawn at 1.0.
    return FileUtil::svgToPixmap(path, rect, qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
}
