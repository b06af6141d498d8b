// The service's JSON answers: every reply goes through ResponseEnvelope::parse, and its data object into
// the transfer object of the request. The first input byte picks the transfer object, the rest is the
// reply body. Where a writer exists, what was read must read back the same after writing.

#include <QJsonDocument>

#include <cstdlib>

#include "ClientVersionTO.h"
#include "DataInheritanceInfoTO.h"
#include "EmptyPasswordTO.h"
#include "EmptyPasswordsTO.h"
#include "FeaturesTO.h"
#include "FilesafeObjectsTO.h"
#include "FilesafeTO.h"
#include "FilesafesTO.h"
#include "FuzzSupport.h"
#include "GatewayJson.h"
#include "GermanDictionaryTO.h"
#include "LoginTransferObjects.h"
#include "PasswordContentTO.h"
#include "PasswordIdTO.h"
#include "PasswordListTO.h"
#include "PrivateSpaceLockedTO.h"
#include "QuotaTO.h"
#include "SafeAccessRights.h"
#include "CategoryTO.h"
#include "ServerEntry.h"
#include "SrpController.h"
#include "StringUtil.h"
#include "TarvekPasswordTO.h"
#include "TwoFactorMethod.h"
#include "ResponseEnvelope.h"

namespace {

// The transport key of the gateway's password replies in this program; the seeds are encrypted under it.
const QByteArray transportKey = QByteArray(32, 'k');

// Aborting rather than using assert keeps the condition active when NDEBUG is defined, and an
// abort makes the fuzzer report the input as a crash.
void check(bool condition)
{
    if (!condition)
        abort();
}

template<typename TO>
void load(const QJsonObject &data)
{
    // The outcome of the load is dropped on purpose: what counts is that the object survives the
    // input. errorString() is called after success and refusal alike, so TO needs a default
    // constructor and both methods.
    TO object;
    object.loadFromJsonObject(data);
    object.errorString();
}

void loadFilesafeObjects(const QJsonObject &data)
{
    FilesafeObjectsTO objects;
    if (!objects.loadFromJsonObject(data))
        return;
    objects.countOfType(QStringLiteral("file"));
    for (const RemoteObjectRecord &record : objects.objects) {
        // Once a list has been accepted, a record with an unclean path ends the run. The calls
        // that follow have no expected result; they only run the path helpers over whatever path
        // was let through.
        check(record.hasCleanPath());
        record.toFsObject();
        record.fileName();
        record.isUnder(QStringLiteral("a/b"));
        record.isDirectChildOf(QString());
    }
}

void loadFilesafes(const QJsonObject &data)
{
    FilesafesTO safes;
    if (!safes.loadFromJsonObject(data))
        return;
    for (const FilesafeTO &safe : safes.filesafes) {
        safe.isExpired();
        SafeAccessRights::roleName(SafeAccessRights::toUserRole(safe.roleType));
        // The cast also produces numbers at and beyond the ends of a plain list of operations,
        // starting at -1, so the permission lookup is asked sixteen times for each safe, with a
        // role taken from the reply.
        for (int op = -1; op <= 14; ++op)
            SafeAccessRights::isOperationAllowed(SafeAccessRights::Operations(op),
                                                 SafeAccessRights::toUserRole(safe.roleType));
        StringUtil::parseDateTime(safe.expiryDate);
        StringUtil::parseDateTime(safe.lastMod);
    }
    // std::sort needs a strict weak ordering, so operator< meets here whatever mix the reply
    // holds, duplicates included.
    std::sort(safes.filesafes.begin(), safes.filesafes.end());
}

void loadServerEntry(const QJsonObject &data)
{
    ServerEntry entry;
    if (!entry.loadFromJsonObject(data))
        return;
    ServerEntry again;
    // Going through compact bytes covers toBytes() and fromBytes() too. The two entries are
    // compared with each other and not with the reply, so fields of the reply that an entry does
    // not keep make no difference.
    check(again.fromBytes(entry.toBytes(QJsonDocument::Compact)));
    check(again.toJsonObject() == entry.toJsonObject());
}

void loadQuota(const QJsonObject &data)
{
    QuotaTO quota;
    if (!quota.loadFromJsonObject(data))
        return;
    QuotaTO again;
    check(again.loadFromJsonObject(quota.toJsonObject()));
    check(again.getPasswordQuota() == quota.getPasswordQuota() && again.getPasswordsUsed() == quota.getPasswordsUsed());
}

void loadPasswordContent(const QJsonObject &data)
{
    PasswordContentTO content(transportKey);
    if (!content.loadFromJsonObject(data))
        return;
    // This object is not handed the transport key, unlike the first one, so what toJsonObject()
    // writes has to load without it.
    PasswordContentTO again;
    check(again.loadFromJsonObject(content.toJsonObject()));
    check(again.toJsonObject() == content.toJsonObject());
}

void loadVerifyM1(const QJsonObject &data)
{
    VerifyM1TO verify;
    if (!verify.loadFromJsonObject(data))
        return;
    for (auto it = verify.supported2faMethods.cbegin(); it != verify.supported2faMethods.cend(); ++it) {
        twoFactorMethodToString(it.key());
        twoFactorMethodStateToString(it.value());
    }
    SrpController srp(QStringLiteral("user"), QStringLiteral("password"));
    // No proof has been calculated on this controller when M2 arrives. A std::exception is an
    // accepted answer to that; anything else that escapes ends the run.
    try {
        srp.setM2(verify.m2);
    } catch (const std::exception &) {
    }
}

// The salt and B of IDENTIFY_USER go on into the password proof.
void loadIdentifyUser(const QJsonObject &data)
{
    IdentifyUserTO identify;
    if (!identify.loadFromJsonObject(data))
        return;
    // The callback supplies a fixed secret, so the same reply leads to the same calculation on
    // each run and a finding can be replayed.
    SrpController srp(QStringLiteral("user"), QStringLiteral("password"), [](BigNum &secret) {
        secret = BigNum(QString(SrpController::SecretLength * 2, QLatin1Char('7')));
        return true;
    });
    try {
        // The order follows SRP: K depends on the salt, B and the client's own public value A, and
        // M1 depends on K. All steps share one try block, so a salt or B that throws skips the
        // rest.
        srp.setSalt(identify.salt);
        srp.setB(identify.b);
        srp.calculatePubA();
        srp.calculateK();
        srp.calculateM1();
    } catch (const std::exception &) {
    }
}

void loadTarvekPassword(const QJsonObject &data, const QByteArray &iv)
{
    TarvekPasswordTO password(transportKey);
    // The iv comes from the input, so a seed can carry the one its password was encrypted under.
    // It has to be set before the load.
    password.iv = iv;
    password.loadFromJsonObject(data);
}

void loadPasswordList(const QJsonObject &data, const QByteArray &iv)
{
    PasswordListTO list;
    list.key = transportKey;
    list.iv = iv;
    list.loadFromJsonObject(data);
}

void loadGatewayFields(const QJsonObject &data)
{
    QDateTime created;
    QDateTime modified;
    QString error;
    GatewayJson::readTimestamps(data, created, modified, error);
    QList<int> ids;
    // A missing categoryIds, or one that is no array, becomes an empty array in toArray(), so the
    // call is made in either case.
    GatewayJson::appendCategoryIds(data.value(QStringLiteral("categoryIds")).toArray(), ids);
    // Each string directly in the object goes to all four parsers, whatever its key; strings
    // nested deeper are not visited.
    for (const QJsonValue &value : data)
        if (value.isString()) {
            GatewayJson::parseTimestamp(value.toString());
            StringUtil::parseDateTime(value.toString());
            twoFactorMethodFromString(value.toString());
            twoFactorMethodStateFromString(value.toString());
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUpQt();
    FuzzSupport::InputReader input(data, size);
    const uint8_t family = input.byte();
    // For cases 19 and 20 the iv lies between the selector byte and the envelope. A first byte of
    // 43 gives 43 % 24 = 19, so the next 16 bytes are taken as the iv before the envelope is read;
    // a first byte of 2 is followed by the envelope directly. The two numbers must stay in step
    // with the switch.
    const QByteArray iv = (family % 24 == 19 || family % 24 == 20) ? input.bytes(16) : QByteArray();
    ResponseEnvelope envelope;
    if (!envelope.parse(input.rest()))
        return 0;
    const QJsonObject &body = envelope.data();
    // Seeds depend on this numbering. Raising the modulus changes what existing first bytes pick:
    // 24 selects case 0 now, but would select case 24 under a modulus of 25.
    switch (family % 24) {
    case 0: load<ClientVersionTO>(body); break;
    case 1: loadServerEntry(body); break;
    case 2: loadFilesafes(body); break;
    case 3: load<FilesafeTO>(body); break;
    case 4: loadFilesafeObjects(body); break;
    case 5: load<RemoteObjectRecord>(body); break;
    case 6: load<DataInheritanceInfoTO>(body); break;
    case 7: load<FeaturesTO>(body); break;
    case 8: load<GermanDictionaryTO>(body); break;
    case 9: load<PrivateSpaceLockedTO>(body); break;
    case 10: loadIdentifyUser(body); break;
    case 11: loadVerifyM1(body); break;
    case 12: load<TanMethodResponseTO>(body); break;
    case 13: load<ConcludeWithKeyTO>(body); break;
    case 14: load<CategoryTO>(body); break;
    case 15: load<CategoryListTO>(body); break;
    case 16: load<EmptyPasswordTO>(body); break;
    case 17: load<EmptyPasswordsTO>(body); break;
    // Written out instead of using load(), which would also call errorString().
    case 18: { PasswordIdTO id; id.loadFromJsonObject(body); break; }
    case 19: loadPasswordList(body, iv); break;
    case 20: loadTarvekPassword(body, iv); break;
    case 21: loadPasswordContent(body); break;
    case 22: loadQuota(body); break;
    // Only remainder 23 arrives here.
    default: loadGatewayFields(body); break;
    }
    return 0;
}
