/*
 * Holds one set of usage values and turns it into a single line of text. The constructor copies
 * the values into the members, and toString() writes them as pairs, with flags and counts
 * converted to text first so that all pairs have the same form.
 */
#include "StatisticsData.h"

#include <QStringList>

namespace {

// Spells a flag out as a word, so a pair reads showPwdSafe='true' and not showPwdSafe='1'.
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

StatisticsData::StatisticsData(const QString &os, const QString &appVersion, const QString &biometrics,
                               const QString &appearance, const QString &autoSyncMinutes,
                               const QString &pwdSafeLockMinutes, const QString &pwdDeleteFromClipboardSeconds,
                               const QString &deviceId, bool biometricsUsed, bool rememberUsernameAndPwd,
                               bool allowAccessWhenOffline, bool showPwdSafe, bool consentAgreed, qint32 localSafes,
                               qint32 localEncryptedSafes)
    : m_os(os), m_appVersion(appVersion), m_biometrics(biometrics), m_appearance(appearance),
      m_autoSyncMinutes(autoSyncMinutes), m_pwdSafeLockMinutes(pwdSafeLockMinutes),
      m_pwdDeleteFromClipboardSeconds(pwdDeleteFromClipboardSeconds), m_deviceId(deviceId),
      m_biometricsUsed(biometricsUsed), m_rememberUsernameAndPwd(rememberUsernameAndPwd),
      m_allowAccessWhenOffline(allowAccessWhenOffline), m_showPwdSafe(showPwdSafe), m_consentAgreed(consentAgreed),
      m_localSafes(localSafes), m_localEncryptedSafes(localEncryptedSafes)
{
}

QString StatisticsData::toString() const
{
    // A list rather than a map, so the order written here is the order in the text. Bare pointers
    // suffice for the keys because string literals live as long as the program.
    const QList<QPair<const char *, QString>> pairs = {
        {"os", m_os},
        {"appVersion", m_appVersion},
        {"biometrics", m_biometrics},
        {"appearance", m_appearance},
        {"autoSyncMinutes", m_autoSyncMinutes},
        {"pwdSafeLockMinutes", m_pwdSafeLockMinutes},
        {"pwdDeleteFromClipboardSeconds", m_pwdDeleteFromClipboardSeconds},
        {"deviceId", m_deviceId},
        {"biometricsUsed", flag(m_biometricsUsed)},
        {"rememberUsernameAndPwd", flag(m_rememberUsernameAndPwd)},
        {"allowAccessWhenOffline", flag(m_allowAccessWhenOffline)},
        {"showPwdSafe", flag(m_showPwdSafe)},
        {"consentAgreed", flag(m_consentAgreed)},
        {"localSafes", QString::number(m_localSafes)},
        {"localEncryptedSafes", QString::number(m_localEncryptedSafes)},
    };
    // With the os "X" and the version "1.2" the first two parts become os='X' and
    // appVersion='1.2'. An empty value keeps its pair, as in biometrics=''.
    QStringList parts;
    for (const auto &pair : pairs)
        parts << QLatin1String(pair.first) + QStringLiteral("='") + pair.second + QLatin1Char('\'');
    // Joining afterwards puts a blank only between pairs, with none at either end.
    return parts.join(QLatin1Char(' '));
}
