#pragma once

#include <QByteArray>
#include <QString>

// Keeps a salted, iterated hash of the login password in memory, so a re-entered password
// can be verified without keeping the password itself.
class PasswordHasher
{
public:
    PasswordHasher() = default;

    static PasswordHasher &instance();

    bool hash(const QString &password);
    bool verify(const QString &password) const;

private:
    int m_iterations = 100000;
    int m_saltLength = 64;
    QByteArray m_salt;
    QByteArray m_hash;
};
