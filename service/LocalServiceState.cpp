/*
 * Brings a data folder into use for a LocalService and adds accounts to it. When serving, open()
 * goes through folder check, lock, certificates and store in that order, then hands the store to
 * the service; addAccount() relies on that having happened, while list() opens the store by itself
 * and needs no service. Accounts are written between begin() and commit() of m_store, with
 * giveSafes() in between. A step that fails returns false and leaves its reason in m_errorString.
 */
#include "LocalServiceState.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

#include <pwd.h>
#include <unistd.h>

#include "AccountListing.h"
#include "FileSync.h"
#include "LocalService.h"
#include "ServiceStore.h"

namespace {
// The account file of earlier versions, which kept safes and files in memory only.
const QString earlierAccountFileName = QStringLiteral("account.json");
constexpr int passwordLength = 20;
constexpr int saltLength = 16;
const QStringList newAccountIterations{QStringLiteral("10000")};
// A local account's safes do not run out while anybody uses it.
const QString farExpiry = QStringLiteral("2099-12-31 23:59:59");

// USER wins over the system's user database, and an empty USER counts as unset. With neither, the
// name is "local".
QString loginName()
{
    const QString fromEnvironment = qEnvironmentVariable("USER");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const passwd *entry = getpwuid(getuid());
    // getpwuid() returns storage that a later call may overwrite, so the name is copied into a
    // QString at once.
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QStringLiteral("local");
}

// Letters and digits without the ones that look alike (0/O, 1/l/I), drawn from the system's secure source.
QString randomPassword()
{
    static const QString alphabet = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    // The bound is exclusive: the 57 characters give indexes 0 to 56, and 20 independent draws
    // make about 116 bits.
    for (int i = 0; i < passwordLength; ++i)
        password += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return password;
}

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    // Each position takes one generated 32-bit number, of which the byte keeps only the low eight
    // bits.
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

// A file that cannot be opened reads as empty; makeFirstAccount() then finds its values empty and
// refuses the account.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Deleter
{
    void operator()(BIO *bio) const { BIO_free(bio); }
    void operator()(X509 *certificate) const { X509_free(certificate); }
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};

// The BIO reads straight from pem's memory without copying it, so pem has to live for as long as
// the BIO is read.
std::unique_ptr<BIO, Deleter> pemBio(const QByteArray &pem)
{
    return std::unique_ptr<BIO, Deleter>(BIO_new_mem_buf(pem.constData(), int(pem.size())));
}

// Goes from Qt's certificate to OpenSSL's by way of PEM text. The text and its BIO are temporaries
// that last until the end of the full expression, so they outlive the read; storing the BIO in a
// variable would leave it pointing at freed text. Text that does not parse gives null.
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
    // The null tests come first because the OpenSSL calls after them use the pointers.
    // X509_verify() can also return a negative value on an error, which would pass as true without
    // the comparison with 1.
    return ca && server && key && X509_verify(server.get(), X509_get0_pubkey(ca.get())) == 1 &&
           X509_check_private_key(server.get(), key.get()) == 1;
}
} // namespace

LocalServiceState::LocalServiceState(const QString &folder) : m_folder(folder) {}

// Defined here, where ServiceStore is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
LocalServiceState::~LocalServiceState() = default;

// Returns false so that a caller can record the reason and leave in one statement.
bool LocalServiceState::fail(const QString &message)
{
    m_errorString = message;
    return false;
}

QString LocalServiceState::defaultAccountName()
{
    return loginName().toLower();
}

bool LocalServiceState::open(LocalService &service, bool serve)
{
    // The lock comes before anything is made in the folder, so two starts at once do not both
    // write certificates or a store.
    if (!m_folder.check(true) || !m_folder.lock())
        return fail(m_folder.errorString());
    if (serve && !prepareCertificates())
        return false;
    if (!openStore(true))
        return false;
    // The service gets a bare pointer to a store that this object owns, so this object has to
    // outlive the service's use of it.
    if (!service.persistTo(m_store.get(), m_folder.filePath(DataFolder::contentsName)))
        return fail(service.errorString() +
                    QStringLiteral("; the local service does not start over a damaged store: move the data folder "
                                   "away to start with an empty one"));
    if (serve && service.login().accountNames().isEmpty())
        return makeFirstAccount(service);
    return true;
}

// Replaces m_store, which destroys an earlier store and leaves a pointer handed out from it
// dangling. The statuses differ only in the advice added to the store's own message; Missing and
// Failed add none.
bool LocalServiceState::openStore(bool create)
{
    m_store = std::make_unique<ServiceStore>(m_folder.filePath(DataFolder::storeName));
    switch (m_store->open(create)) {
    case ServiceStore::Status::Opened:
        return true;
    case ServiceStore::Status::Newer:
        return fail(m_store->errorString() + QStringLiteral("; start the newer kelvara-local-service on it"));
    case ServiceStore::Status::Damaged:
        return fail(m_store->errorString() +
                    QStringLiteral("; the local service does not start over a damaged store: move the data folder "
                                   "away to start with an empty one"));
    case ServiceStore::Status::NotOurs:
    case ServiceStore::Status::UnknownSchema:
        return fail(m_store->errorString() + QStringLiteral("; give the local service a data folder of its own"));
    case ServiceStore::Status::Missing:
    case ServiceStore::Status::Failed:
        break;
    }
    return fail(m_store->errorString());
}

bool LocalServiceState::list(const QString &account, QTextStream &out)
{
    if (!m_folder.check(false))
        return fail(m_folder.errorString());
    // Listing makes nothing: a missing folder or store is not created, as it would be by open().
    if (!openStore(false))
        return false;
    QString error;
    return AccountListing::write(*m_store, account, out, &error) || fail(error);
}

bool LocalServiceState::makeFirstAccount(LocalService &service)
{
    // An earlier version kept the account in a file of its own and the safes in memory: the account
    // and its password stay, and it gets the safes of a new account.
    const QString earlierAccountPath = m_folder.filePath(earlierAccountFileName);
    if (QFile::exists(earlierAccountPath)) {
        const QJsonObject account = QJsonDocument::fromJson(readFile(earlierAccountPath)).object();
        const QString name = account.value(QStringLiteral("name")).toString();
        const QByteArray salt = QByteArray::fromHex(account.value(QStringLiteral("salt")).toString().toLatin1());
        QStringList iterations;
        for (const QJsonValue &count : account.value(QStringLiteral("iterations")).toArray())
            iterations.append(count.toString());
        const QString password = QString::fromUtf8(readFile(passwordPath())).trimmed();
        // A value that is absent or of the wrong type came out empty above, so this one test
        // covers unreadable JSON, missing fields and a missing password file.
        if (name.isEmpty() || salt.isEmpty() || iterations.isEmpty() || password.isEmpty())
            return fail(QStringLiteral("the account in %1 is incomplete; remove %1 to start with a new account")
                            .arg(earlierAccountPath));
        // The account and its safes are committed together, so a failed commit does not keep an
        // account without safes.
        m_store->begin();
        service.login().addAccount(name, password, salt, iterations);
        giveSafes(service, name.toLower());
        if (!m_store->commit())
            return fail(m_store->errorString());
        // Removed only after the commit: until then this file is the one lasting record of the
        // account, and a failed start can try again from it. m_accountCreated stays false, as the
        // password is not new.
        QFile::remove(earlierAccountPath);
        m_accountName = name.toLower();
        return true;
    }
    m_accountName = defaultAccountName();
    m_password = randomPassword();
    // The password file comes first: should the store not keep the account, the next start makes a new one.
    if (!FileSync::writePrivateFile(passwordPath(), m_password.toUtf8() + '\n'))
        return fail(QStringLiteral("cannot write the password into %1").arg(passwordPath()));
    if (!addAccount(service, m_accountName, m_password))
        return false;
    m_accountCreated = true;
    return true;
}

bool LocalServiceState::addAccount(LocalService &service, const QString &name, const QString &password,
                                   const QStringList &secondFactors)
{
    // " Anna " becomes "anna", while "anna b" is refused for the blank inside. The checks down to
    // the existing-account test all come before begin(), so a refusal leaves no transaction open.
    const QString account = name.trimmed().toLower();
    if (account.isEmpty() || account.contains(QRegularExpression(QStringLiteral("[\\s\\x00-\\x1f]"))))
        return fail(QStringLiteral("\"%1\" is no account name: give one word without blanks").arg(name));
    QStringList methods;
    for (const QString &given : secondFactors) {
        const QStringList known = FakeLogin::secondFactorMethods();
        const auto method = std::find_if(known.cbegin(), known.cend(), [&given](const QString &candidate) {
            return candidate.compare(given.trimmed(), Qt::CaseInsensitive) == 0;
        });
        if (method == known.cend())
            return fail(QStringLiteral("\"%1\" is no second factor; give one of %2")
                            .arg(given, known.join(QStringLiteral(", "))));
        // Stores the spelling from the known list, not the one given, so a method named twice in
        // different case is kept once.
        if (!methods.contains(*method))
            methods.append(*method);
    }
    // The device-bound method is taken out of the list and lives on only as this flag, which later
    // sets offerTandrel. Given alone, it leaves the list empty and is refused below; given with
    // one TAN method, that method remains in secondFactors.
    const bool deviceBound = methods.removeAll(FakeLogin::deviceBoundMethod()) > 0;
    // The device-bound value is the next link of a chain that a login with a TAN starts.
    if (deviceBound && methods.isEmpty())
        return fail(QStringLiteral("the second factor %1 needs a TAN method beside it to start from")
                        .arg(FakeLogin::deviceBoundMethod()));
    if (password.isEmpty())
        return fail(QStringLiteral("the password of the account \"%1\" is empty").arg(account));
    if (service.login().account(account))
        return fail(QStringLiteral("the account \"%1\" exists already in %2").arg(account, m_folder.path()));
    m_store->begin();
    FakeLoginAccount &added =
        service.login().addAccount(account, password, randomBytes(saltLength), newAccountIterations);
    // The fields are set on the account that addAccount() returned by reference, so saveAccount()
    // has to follow them for the store to receive the changed values.
    if (!methods.isEmpty()) {
        added.secondFactors = methods;
        for (const QString &method : std::as_const(methods))
            added.thirdParty.insert(method + QStringLiteral("_status"), QStringLiteral("active"));
        added.offerTandrel = deviceBound;
        m_store->saveAccount(added);
    }
    giveSafes(service, account);
    if (!m_store->commit())
        return fail(QStringLiteral("cannot keep the account \"%1\": %2").arg(account, m_store->errorString()));
    return true;
}

// Callers wrap this in begin() and commit() and pass the account name in lower case. The id that
// addSafe() returns for a file safe serves, as a number, for its password safe, and updateSafe()
// then records that link in the file safe. The team safe's type is "TEAMSAFE" among file safes but
// "TEAM" among password safes.
void LocalServiceState::giveSafes(LocalService &service, const QString &account)
{
    // Each file safe with its password safe of the same number.
    FakeFileSafes &safes = service.fileSafes();
    const QJsonObject common{{"expiry_date", farExpiry}};
    const QString privateSafe = safes.addSafe(QStringLiteral("PRIVATE"), QStringLiteral("Private"), common, account);
    const QString teamSafe = safes.addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Team"), common, account);
    service.passwords().addSafe(QStringLiteral("PRIVATE"), privateSafe.toInt(), account);
    service.passwords().addSafe(QStringLiteral("TEAM"), teamSafe.toInt(), account);
    safes.updateSafe(privateSafe, {{"safeId", QJsonObject{{"type", "PRIVATE"}, {"id", privateSafe.toInt()}}}});
    safes.updateSafe(teamSafe, {{"safeId", QJsonObject{{"type", "TEAM"}, {"id", teamSafe.toInt()}}},
                                {"passwordSafe4TeamsEnabled", true}});
}

bool LocalServiceState::certificatesUsable(const TestCertificates &certificates, const QDateTime &now)
{
    for (const QSslCertificate &certificate : {certificates.caCertificate(), certificates.serverCertificate()}) {
        // An expiry exactly 24 hours ahead still passes, one of 23 hours does not, so a
        // certificate does not run out soon after the start. Null certificates are turned away
        // here, before chainMatches() converts them.
        if (certificate.isNull() || certificate.effectiveDate() > now || certificate.expiryDate() < now.addDays(1))
            return false;
    }
    return chainMatches(certificates);
}

bool LocalServiceState::prepareCertificates()
{
    const QString folder = m_folder.filePath(DataFolder::certificatesName);
    // load() has to succeed before m_certificates is judged, so the order of the two tests
    // matters.
    if (m_certificates.load(folder) && certificatesUsable(m_certificates, QDateTime::currentDateTimeUtc()))
        return true;
    // Missing, expiring or not matching: a new CA and server certificate, so the client's bundle changes too.
    if (!m_certificates.generate(folder))
        return fail(m_certificates.errorString());
    return true;
}
