/*
 * Gathers the usage values once, in the constructor, and afterwards offers them for reading, one
 * by one or as one text. There are no setters, so changed values call for a new record.
 */
#pragma once

#include <QString>

// One usage-statistics record, sent after each login as a text of key='value' pairs.
class StatisticsData
{
public:
    // Eight strings, five flags and two counts stand side by side, so the compiler does not notice
    // two swapped arguments of the same type; check calls against this order.
    StatisticsData(const QString &os, const QString &appVersion, const QString &biometrics, const QString &appearance,
                   const QString &autoSyncMinutes, const QString &pwdSafeLockMinutes,
                   const QString &pwdDeleteFromClipboardSeconds, const QString &deviceId, bool biometricsUsed,
                   bool rememberUsernameAndPwd, bool allowAccessWhenOffline, bool showPwdSafe, bool consentAgreed,
                   qint32 localSafes, qint32 localEncryptedSafes);

    // All fifteen pairs in their fixed order, joined by one blank.
    QString toString() const;

    // The string getters return references into the record, which are valid only while it lives.
    const QString &os() const { return m_os; }
    const QString &appVersion() const { return m_appVersion; }
    // A text of its own, independent of the biometricsUsed() flag; nothing here keeps the two in
    // step.
    const QString &biometrics() const { return m_biometrics; }
    const QString &appearance() const { return m_appearance; }
    // Kept as text, like the two durations that follow, and written out unparsed; no range is
    // checked here.
    const QString &autoSyncMinutes() const { return m_autoSyncMinutes; }
    const QString &pwdSafeLockMinutes() const { return m_pwdSafeLockMinutes; }
    const QString &pwdDeleteFromClipboardSeconds() const { return m_pwdDeleteFromClipboardSeconds; }
    const QString &deviceId() const { return m_deviceId; }
    bool biometricsUsed() const { return m_biometricsUsed; }
    bool rememberUsernameAndPwd() const { return m_rememberUsernameAndPwd; }
    bool allowAccessWhenOffline() const { return m_allowAccessWhenOffline; }
    bool showPwdSafe() const { return m_showPwdSafe; }
    bool consentAgreed() const { return m_consentAgreed; }
    qint32 localSafes() const { return m_localSafes; }
    qint32 localEncryptedSafes() const { return m_localEncryptedSafes; }

private:
    QString m_os;
    QString m_appVersion;
    QString m_biometrics;
    QString m_appearance;
    QString m_autoSyncMinutes;
    QString m_pwdSafeLockMinutes;
    QString m_pwdDeleteFromClipboardSeconds;
    QString m_deviceId;
    // The flags and counts have no default values; the constructor sets each of them.
    bool m_biometricsUsed;
    bool m_rememberUsernameAndPwd;
    bool m_allowAccessWhenOffline;
    bool m_showPwdSafe;
    bool m_consentAgreed;
    qint32 m_localSafes;
    qint32 m_localEncryptedSafes;
};
