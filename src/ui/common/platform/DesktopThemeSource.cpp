/*
 * Answers light or dark in two steps: the portal's setting over D-Bus first, then the brightness
 * of the window colour. A helper with no answer returns an empty optional, which passes control on
 * to the next step. Nothing is cached, so each query can block for the length of the D-Bus call.
 */
#include "DesktopThemeSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace {
// The poll runs on the main thread; a portal that hangs must not freeze the window for long.
constexpr int kPortalTimeoutMs = 500;
} // namespace

std::optional<bool> DesktopThemeSource::appsUseLightTheme() const
{
    // A scheme that was read but states no preference, such as 0, falls through to the palette
    // just as a failed read does.
    if (const std::optional<unsigned> scheme = readPortalColorScheme()) {
        if (const std::optional<bool> light = fromColorScheme(*scheme))
            return light;
    }
    return fromPaletteLightness();
}

std::optional<bool> DesktopThemeSource::fromColorScheme(unsigned scheme)
{
    switch (scheme) {
    case 1:
        return false;
    case 2:
        return true;
    default:
        return std::nullopt;
    }
}

std::optional<unsigned> DesktopThemeSource::readPortalColorScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    // A timeout or an absent portal arrives as an error message, not as a ReplyMessage.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    // Read wraps the value in one or two variants, depending on the portal's version.
    QVariant value = reply.arguments().constFirst();
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    // toUInt gives 0 on failure, which without ok would pass for a value the portal sent.
    bool ok = false;
    const unsigned scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return scheme;
}

std::optional<bool> DesktopThemeSource::fromPaletteLightness()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    // lightness() runs from 0 to 255: #f0f0f0 gives 240 and counts as light, #202020 gives 32 and
    // counts as dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() >= 128;
}
