#pragma once

#include <QByteArray>
#include <QString>

// The key and IV of the stored-string cipher: settings of the installation, generated once from
// the random source and kept in a private file, never built into the program.
// File form: the lines "storedStringKey=" + 64 hex digits and "storedStringIv=" + 32 hex digits.
class StoredStringSecrets
{
public:
    // Reads the file, creating it when it does not exist. Throws CryptographyFailure when it
    // cannot be read or created, or holds anything but a well-formed pair (it is then left alone).
    static StoredStringSecrets load(const QString &path);
    // The pair of this installation, read once per process from the user data location.
    static const StoredStringSecrets &installation();
    static QString defaultPath();

    QByteArray key() const { return m_key; }
    QByteArray iv() const { return m_iv; }

private:
    StoredStringSecrets(const QByteArray &key, const QByteArray &iv) : m_key(key), m_iv(iv) {}
    static QByteArray generateContent();

    QByteArray m_key;
    QByteArray m_iv;
};
