#pragma once

#include <QString>

// One remembered account of the credential document. pw and tnrl hold stored strings
// (encrypted), never plain secrets.
class UserCredential
{
public:
    UserCredential() = default;
    UserCredential(const QString &server, const QString &name, const QString &pw, const QString &tnrl)
        : m_server(server), m_name(name), m_pw(pw), m_tnrl(tnrl)
    {
    }

    QString server() const { return m_server; }
    QString name() const { return m_name; }
    QString pw() const { return m_pw; }
    void setPw(const QString &pw) { m_pw = pw; }
    QString tnrl() const { return m_tnrl; }
    void setTnrl(const QString &tnrl) { m_tnrl = tnrl; }
    bool biometric() const { return m_biometric; }
    void setBiometric(bool biometric) { m_biometric = biometric; }
    // Why the last read of this record failed.
    QString errorString() const { return m_errorString; }

private:
    friend class SecureSettings;

    QString m_server;
    QString m_name;
    QString m_pw;
    QString m_tnrl;
    bool m_biometric = false;
    QString m_errorString;
};
