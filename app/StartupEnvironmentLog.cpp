/*
 * Writes the platform, build, Qt, path, host, SSL and screen details to the log through qInfo, one
 * fact or screen per entry. It only reads state and returns nothing, but the platform and screen
 * queries need the application object to exist already.
 */
#include "StartupEnvironmentLog.h"

#include "SslUtil.h"
#include "StringUtil.h"

#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QHostInfo>
#include <QLibraryInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScreen>
#include <QSslSocket>

namespace {
// Keeps control characters in outside text from breaking up log lines. The returned array lives
// until the end of the calling statement, long enough for constData() in a qInfo call.
QByteArray escaped(const QString &text)
{
    return StringUtil::escapeNonPrintable(text).toUtf8();
}
} // namespace

// The argument is unused, since the queries are static.
void logEnvironment(QGuiApplication *)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    qInfo("Platform Name: %s", qUtf8Printable(QGuiApplication::platformName()));
#ifdef QT_DEBUG
    qInfo("Build Type: %s", "Dev");
#else
    qInfo("Build Type: %s", "Release");
#endif
    qInfo("Qt Runtime Version: %s", qVersion());
    qInfo("Qt Library is debug build: %s", QLibraryInfo::isDebugBuild() ? "true" : "false");
    // An unset variable reads as an empty string, so the log shows unset and empty alike.
    qInfo("PATH=%s", escaped(environment.value(QStringLiteral("PATH"))).constData());
    qInfo("DYLD_LIBRARY_PATH=%s", escaped(environment.value(QStringLiteral("DYLD_LIBRARY_PATH"))).constData());
    qInfo("cwd: %s", escaped(QDir::currentPath()).constData());
    qInfo("Computer Name: %s (domain: %s)", escaped(QHostInfo::localHostName()).constData(),
          escaped(QHostInfo::localDomainName()).constData());
    qInfo("SSL support: %s", QSslSocket::supportsSsl() ? "yes" : "no");
    // Cuts the description from the first space followed by an opening bracket: "Name 1.0 [x] y"
    // is logged as "Name 1.0".
    qInfo("SSL library: %s",
          qUtf8Printable(SslUtil::sslLibraryDescription().remove(QRegularExpression(QStringLiteral(" \\[.*$")))));
    const QList<QScreen *> screens = QGuiApplication::screens();
    qInfo().noquote() << "Number of screens connected (monitors connected and OFF are counted):" << screens.size();
    // May be null when no screen is present; it is compared and never dereferenced, and the loop
    // then has nothing to visit.
    QScreen *primary = QGuiApplication::primaryScreen();
    for (int index = 0; index < screens.size(); ++index) {
        QScreen *screen = screens.at(index);
        // Without noquote() the text values are printed in quotes and with escapes, so empty or
        // odd names stay recognisable.
        qInfo() << index << (screen == primary ? "- Primary-Screen:" : "- Screen:") << "name:" << screen->name()
                << "S/N:" << screen->serialNumber() << "manufacturer:" << screen->manufacturer()
                << "model:" << screen->model() << "size:" << screen->size().width() << "X" << screen->size().height()
                << "depth:" << screen->depth() << "physical_dpi:" << screen->physicalDotsPerInch()
                << "logical_dpi:" << screen->logicalDotsPerInch() << "pixel_ratio" << screen->devicePixelRatio();
    }
}
