#pragma once

#include "IDataProtection.h"

#include <QString>

// AES-256-GCM under a per-user key kept in a private file (mode 0600) in the user's data
// location; the entropy is bound as additional authenticated data, so a wrong entropy, a
// foreign key or a changed byte fails the tag check.
// Protected form: version byte 1, 12-byte IV, cipher text, 16-byte tag.
class KeyFileDataProtection : public IDataProtection
{
public:
    explicit KeyFileDataProtection(const QString &keyFilePath = defaultKeyFilePath());

    static QString defaultKeyFilePath();

    bool protect(const QByteArray &plain, const QByteArray &entropy, QByteArray &protectedBytes) override;
    bool unprotect(const QByteArray &protectedBytes, const QByteArray &entropy, QByteArray &plain) override;

private:
    // The key, created on first use; empty when the file is unusable.
    QByteArray key();

    QString m_keyFilePath;
};
