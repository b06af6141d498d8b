/*
 * Keeps the certificates and the one account of the fake service in a folder, so that both survive
 * a restart. prepare runs three steps and stops at the first that fails: the folder, the
 * certificates, the account. The last two fill the members that addAccountTo hands on, so prepare
 * has to succeed before it is called. A failing step leaves its reason in m_errorString through
 * fail. The password has a file of its own, apart from the name, salt and iterations in the
 * account JSON.
 */
#include "LocalServiceState.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include <pwd.h>
#include <unistd.h>

#include "FakeLogin.h"

namespace {
const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
const QString accountFileName = QStringLiteral("account.json");
const QString passwordFileName = QStringLiteral("password");
constexpr int passwordLength = 20;
constexpr int saltLength = 16;

QString loginName()
{
    const QString fromEnvironment = qEnvironmentVariable("USER");
    // An empty USER counts as unset; the password database is asked next, and "local" is the last
    // resort.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const passwd *entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("local");
}

// Letters and digits without the ones that look alike (0/O, 1/l/I), drawn from the system's secure source.
QString randomPassword()
{
    // 25 small letters, 24 capitals and 8 digits make 57 characters, so bounded gives an index
    // from 0 to 56.
    static const QString alphabet = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < passwordLength; ++i)
        password += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return password;
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    // Each byte takes the low 8 bits of a 32-bit number of its own.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

// A file that cannot be opened reads like an empty one; loadAccount reports both as an incomplete
// account.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Created 0600; an older file of that name is made 0600 again.
bool writePrivateFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        return false;
    // The flush pushes out buffered bytes, so a full disk shows up here and not unnoticed in
    // close.
    const bool written = file.write(content) == content.size() && file.flush();
    file.close();
    // The permissions passed to open apply only to a file it creates, so an existing one needs
    // this call.
    return written && file.setPermissions(ownerOnly);
}

struct Deleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
    void operator()(X509 *certificate) const { X509_free(certificate); }
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};

// The BIO reads the caller's bytes without copying them, so pem must outlive it. In the calls here
// the toPem() temporary lives until the whole expression, parsing included, is done.
std::unique_ptr<BIO, Deleter> pemBio(const QByteArray &pem)
{
    return std::unique_ptr<BIO, Deleter>(BIO_new_mem_buf(pem.constData(), int(pem.size())));
}

std::unique_ptr<X509, Deleter> x509(const QSslCertificate &certificate)
{
    return std::unique_ptr<X509, Deleter>(
        PEM_read_bio_X509(pemBio(certificate.toPem()).get(), nullptr, nullptr, nullptr));
}

// The server certificate carries the CA's signature and the public half of the server key.
bool chainMatches(const TestCertificates &certificates)
{
    const auto ca = x509(certificates.caCertificate());
    const auto server = x509(certificates.serverCertificate());
    const std::unique_ptr<EVP_PKEY, Deleter> key(
        PEM_read_bio_PrivateKey(pemBio(certificates.serverKey().toPem()).get(), nullptr, nullptr, nullptr));
    // X509_verify gives 0 for a wrong signature and a negative value for an error, hence the
    // comparison with 1. The key from X509_get0_pubkey still belongs to the CA certificate and
    // must not be freed.
    return ca && server && key && X509_verify(server.get(), X509_get0_pubkey(ca.get())) == 1 &&
           X509_check_private_key(server.get(), key.get()) == 1;
}
} // namespace

LocalServiceState::LocalServiceState(const QString &folder) : m_folder(folder) {}

bool LocalServiceState::prepare()
{
    // The choice depends on the file's existence alone: an account file that fails to load is
    // reported, not replaced by a new account.
    return makeFolderPrivate() && prepareCertificates() &&
           (QFile::exists(m_folder + QLatin1Char('/') + accountFileName) ? loadAccount() : createAccount());
}

void LocalServiceState::addAccountTo(FakeLogin &login) const
{
    login.addAccount(m_accountName, m_password, m_salt, m_iterations);
}

QString LocalServiceState::passwordPath() const
{
    return m_folder + QLatin1Char('/') + passwordFileName;
}

bool LocalServiceState::certificatesUsable(const TestCertificates &certificates, const QDateTime &now)
{
    for (const QSslCertificate &certificate : {certificates.caCertificate(), certificates.serverCertificate()}) {
        // With now at noon on 1 May, a certificate expiring at 11:59 on 2 May is refused and one
        // expiring at 12:00 is accepted.
        if (certificate.isNull() || certificate.effectiveDate() > now || certificate.expiryDate() < now.addDays(1))
            return false;
    }
    return chainMatches(certificates);
}

bool LocalServiceState::makeFolderPrivate()
{
    // mkpath also succeeds for a folder that is already there, so its permissions are set in
    // either case. ExeOwner is what lets the owner reach the files inside.
    if (!QDir().mkpath(m_folder) ||
        !QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return fail(QStringLiteral("cannot create the private folder %1").arg(m_folder));
    return true;
}

bool LocalServiceState::prepareCertificates()
{
    const QString folder = m_folder + QStringLiteral("/certificates");
    if (m_certificates.load(folder) && certificatesUsable(m_certificates, QDateTime::currentDateTimeUtc()))
        return true;
    // Missing, expiring or not matching: a new CA and server certificate, so the client's bundle changes too.
    if (!m_certificates.generate(folder))
        return fail(m_certificates.errorString());
    return true;
}

bool LocalServiceState::loadAccount()
{
    // Unreadable or malformed JSON ends up as an empty object, which the check for empty fields
    // below catches.
    const QJsonObject account =
        QJsonDocument::fromJson(readFile(m_folder + QLatin1Char('/') + accountFileName)).object();
    m_accountName = account.value(QStringLiteral("name")).toString();
    m_salt = QByteArray::fromHex(account.value(QStringLiteral("salt")).toString().toLatin1());
    // Without this, a second load would append to the counts of the first.
    m_iterations.clear();
    for (const QJsonValue &count : account.value(QStringLiteral("iterations")).toArray())
        m_iterations.append(count.toString());
    // trimmed drops the newline that createAccount writes after the password.
    m_password = QString::fromUtf8(readFile(passwordPath())).trimmed();
    if (m_accountName.isEmpty() || m_salt.isEmpty() || m_iterations.isEmpty() || m_password.isEmpty())
        return fail(
            QStringLiteral("the account in %1 is incomplete; remove %1 to start with a new account").arg(m_folder));
    return true;
}

bool LocalServiceState::createAccount()
{
    m_accountName = loginName().toLower();
    m_password = randomPassword();
    m_salt = randomBytes(saltLength);
    // Counts stay strings in the JSON too: loadAccount reads them with toString, which turns a
    // JSON number into an empty string.
    m_iterations = {QStringLiteral("10000")};
    const QJsonObject account{{"name", m_accountName},
                              {"salt", QString::fromLatin1(m_salt.toHex())},
                              {"iterations", QJsonArray::fromStringList(m_iterations)}};
    // The account file comes last: while it is missing, the next start makes the account anew.
    if (!writePrivateFile(passwordPath(), m_password.toUtf8() + '\n') ||
        !writePrivateFile(m_folder + QLatin1Char('/') + accountFileName, QJsonDocument(account).toJson()))
        return fail(QStringLiteral("cannot write the account into %1").arg(m_folder));
    m_accountCreated = true;
    return true;
}

bool LocalServiceState::fail(const QString &message)
{
    m_errorString = QStringLiteral("LocalServiceState: ") + message;
    return false;
}
