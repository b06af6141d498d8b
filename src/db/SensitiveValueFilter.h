#pragma once

#include "ISensitiveValueFilter.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

class IDatabaseKeyStore;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

// Protects path-like values before they reach the database: AES-256-GCM (no tag) under the
// current user's 32-byte key, with an IV derived from the value so that equal values give equal
// protected texts and rows can be found by an equality comparison.
// The key table, the pending key and the current user id are shared by every filter object.
class SensitiveValueFilter : public QObject, public ISensitiveValueFilter
{
    Q_OBJECT
    Q_INTERFACES(ISensitiveValueFilter)
public:
    // keyStore is not owned; null means the platform credential store.
    explicit SensitiveValueFilter(QObject *parent = nullptr, IDatabaseKeyStore *keyStore = nullptr);

    bool loadKey(int userId) override;
    void generateKey() override;
    bool syncKey(int userId) override;

    // Protected text and IV text of the value under the current key.
    QPair<QString, QByteArray> protect(const QString &value);
    QString protectForLookup(const QString &value);
    QString protectWithIv(const QString &value, const QByteArray &iv);
    QString release(const QString &protectedText, const QByteArray &ivText);

    static QPair<QString, QByteArray> protectValueWithIv(const QString &value, const QByteArray &key);
    static QString protectValue(const QString &value, const QByteArray &key, const QByteArray &iv);
    static QString releaseValue(const QString &protectedText, const QByteArray &key, const QByteArray &ivText);
    static QByteArray getIV(const QString &value);

    QByteArray getKey();
    QByteArray getKey_migration(int userId);
    bool generateKeys_migration(const QList<int> &userIds);
    void clearKeys();
    bool pullKeyFromKeychain(int userId, IDatabaseKeyStore &keyStore, QByteArray &key);
    bool testKeyRetrieval(int userId);

private:
    IDatabaseKeyStore &keyStore();

    IDatabaseKeyStore *m_keyStore;
};

// Releases many values under one key, as SensitiveValueFilter::releaseValue does one by one: the
// cipher is keyed once and each value only sets its IV, since keying costs more than releasing a
// path. The protected text comes as its UTF-8 bytes.
class ValueReleaser
{
public:
    explicit ValueReleaser(const QByteArray &key);
    ~ValueReleaser();
    ValueReleaser(const ValueReleaser &) = delete;
    ValueReleaser &operator=(const ValueReleaser &) = delete;

    QString release(const QByteArray &protectedUtf8, const QByteArray &ivText);

private:
    bool decrypt(const QByteArray &iv, const QByteArray &input, QByteArray &output);

    QByteArray m_key;
    EVP_CIPHER_CTX *m_context;
    bool m_keyed = false;
};
