/*
 * Decides between dark and light and keeps both the choice and the result in the settings.
 * updatePreference applies the held preference: a fixed one sets the mode directly, while SYSTEM
 * starts a repeating poll that asks the theme source and passes the answer to on_modeDetected. The
 * resulting mode goes through storeMode, and darkModeStatus tells the receivers.
 * initApplicationColorMode and color work from the mode stored last, so they need no running
 * handler.
 */
#include "DarkModeHandler.h"

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "IAppConfig.h"
#include "IDravoApplication.h"
#include "Style.h"
#include "platform/DesktopThemeSource.h"

#include <QApplication>
#include <QDebug>
#include <QMetaEnum>
#include <QResource>

namespace {
const char kOptionKey[] = "app/dark_mode_option";
const char kLastModeKey[] = "app/dark_mode_last";

IAppConfig *settings()
{
    return ClientConfig::instance()->appConfig();
}

const char *preferenceName(int preference)
{
    const char *name = QMetaEnum::fromType<DarkModeHandler::DarkModePreference>().valueToKey(preference);
    return name ? name : "";
}

const char *trueFalse(bool value)
{
    return value ? "true" : "false";
}
} // namespace

DarkModeHandler::DarkModeHandler(QObject *parent) : DarkModeHandler(nullptr, parent) {}

DarkModeHandler::DarkModeHandler(IThemeSource *themeSource, QObject *parent)
    : QObject(parent), m_themeSource(themeSource)
{
    if (!m_themeSource) {
        m_ownThemeSource = std::make_unique<DesktopThemeSource>();
        m_themeSource = m_ownThemeSource.get();
    }
    // The stored number is not checked here; one outside the enum ends in the default branch of
    // updatePreference.
    m_preference = static_cast<DarkModePreference>(settings()->value(kOptionKey, true).toInt());
    m_isDark = settings()->value(kLastModeKey, true).toString() == QLatin1String("true");
    qInfo("DarkModeHandler ctor: preference = %s, isDark = %s", preferenceName(m_preference), trueFalse(m_isDark));

    // The timer is only set up here. A stored SYSTEM choice starts polling with the first
    // updatePreference call; setPreference would return early for the same value.
    m_pollTimer.setInterval(kPollIntervalMs);
    m_pollTimer.setSingleShot(false);
    connect(&m_pollTimer, &QTimer::timeout, this, &DarkModeHandler::detectModeWin);
}

DarkModeHandler::~DarkModeHandler() = default;

bool DarkModeHandler::isDark() const
{
    return m_isDark;
}

DarkModeHandler::DarkModePreference DarkModeHandler::preference() const
{
    return m_preference;
}

bool DarkModeHandler::isPolling() const
{
    return m_pollTimer.isActive();
}

int DarkModeHandler::pollInterval() const
{
    return m_pollTimer.interval();
}

void DarkModeHandler::setPollInterval(int milliseconds)
{
    m_pollTimer.setInterval(milliseconds);
}

void DarkModeHandler::setPreference(DarkModePreference preference)
{
    if (preference == m_preference)
        return;
    if (m_preference == SYSTEM) {
        qInfo("DarkModeHandler::setPreference: previously SYSTEM, now %s - stopping the timer",
              preferenceName(preference));
        m_pollTimer.stop();
    }
    m_preference = preference;
    updatePreference();
}

void DarkModeHandler::updatePreference()
{
    qInfo("DarkModeHandler::updatePreference: %s", preferenceName(m_preference));
    switch (m_preference) {
    case SYSTEM:
        // The first check follows at once instead of after a full interval. If it changes the
        // mode, on_modeDetected emits darkModeStatus and the end of this method emits it again
        // with the same value.
        m_pollTimer.start();
        detectModeWin();
        break;
    case DARK:
        m_isDark = true;
        break;
    case LIGHT:
        m_isDark = false;
        break;
    default:
        qCritical("DarkModeHandler::updatePreference: unknown preference %s",
                  qPrintable(QString::number(static_cast<int>(m_preference))));
        // Leaves before storing and announcing, so an unknown number keeps the mode and the
        // settings as they were.
        return;
    }
    if (m_storing)
        settings()->setValue(kOptionKey, static_cast<int>(m_preference), true);
    storeMode();
    emit darkModeStatus(m_isDark);
}

void DarkModeHandler::detectModeWin()
{
    // A desktop that says nothing counts as dark, as a missing theme value always has.
    const std::optional<bool> light = m_themeSource->appsUseLightTheme();
    on_modeDetected(!light.value_or(false));
}

void DarkModeHandler::on_modeDetected(bool isDark)
{
    const bool wasDark = m_isDark;
    m_isDark = isDark;
    // Stored even without a change; the signal below is sent just for a real change, so receivers
    // are not called at each poll.
    storeMode();
    if (wasDark == isDark)
        return;
    qInfo("DarkModeHandler::on_modeDetected: CHANGE - isDark = %s", isDark ? "yes" : "no");
    emit darkModeStatus(m_isDark);
}

void DarkModeHandler::stopStoring()
{
    qInfo("DarkModeHandler::stopStoring: the colour mode is no longer written to the settings");
    m_storing = false;
}

void DarkModeHandler::storeMode()
{
    // Written as the text "true" or "false" because the constructor and initApplicationColorMode
    // compare with "true"; other text reads as light.
    if (m_storing)
        settings()->setValue(kLastModeKey, QString::fromLatin1(trueFalse(m_isDark)), true);
}

void DarkModeHandler::registerResources(const QString &brand, bool isDark)
{
    // Both are kept between calls: the folder is found once, and the registered path names the
    // file to release on the next switch.
    static const QString folder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    static QString registeredPath;

    if (!registeredPath.isEmpty()) {
        // Qt also answers false when the resource is still referenced, so a failure is only logged
        // and the new file is registered all the same.
        if (!QResource::unregisterResource(registeredPath))
            qWarning() << "DarkModeHandler::registerResources failed to unregister resource: " << registeredPath;
        else
            qInfo() << "DarkModeHandler::registerResources successfully unregistered resource:" << registeredPath;
    }
    const QString path = folder + brand + (isDark ? QStringLiteral("_img_dark.rcc") : QStringLiteral("_img_light.rcc"));
    if (!QResource::registerResource(path)) {
        qWarning() << "DarkModeHandler::registerResources failed to register resource:" << path;
        return;
    }
    registeredPath = path;
    qInfo() << "DarkModeHandler::registerResources successfully registered resource:" << path;
}

void DarkModeHandler::initApplicationColorMode(QApplication *application)
{
    ClientConfig *config = ClientConfig::instance();
    // With dark mode disabled in the configuration the stored mode is ignored and the light set is
    // used.
    const bool dark =
        config->isDarkModeEnabled() && settings()->value(kLastModeKey, true).toString() == QLatin1String("true");
    registerResources(config->brand, dark);
    if (IDravoApplication *dravo = dynamic_cast<IDravoApplication *>(application)) {
        dravo->changeColorMode(dark);
    } else {
        qWarning() << "DarkModeHandler::initApplicationColorMode: not the program's application object";
        Style::install(application, !dark);
    }
}

QString DarkModeHandler::color(const QString &name)
{
    // A fresh handler is built for each call just to read the stored mode; it never polls, as
    // updatePreference is not called on it.
    const DarkModeHandler lookup;
    const QMap<QString, QString> table =
        ClientConfig::instance()
            ->config->subConfig(QStringLiteral("colors"))
            .subConfig(lookup.isDark() ? QStringLiteral("dark") : QStringLiteral("light"))
            .toStringMap();
    return table.value(name, QString());
}
