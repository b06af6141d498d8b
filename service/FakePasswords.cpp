/*
 * Answers the password requests of the service over two APIs that work on one list of safes. The
 * sync API sees just the caller's private safe and encrypts the password field alone; the gateway
 * addresses a safe by type and id and encrypts the whole content of a password. replyFor picks the
 * API by path and checks the login and key length before a handler runs. New passwords and
 * categories of both go through addPassword and addCategory, which draw ids from one counter.
 * Changes are made in memory first and then written to the store, if persistTo has set one.
 */
#include "FakePasswords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <limits>

#include "FakeTransportCipher.h"
#include "LocalService.h"
#include "ServiceStore.h"

namespace {
// Read from gateway requests and set on gateway answers; the sync API carries its IV in the JSON
// body instead.
const QByteArray ivHeader = QByteArrayLiteral("X-Transport-IV");
// The store finds the counter again by this name, so changing it would lose the count that was
// kept.
const QString nextIdCounter = QStringLiteral("next_password_id");

// A safe that belongs to another account gets this answer too, so a caller cannot tell it from a
// safe that does not exist.
FakeReply notFound()
{
    return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
}

FakeReply refused(const QString &reason)
{
    return FakeReply::errorEnvelope(reason, 10901, 400);
}

// Every id the store can hold has been given out.
FakeReply noIdLeft()
{
    return FakeReply::errorEnvelope(QStringLiteral("StorageFailure"), 0, 500);
}

QByteArray freshIv()
{
    // The length must be a multiple of 4, because the generator fills whole 32-bit words: 16 bytes
    // are 4 words.
    QByteArray iv(FakeTransportCipher::ivLength, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(iv.data()), iv.size() / 4);
    return iv;
}

// Runs one whole message through the cipher. The result counts only when ok is true: it is set
// after start, update and finish have all succeeded, so a message that is legitimately empty can
// be told from a failure.
QByteArray crypt(bool encrypt, const QByteArray &input, const QByteArray &key, const QByteArray &iv, bool &ok)
{
    FakeTransportCipher cipher;
    ok = false;
    if (!cipher.start(encrypt, key, iv))
        return QByteArray();
    QByteArray output = cipher.update(input);
    QByteArray last;
    // A null output is a failure, while an empty one is not: finish may still deliver all the
    // bytes there are.
    if (output.isNull() || !cipher.finish(last))
        return QByteArray();
    ok = true;
    return output + last;
}

// The IV of a request: standard base64 of exactly 16 bytes, nothing else.
std::optional<QByteArray> requestIv(const ReceivedRequest &request)
{
    if (!request.hasHeader(ivHeader))
        return std::nullopt;
    // Without the abort option the decoder would skip characters outside the alphabet, and a
    // damaged header could still pass as an IV.
    const auto decoded =
        QByteArray::fromBase64Encoding(request.header(ivHeader), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != FakeTransportCipher::ivLength)
        return std::nullopt;
    return decoded.decoded;
}

// The IV as the sync API writes it. The pattern is checked first because fromHex skips whatever is
// not a hex digit; 32 digits then give 16 bytes.
std::optional<QByteArray> hexIv(const QString &text)
{
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!hex32.match(text).hasMatch())
        return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

// Converted to UTC first, so the text ends in "Z" whatever zone the time was held in.
QString timestamp(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The whole text must be a decimal int: "12" gives 12, while "", "12a" and "2147483648" give
// nothing. A sign is accepted, so "-5" is a number here and fails later, when no entry has that
// id.
std::optional<int> number(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Reads the five strings of a content object; nothing when one is missing or not a string.
std::optional<FakePasswordEntry> readContent(const QByteArray &plain)
{
    const QJsonDocument document = QJsonDocument::fromJson(plain);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    for (const char *key : {"title", "username", "password", "comment", "url"}) {
        // A missing member reads as an undefined value, so this one test covers absent and wrongly
        // typed members; empty strings pass.
        if (!object.value(QLatin1String(key)).isString())
            return std::nullopt;
    }
    // Only the content is filled in. The id, version, categories and times are not part of the
    // encrypted text and are left to the caller.
    FakePasswordEntry entry;
    entry.title = object.value("title").toString();
    entry.username = object.value("username").toString();
    entry.password = object.value("password").toString();
    entry.comment = object.value("comment").toString();
    entry.url = object.value("url").toString();
    return entry;
}
} // namespace

FakePasswords::FakePasswords()
{
    // This safe has no owner, so privateSafeOf gives it to every account that has no private safe
    // of its own.
    m_safes.append(FakePasswordSafe{QStringLiteral("PRIVATE"), defaultPrivateSafeId, {}, {}, QString()});
}

QString FakePasswords::syncApiRoot()
{
    return LocalService::syncApiPath(QStringLiteral("/passwords"));
}

QString FakePasswords::gatewayRoot()
{
    return QStringLiteral("/api/gateway/desktop/passwordsafe/v%1").arg(LocalService::apiVersion);
}

// Switches to the safes held by the store, which must not be null. The safes in memory are
// dropped, not written, so pointers and references taken from them earlier must not be used
// afterwards.
void FakePasswords::persistTo(ServiceStore *store)
{
    m_safes = store->passwordSafes();
    // The larger count wins, so ids given out before the store was attached are not given again.
    m_nextId = qMax(m_nextId, store->counter(nextIdCounter).value_or(0));
    // An id is never handed out twice, whatever the counter says.
    for (const FakePasswordSafe &safe : std::as_const(m_safes)) {
        // Passwords and categories share the counter, so both kinds of id push it on: with a
        // counter of 5 and a stored id of 9 it becomes 10. The sum is made in 64 bits because the
        // id may already be the largest int.
        for (int id : safe.passwords.keys() + safe.categories.keys())
            m_nextId = qMax(m_nextId, qint64(id) + 1);
    }
    m_store = store;
}

// Gives the next id for a password or a category, or nothing when the 32-bit range is used up.
std::optional<int> FakePasswords::nextId()
{
    // Ids are 32-bit numbers on the wire; past the last one there is none left to give.
    if (m_nextId > std::numeric_limits<int>::max())
        return std::nullopt;
    // The counter moves on before it is saved, so the store holds the first unused id and a reload
    // cannot give this one again. After the largest int it rests one past it, which the test above
    // recognises.
    const int id = int(m_nextId++);
    if (m_store)
        m_store->saveCounter(nextIdCounter, m_nextId);
    return id;
}

// Judged by the counter alone, not by what the safes hold. With the counter at 10, the ids 1 to 9
// count as given, including those of deleted passwords, of categories, and numbers that
// addPassword skipped.
bool FakePasswords::wasHandedOut(int id) const
{
    return id > 0 && id < m_nextId;
}

// Call it after the change is made in memory, since the entry is written as passed. Without a
// store the change lives in memory only.
void FakePasswords::keep(const FakePasswordSafe &safe, const FakePasswordEntry &entry)
{
    if (m_store)
        m_store->savePassword(safe, entry);
}

void FakePasswords::keep(const FakePasswordSafe &safe, const FakePasswordCategory &category)
{
    if (m_store)
        m_store->saveCategory(safe, category);
}

FakePasswordSafe &FakePasswords::addTeamSafe(int safeId)
{
    // The empty owner opens the safe to every logged-in caller, as safeFor reads it.
    return addSafe(QStringLiteral("TEAM"), safeId, QString());
}

// Appends the safe and writes it to the store, if there is one. Use the returned reference before
// the list changes again: another append may move the safes, and persistTo replaces them.
FakePasswordSafe &FakePasswords::addSafe(const QString &type, int safeId, const QString &owner)
{
    m_safes.append(FakePasswordSafe{type, safeId, {}, {}, owner});
    if (m_store)
        m_store->savePasswordSafe(m_safes.last());
    return m_safes.last();
}

FakePasswordSafe *FakePasswords::safeFor(const QString &type, int safeId, const FakeCaller &caller)
{
    FakePasswordSafe *found = safe(type, safeId);
    // A safe without an owner is open to all callers, any other only to the account it names.
    // Handlers of the gateway must come through here, not through safe(), which does not look at
    // the owner.
    return found && (found->owner.isEmpty() || found->owner == caller.account) ? found : nullptr;
}

// The caller's own private safe wins wherever it stands in the list, so the search cannot stop at
// the first ownerless one; that one is remembered as the fallback. The result is null when there
// is neither.
FakePasswordSafe *FakePasswords::privateSafeOf(const FakeCaller &caller)
{
    FakePasswordSafe *shared = nullptr;
    for (FakePasswordSafe &candidate : m_safes) {
        if (candidate.type != QLatin1String("PRIVATE"))
            continue;
        if (!candidate.owner.isEmpty() && candidate.owner == caller.account)
            return &candidate;
        if (candidate.owner.isEmpty() && !shared)
            shared = &candidate;
    }
    return shared;
}

// The first match wins, so type and id together have to be unique for each safe to be reachable.
FakePasswordSafe *FakePasswords::safe(const QString &type, int safeId)
{
    for (FakePasswordSafe &candidate : m_safes) {
        if (candidate.type == type && candidate.safeId == safeId)
            return &candidate;
    }
    return nullptr;
}

// Returns the new id, or 0 when none is left, which the request handlers turn into noIdLeft. Names
// are not compared, so two categories may share one.
int FakePasswords::addCategory(FakePasswordSafe &safe, const QString &name)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::optional<int> id = nextId();
    if (!id)
        return 0;
    // Starts at version 1 with equal times; each rename through the gateway raises the version.
    safe.categories.insert(*id, FakePasswordCategory{*id, 1, name, now, now});
    keep(safe, safe.categories.value(*id));
    return *id;
}

// Keeps the id the entry brings when it is positive and free in this safe, otherwise draws a new
// one. With the counter at 10, id 0 becomes 10, a free 7 stays 7 and leaves the counter alone, and
// 25 stays 25 and moves the counter to 26. Returns the id in use, or 0 when none is left.
int FakePasswords::addPassword(FakePasswordSafe &safe, FakePasswordEntry entry)
{
    if (entry.id <= 0 || safe.passwords.contains(entry.id)) {
        const std::optional<int> id = nextId();
        if (!id)
            return 0;
        entry.id = *id;
    } else if (entry.id >= m_nextId) {
        // The counter passes an id that is taken, so that no later password lands on it.
        m_nextId = qint64(entry.id) + 1;
        if (m_store)
            m_store->saveCounter(nextIdCounter, m_nextId);
    }
    // Overwrites any times the entry came with; its version is kept as passed.
    entry.created = entry.modified = QDateTime::currentDateTimeUtc();
    safe.passwords.insert(entry.id, entry);
    keep(safe, entry);
    return entry.id;
}

// The gateway's other services (its feature flags) are not part of the password store.
bool FakePasswords::isGatewayPasswordPath(const QString &path)
{
    const QString rest = path.mid(gatewayRoot().size());
    return path.startsWith(gatewayRoot()) &&
           (rest == QLatin1String("/quota") || rest.startsWith(QLatin1String("/categories")) ||
            rest.startsWith(QLatin1String("/passwords")));
}

// Returns nothing for a path outside the password store, so that the request can be answered
// elsewhere. The login is checked after the path for that reason: other paths must not get the
// 401.
std::optional<FakeReply> FakePasswords::replyFor(const ReceivedRequest &request, const FakeCaller &caller)
{
    QString rest;
    bool gateway = false;
    // The added slash keeps longer names that merely begin with the same text from matching.
    if (request.path == syncApiRoot() || request.path.startsWith(syncApiRoot() + QLatin1Char('/'))) {
        rest = request.path.mid(syncApiRoot().size());
    } else if (isGatewayPasswordPath(request.path)) {
        rest = request.path.mid(gatewayRoot().size());
        gateway = true;
    } else {
        return std::nullopt;
    }
    // The handlers that encrypt their answer do not test whether that worked; they rely on the key
    // length being checked here.
    if (!caller.loggedIn || caller.key.size() != FakeTransportCipher::keyLength)
        return FakeReply::errorEnvelope(QStringLiteral("NotLoggedIn"), 10401, 401);
    return gateway ? gatewayReply(request, rest, caller) : syncApiReply(request, rest, caller);
}

// ---- sync API ----

std::optional<FakeReply> FakePasswords::syncApiReply(const ReceivedRequest &request, const QString &rest,
                                                     const FakeCaller &caller)
{
    // Empty segments are dropped, so "/12/" and "/12" name the same password. The gateway splits
    // differently.
    const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A body that is not a JSON object becomes an empty one: harmless for GET and DELETE, and
    // refused by syncStore for its missing members.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QByteArray &method = request.method;
    const QByteArray &key = caller.key;
    // No sync path names a safe, so team safes cannot be reached through this API.
    FakePasswordSafe *safe = privateSafeOf(caller);
    if (!safe)
        return notFound();
    if (parts.isEmpty()) {
        if (method == "GET")
            return syncList(*safe);
        if (method == "POST")
            return syncStore(*safe, body, key, std::nullopt, false);
    } else if (parts.size() == 1 && parts.first() == QLatin1String("withNewCategory") && method == "POST") {
        // No existing id means a new password; the last argument allows the body's categoryName to
        // create its category.
        return syncStore(*safe, body, key, std::nullopt, true);
    } else if (parts.size() == 1 && number(parts.first())) {
        const int id = *number(parts.first());
        if (method == "GET")
            return syncOne(*safe, id, key);
        if (method == "PUT")
            return syncStore(*safe, body, key, id, false);
        if (method == "DELETE") {
            // The removal tells whether the password was there, so the store is touched only for
            // one that existed.
            if (!safe->passwords.remove(id))
                return notFound();
            if (m_store)
                m_store->deletePassword(*safe, id);
            return FakeReply::success();
        }
    } else if (parts.size() == 2 && number(parts.at(1)) && method == "PUT" &&
               (parts.first() == QLatin1String("withNewCategory") || parts.first() == QLatin1String("newCategory"))) {
        return syncStore(*safe, body, key, *number(parts.at(1)), true);
    }
    // A known path with a method it does not take ends here as well.
    return notFound();
}

// The form without the password, which only syncOne hands out. Ids are sent as text, and just the
// first category is shown; an entry without one gets folderId "0".
QJsonObject FakePasswords::syncEntry(const FakePasswordEntry &entry) const
{
    const int folder = entry.categoryIds.isEmpty() ? 0 : entry.categoryIds.first();
    return QJsonObject{{"id", QString::number(entry.id)}, {"title", entry.title},
                       {"username", entry.username},      {"url", entry.url},
                       {"comment", entry.comment},        {"folderId", QString::number(folder)}};
}

FakeReply FakePasswords::syncList(const FakePasswordSafe &safe) const
{
    QJsonArray folders;
    for (const FakePasswordCategory &category : safe.categories)
        folders.append(QJsonObject{{"id", category.id}, {"name", category.name}, {"path", "/" + category.name}});
    QJsonArray passwords;
    for (const FakePasswordEntry &entry : safe.passwords)
        passwords.append(syncEntry(entry));
    return FakeReply::success(
        QJsonObject{{"passwordsMax", m_passwordsMax}, {"categories", folders}, {"passwords", passwords}});
}

FakeReply FakePasswords::syncOne(const FakePasswordSafe &safe, int id, const QByteArray &key) const
{
    const auto found = safe.passwords.constFind(id);
    if (found == safe.passwords.cend())
        return notFound();
    // A new IV for each answer, sent along in hex because the client needs it to decrypt the
    // password.
    const QByteArray iv = freshIv();
    bool ok = false;
    const QByteArray cipherText = crypt(true, found->password.toUtf8(), key, iv, ok);
    return FakeReply::success(QJsonObject{{"id", QString::number(id)},
                                          {"password", QString::fromLatin1(cipherText.toHex())},
                                          {"transportIv", QString::fromLatin1(iv.toHex())}});
}

// Saves a new password, or edits the one named by existingId. The body's types, the IV and the
// decryption are checked before anything in the safe changes.
FakeReply FakePasswords::syncStore(FakePasswordSafe &safe, const QJsonObject &body, const QByteArray &key,
                                   std::optional<int> existingId, bool mayCreateCategory)
{
    for (const char *text : {"title", "username", "password", "transportIv", "url", "comment"}) {
        if (!body.value(QLatin1String(text)).isString())
            return refused(QStringLiteral("ValidationException"));
    }
    // Ids must arrive as JSON numbers, although syncEntry sends them out as text.
    if (!body.value("id").isDouble() || !body.value("folderId").isDouble())
        return refused(QStringLiteral("ValidationException"));
    const auto iv = hexIv(body.value("transportIv").toString());
    const QByteArray cipherText = QByteArray::fromHex(body.value("password").toString().toLatin1());
    bool decrypted = false;
    // With a malformed IV the cipher is not run and the flag stays false, so a bad IV and a failed
    // decryption get the same refusal.
    const QByteArray clear = iv ? crypt(false, cipherText, key, *iv, decrypted) : QByteArray();
    if (!decrypted)
        return refused(QStringLiteral("ValidationException"));

    // 0 means that no id is named; a fraction such as 12.5 also reads as 0. For an edit the id
    // from the path decides.
    const int namedId = body.value("id").toInt();
    // A new password may name the id of one that the service gave before (a move deletes a password and
    // saves it again under its id); an id it never gave names no password.
    if (!existingId && namedId != 0 && !wasHandedOut(namedId))
        return notFound();
    int folder = body.value("folderId").toInt();
    if (mayCreateCategory && body.value("categoryName").isString()) {
        // The new category takes the place of the folderId sent. When categoryName is absent, the
        // folderId applies even on the paths that may create one.
        folder = addCategory(safe, body.value("categoryName").toString());
        if (folder == 0)
            return noIdLeft();
    } else if (folder != 0 && !safe.categories.contains(folder)) {
        return notFound();
    }

    FakePasswordEntry entry;
    if (existingId) {
        const auto found = safe.passwords.find(*existingId);
        if (found == safe.passwords.end())
            return notFound();
        // Edits a copy, so the stored entry stays as it was until the insert below replaces it.
        entry = *found;
        ++entry.version;
        entry.modified = QDateTime::currentDateTimeUtc();
    } else {
        // A save that names an id, as the second step of a move does, keeps it when it is free.
        entry.id = namedId;
    }
    entry.title = body.value("title").toString();
    entry.username = body.value("username").toString();
    entry.password = QString::fromUtf8(clear);
    entry.url = body.value("url").toString();
    entry.comment = body.value("comment").toString();
    // The sync API knows one folder per password, so an edit normally reduces the categories to
    // it: an entry in 3 and 5 saved with folderId 5 ends up in 5 alone. With m_editKeepsCategory
    // set, an edit leaves them as they were.
    if (!existingId || !m_editKeepsCategory)
        entry.categoryIds = folder ? QList<int>{folder} : QList<int>{};
    if (existingId) {
        safe.passwords.insert(entry.id, entry);
        keep(safe, entry);
    } else {
        // The id may differ from the named one if that is taken, so the answer must be built from
        // the returned id.
        entry.id = addPassword(safe, entry);
        if (entry.id == 0)
            return noIdLeft();
    }
    return FakeReply::success(syncEntry(safe.passwords.value(entry.id)));
}

// ---- password gateway ----

std::optional<FakeReply> FakePasswords::gatewayReply(const ReceivedRequest &request, const QString &rest,
                                                     const FakeCaller &caller)
{
    // Empty segments count: "/passwords//12/345" names a safe without type.
    QStringList parts = rest.split(QLatin1Char('/'));
    // The rest starts with a slash, so the first part is empty: "/passwords/TEAM/7" leaves
    // "passwords", "TEAM" and "7".
    parts.removeFirst();
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (parts == QStringList{QStringLiteral("quota")} && request.method == "GET") {
        // Only the caller's private safe counts towards the quota; team safes do not.
        const FakePasswordSafe *own = privateSafeOf(caller);
        return FakeReply::success(
            QJsonObject{{"passwordsUsed", own ? int(own->passwords.size()) : 0}, {"passwordQuota", m_passwordQuota}});
    }
    if (parts.value(0) == QLatin1String("categories"))
        return categoriesReply(request.method, parts.mid(1), body, caller);
    if (parts.value(0) == QLatin1String("passwords"))
        return passwordsReply(request, parts.mid(1), body, caller);
    // Reached by a quota request other than GET and by a path such as "/categoriesX", which passes
    // the prefix test of isGatewayPasswordPath.
    return std::nullopt;
}

QJsonObject FakePasswords::gatewayCategory(const FakePasswordSafe &safe, const FakePasswordCategory &category) const
{
    return QJsonObject{{"id", category.id},
                       {"safeId", QJsonObject{{"type", safe.type}, {"id", safe.safeId}}},
                       {"version", category.version},
                       {"categoryName", category.name},
                       {"createdTimestamp", timestamp(category.created)},
                       {"modifiedTimestamp", timestamp(category.modified)}};
}

// The parts are what follows "categories" in the path: none for a creation, whose safe is named in
// the body; type and safe id for the list; and a category id as third part for a single one.
FakeReply FakePasswords::categoriesReply(const QByteArray &method, const QStringList &parts, const QJsonObject &body,
                                         const FakeCaller &caller)
{
    if (parts.isEmpty() && method == "POST") {
        const QJsonObject safeId = body.value("safeId").toObject();
        // A missing or non-numeric safe id becomes -1, so it is not mistaken for a safe with the
        // id 0.
        FakePasswordSafe *target = safeFor(safeId.value("type").toString(), safeId.value("id").toInt(-1), caller);
        if (!target || !body.value("categoryName").isString())
            return notFound();
        const int id = addCategory(*target, body.value("categoryName").toString());
        if (id == 0)
            return noIdLeft();
        return FakeReply::success(gatewayCategory(*target, target->categories.value(id)));
    }
    FakePasswordSafe *target =
        parts.size() >= 2 && number(parts.at(1)) ? safeFor(parts.at(0), *number(parts.at(1)), caller) : nullptr;
    if (!target)
        return notFound();
    if (parts.size() == 2 && method == "GET") {
        QJsonArray categories;
        for (const FakePasswordCategory &category : target->categories)
            categories.append(gatewayCategory(*target, category));
        return FakeReply::success(QJsonObject{{"categories", categories}});
    }
    const auto id = parts.size() == 3 ? number(parts.at(2)) : std::nullopt;
    if (!id || !target->categories.contains(*id))
        return notFound();
    // The lookup with brackets would insert a missing category, hence the test before it. The
    // reference lets a rename work on the stored category directly.
    FakePasswordCategory &category = target->categories[*id];
    if (method == "GET")
        return FakeReply::success(gatewayCategory(*target, category));
    if (method == "PUT" && body.value("categoryName").isString()) {
        category.name = body.value("categoryName").toString();
        ++category.version;
        category.modified = QDateTime::currentDateTimeUtc();
        keep(*target, category);
        return FakeReply::success(gatewayCategory(*target, category));
    }
    if (method == "DELETE") {
        // The category reference is invalid from here on; only the id and the safe may still be
        // used.
        target->categories.remove(*id);
        if (m_store)
            m_store->deleteCategory(*target, *id);
        return FakeReply::success();
    }
    return notFound();
}

// Encrypts the five content strings as one compact JSON object, the form that readContent takes
// apart. The IV comes from the caller because it has to travel in the answer's header, not in this
// object.
QJsonObject FakePasswords::gatewayPassword(const FakePasswordSafe &safe, const FakePasswordEntry &entry,
                                           const QByteArray &key, const QByteArray &iv) const
{
    const QJsonObject content{{"title", entry.title},
                              {"username", entry.username},
                              {"password", entry.password},
                              {"comment", entry.comment},
                              {"url", entry.url}};
    bool ok = false;
    const QByteArray cipherText = crypt(true, QJsonDocument(content).toJson(QJsonDocument::Compact), key, iv, ok);
    QJsonArray categoryIds;
    for (int id : entry.categoryIds)
        categoryIds.append(id);
    return QJsonObject{{"id", entry.id},
                       {"safeId", QJsonObject{{"type", safe.type}, {"id", safe.safeId}}},
                       {"version", entry.version},
                       {"createdTimestamp", timestamp(entry.created)},
                       {"modifiedTimestamp", timestamp(entry.modified)},
                       {"content", QString::fromLatin1(cipherText.toBase64())},
                       {"categoryIds", categoryIds}};
}

// The IV must be the one the data was encrypted with; the client has no other way to learn it.
FakeReply FakePasswords::gatewayAnswer(const QJsonObject &data, const QByteArray &iv) const
{
    FakeReply reply = FakeReply::success(data);
    reply.withHeader(ivHeader, iv.toBase64());
    return reply;
}

FakeReply FakePasswords::passwordsReply(const ReceivedRequest &request, const QStringList &parts,
                                        const QJsonObject &body, const FakeCaller &caller)
{
    const QByteArray &method = request.method;
    const QByteArray &key = caller.key;
    // Only a creation and an edit bring encrypted content. It is decrypted before the safe is
    // looked up, so bad content is refused even when the safe does not exist.
    const bool carriesContent = (method == "POST" && parts.isEmpty()) || (method == "PUT" && parts.size() == 3);
    FakePasswordEntry received;
    if (carriesContent) {
        const auto iv = requestIv(request);
        if (!iv)
            return refused(QStringLiteral("Missing or malformed X-Transport-IV"));
        bool ok = false;
        const QByteArray plain =
            crypt(false, QByteArray::fromBase64(body.value("content").toString().toLatin1()), key, *iv, ok);
        const auto content = ok ? readContent(plain) : std::nullopt;
        if (!content)
            return refused(QStringLiteral("Content does not decrypt to a password"));
        received = *content;
        // Categories travel outside the encrypted content; without the array the password gets
        // none.
        for (const QJsonValue &id : body.value("categoryIds").toArray())
            received.categoryIds.append(id.toInt());
    }

    FakePasswordSafe *target = nullptr;
    if (method == "POST" && parts.isEmpty()) {
        const QJsonObject safeId = body.value("safeId").toObject();
        target = safeFor(safeId.value("type").toString(), safeId.value("id").toInt(-1), caller);
        if (!target)
            return notFound();
        const int id = addPassword(*target, received);
        if (id == 0)
            return noIdLeft();
        const QByteArray iv = freshIv();
        return gatewayAnswer(gatewayPassword(*target, target->passwords.value(id), key, iv), iv);
    }
    target = parts.size() >= 2 && number(parts.at(1)) ? safeFor(parts.at(0), *number(parts.at(1)), caller) : nullptr;
    if (!target)
        return notFound();
    if (parts.size() == 2 && method == "GET") {
        // One IV for every entry of the answer.
        const QByteArray iv = freshIv();
        QJsonArray passwords;
        for (const FakePasswordEntry &entry : target->passwords)
            passwords.append(gatewayPassword(*target, entry, key, iv));
        return gatewayAnswer(QJsonObject{{"passwords", passwords}}, iv);
    }
    const auto id = parts.size() == 3 ? number(parts.at(2)) : std::nullopt;
    if (!id || !target->passwords.contains(*id))
        return notFound();
    // A reference into the safe, so the assignment in the PUT branch replaces the stored entry
    // itself.
    FakePasswordEntry &stored = target->passwords[*id];
    if (method == "GET") {
        const QByteArray iv = freshIv();
        return gatewayAnswer(gatewayPassword(*target, stored, key, iv), iv);
    }
    if (method == "PUT") {
        // An edit must name the version it is based on. If two clients both read version 3, the
        // first save makes it 4 and the second, still sending 3, is refused instead of overwriting
        // the first. A missing member reads as -1 and does not match.
        if (body.value("version").toInt(-1) != stored.version || body.value("id").toInt(-1) != stored.id)
            return refused(QStringLiteral("ValidationException"));
        // The received entry holds only content and categories, so the id, version and creation
        // time have to be taken from the stored one before it is overwritten.
        received.id = stored.id;
        if (m_editKeepsCategory)
            received.categoryIds = stored.categoryIds;
        received.version = stored.version + 1;
        received.created = stored.created;
        received.modified = QDateTime::currentDateTimeUtc();
        stored = received;
        keep(*target, stored);
        const QByteArray iv = freshIv();
        return gatewayAnswer(gatewayPassword(*target, stored, key, iv), iv);
    }
    if (method == "DELETE") {
        // The stored reference ends with this removal, so the store is told by id.
        target->passwords.remove(*id);
        if (m_store)
            m_store->deletePassword(*target, *id);
        return FakeReply::success();
    }
    return notFound();
}
