/*
 * Answers requests on file safes from tables in memory, which are also saved in m_store when it is
 * set. replyFor routes a request to a handler, which finds its object as the caller may see it,
 * checks the access letter and changes the tables through putObject, dropObject or relocate; touch
 * then raises the safe's last_mod. Those helpers keep the objects, the path index and the used
 * bytes in step. An upload goes through startUpload, writes to the sink, and finishUpload, in that
 * order.
 */
#include "FakeFileSafes.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

#include <memory>

#include "FakeEncryptingReader.h"
#include "FakeSha256.h"
#include "FakeTransportCipher.h"
#include "FakeUploadSink.h"
#include "LocalService.h"
#include "ServiceStore.h"

namespace {

const QString filesPath = LocalService::syncApiPath(QStringLiteral("/files"));
const QString lastObjectIdCounter = QStringLiteral("last_object_id");
const QString lastEventCounter = QStringLiteral("last_event");
const QString lastShareLinkCounter = QStringLiteral("last_share_link");

QString decodedHeader(const ReceivedRequest &request, const QByteArray &name)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(request.header(name)));
}

// The longest name a file or folder may have, in bytes of UTF-8, as file systems take it.
constexpr qsizetype maxNameBytes = 255;

// The name a header carries, percent-decoded; nothing when it is no name a file or folder may have:
// empty, "." or "..", with "/" or a NUL byte in it, no valid UTF-8, or longer than a file system takes.
std::optional<QString> nameFromHeader(const ReceivedRequest &request, const QByteArray &header)
{
    const QByteArray bytes = QByteArray::fromPercentEncoding(request.header(header));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError() means something only after
    // this line. The stateless flag makes a sequence cut off at the end an error too.
    const QString name = decoder.decode(bytes);
    // The tests look at the decoded bytes, so a "/" sent as %2F or a NUL sent as %00 is caught.
    // The length counts bytes, not characters: a two-byte letter repeated 128 times is 256 bytes
    // and refused.
    if (decoder.hasError() || bytes.isEmpty() || bytes.size() > maxNameBytes || bytes.contains('\0') ||
        bytes.contains('/') || bytes == "." || bytes == "..")
        return std::nullopt;
    return name;
}

// The least plain size an upload of that many cipher bytes brings: the padding adds 1 to 16 bytes.
qint64 leastPlainSize(qint64 cipherSize)
{
    // 416 cipher bytes hold at least 400 plain bytes; 10 bytes give 0 and not a negative size.
    constexpr qint64 largestPadding = 16;
    return qMax<qint64>(0, cipherSize - largestPadding);
}

// True when path lies strictly below folder ("/" holds everything).
bool isBelow(const QString &path, const QString &folder)
{
    if (folder == QLatin1String("/"))
        return path != folder;
    // The added slash keeps "/Docs2/a" from counting as below "/Docs", and the folder itself fails
    // the test too.
    return path.startsWith(folder + QLatin1Char('/'));
}

// A folder path as the service keeps it: with its leading "/", without a trailing one.
QString absoluteFolderPath(QString path)
{
    // "Docs//" becomes "/Docs" and an empty text becomes "/"; the size test below spares that last
    // slash.
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Counts the segments under the folder: "/Docs/x/a.txt" leaves "/x/a.txt" below "/Docs" and gives
// 2, a direct child gives 1. The path has to lie below the folder, since the folder's length is
// cut off without a test.
int depthBelow(const QString &path, const QString &folder)
{
    const QString rest = folder == QLatin1String("/") ? path : path.mid(folder.size());
    return int(rest.split(QLatin1Char('/'), Qt::SkipEmptyParts).size());
}

} // namespace

FakeFileSafes::FakeFileSafes() = default;

bool FakeFileSafes::fail(const QString &message)
{
    m_errorString = message;
    return false;
}

// The content folder is set first because load turns the stored names into paths inside it. Part
// files lying there are deleted as well, so no upload may be under way.
bool FakeFileSafes::persistTo(ServiceStore *store, const QString &contentFolder)
{
    if (!m_contents.useFolder(contentFolder, store))
        return fail(QStringLiteral("cannot use the content folder %1").arg(contentFolder));
    return load(store, true);
}

// Sets the tables back to what the store holds. Part files stay, since an upload still coming in
// writes to one.
bool FakeFileSafes::readBack(ServiceStore *store)
{
    return load(store, false);
}

// Rebuilds the tables from the store and then deletes contents that no object names. A load that
// fails returns with m_store still null and the tables partly filled; changes made after that are
// not saved.
bool FakeFileSafes::load(ServiceStore *store, bool partsToo)
{
    // Nothing that is read is written back.
    m_store = nullptr;
    m_safes.clear();
    m_owners.clear();
    m_objects.clear();
    m_idByPath.clear();
    m_usedBySafe.clear();
    m_lastId = store->counter(lastObjectIdCounter).value_or(0);
    m_lastEvent = store->counter(lastEventCounter).value_or(0);
    m_deepLinks = store->shareLinks();
    m_lastLink = store->counter(lastShareLinkCounter).value_or(0);
    // The highest number in use wins over a smaller counter: counter 3 and a link numbered 5 make
    // the next link 6.
    for (const FakeDeepLink &link : std::as_const(m_deepLinks))
        m_lastLink = qMax(m_lastLink, link.number);
    for (const ServiceStore::StoredSafe &safe : store->safes()) {
        m_safes.insert(safe.safeId, safe.record);
        if (!safe.owner.isEmpty())
            m_owners.insert(safe.safeId, safe.owner);
        // An id never goes back, whatever the counters say.
        m_lastEvent = qMax(m_lastEvent, safe.record.value(QStringLiteral("last_mod")).toString().toLongLong());
    }
    // Gathers the content names in use, which removeUnnamed spares at the end.
    QSet<QString> named;
    for (FakeObject object : store->objects()) {
        if (object.type == QLatin1String("f")) {
            const QString name = object.contentPath;
            // The store holds the bare file name and the tables hold the full path, so the content
            // folder is not tied to one place.
            object.contentPath = m_contents.pathOf(name);
            const QFileInfo content(object.contentPath);
            // One file that is missing or has another size than its record stops the whole load.
            // The checksum is not compared here.
            if (name.isEmpty() || !content.isFile() || content.size() != object.size)
                return fail(QStringLiteral("the stored content of %1 (safe %2, object %3) is missing or damaged: %4")
                                .arg(object.path, object.safeId, object.id, object.contentPath));
            named.insert(name);
        }
        // Ids of older stores carry the prefix "obj-".
        const QString number = object.id.startsWith(QLatin1String("obj-")) ? object.id.mid(4) : object.id;
        // "obj-17" counts as 17, so the next id is at least 18. A text that is no number gives 0
        // and changes nothing.
        m_lastId = qMax(m_lastId, number.toLongLong());
        putObject(object);
    }
    // Has to come before removeUnnamed: after a read that broke off, named is incomplete and
    // contents still in use would be deleted.
    if (store->readFailed())
        return fail(store->errorString());
    m_contents.removeUnnamed(named, partsToo);
    m_store = store;
    return true;
}

// The raised counter is saved with each id, so the id of an object deleted later does not come
// back when the store is loaded again.
QString FakeFileSafes::nextId()
{
    // Decimal numbers, as the service's ids are: share-link requests carry them as numbers.
    const QString id = QString::number(++m_lastId);
    keepCounters();
    return id;
}

void FakeFileSafes::keepCounters()
{
    if (m_store) {
        m_store->saveCounter(lastObjectIdCounter, m_lastId);
        m_store->saveCounter(lastEventCounter, m_lastEvent);
    }
}

// A safe without an owner is saved with an empty one, and load then makes no entry in m_owners,
// which leaves the safe visible to every logged-in caller.
void FakeFileSafes::keepSafe(const QString &safeId)
{
    if (m_store)
        m_store->saveSafe(safeId, m_owners.value(safeId), m_safes.value(safeId));
}

QString FakeFileSafes::now()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("+0000");
}

// The root is already "/", so the general form would give "//a.txt", which a lookup of "/a.txt"
// does not find.
QString FakeFileSafes::childPath(const QString &parent, const QString &name)
{
    return parent == QLatin1String("/") ? QLatin1Char('/') + name : parent + QLatin1Char('/') + name;
}

QString FakeFileSafes::addSafe(const QString &type, const QString &name, const QJsonObject &extra, const QString &owner)
{
    // One above the highest id, so that an id of a dropped safe is never handed out again.
    qint64 highest = 999;
    for (auto it = m_safes.cbegin(); it != m_safes.cend(); ++it)
        highest = qMax(highest, it.key().toLongLong());
    for (const QString &dropped : std::as_const(m_droppedSafes))
        highest = qMax(highest, dropped.toLongLong());
    // The search starts at 999, so the first safe gets 1000. With 1000 in use and 1001 dropped,
    // the next is 1002.
    const QString safeId = QString::number(highest + 1);
    // The defaults grant all four access letters and a quota of 10 * 1024 * 1024 * 1024 bytes. The
    // root folder takes an id from the object counter but gets no entry in m_objects, so code that
    // looks up folders has to treat it apart.
    QJsonObject record{
        {"safe_id", safeId},
        {"safe_type", type},
        {"safe_name", name},
        {"display_safe_name", name},
        {"access", "rcud"},
        {"storage_quota", 10737418240.0},
        {"storage_used", 0},
        {"expiry_date", QDateTime::currentDateTime().addYears(1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {"has_trash", type == QLatin1String("TEAMSAFE")},
        {"root_folder_id", nextId()},
        {"role_type", type == QLatin1String("TEAMSAFE") ? 1 : -1},
        {"last_mod", QString::number(++m_lastEvent)},
    };
    // Members of extra replace defaults of the same name, which lets a caller choose another quota
    // or other access letters.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it.value().isUndefined())
            record.remove(it.key());
        else
            record.insert(it.key(), it.value());
    }
    m_safes.insert(safeId, record);
    if (!owner.isEmpty())
        m_owners.insert(safeId, owner);
    keepSafe(safeId);
    // nextId saved the counters before last_mod raised m_lastEvent in the record above, so they
    // have to be saved once more.
    keepCounters();
    return safeId;
}

QStringList FakeFileSafes::safesOf(const QString &account) const
{
    QStringList ids;
    for (auto it = m_safes.cbegin(); it != m_safes.cend(); ++it) {
        if (shows(it.key(), FakeCaller{true, account, QByteArray()}))
            ids.append(it.key());
    }
    return ids;
}

// Decides what a caller sees: the safes that name the caller's account as owner and those without
// an owner. Accounts are compared exactly, so the spelling has to be the one given to addSafe.
bool FakeFileSafes::shows(const QString &safeId, const FakeCaller &caller) const
{
    const auto owner = m_owners.constFind(safeId);
    return caller.loggedIn && m_safes.contains(safeId) && (owner == m_owners.cend() || *owner == caller.account);
}

// An object in a safe hidden from the caller looks like one that does not exist, so the handlers
// answer NotFound to both and do not reveal it.
std::optional<FakeObject> FakeFileSafes::objectFor(const QString &id, const FakeCaller &caller) const
{
    auto found = object(id);
    if (found && !shows(found->safeId, caller))
        found.reset();
    return found;
}

QString FakeFileSafes::rootFolderId(const QString &safeId) const
{
    return m_safes.value(safeId).value(QStringLiteral("root_folder_id")).toString();
}

// The used bytes are filled into a copy, because the record in m_safes is not updated when files
// change. An unknown safe gives an empty object.
QJsonObject FakeFileSafes::safeRecord(const QString &safeId) const
{
    QJsonObject record = m_safes.value(safeId);
    if (!record.isEmpty())
        record.insert(QStringLiteral("storage_used"), double(storageUsed(safeId)));
    return record;
}

QString FakeFileSafes::lastMod(const QString &safeId) const
{
    return m_safes.value(safeId).value(QStringLiteral("last_mod")).toString();
}

void FakeFileSafes::setAccess(const QString &safeId, const QString &letters)
{
    m_safes[safeId].insert(QStringLiteral("access"), letters);
    keepSafe(safeId);
}

// Merges the members into the record and saves it without raising last_mod. The safe has to exist,
// since operator[] makes a record for an unknown id.
void FakeFileSafes::updateSafe(const QString &safeId, const QJsonObject &members)
{
    QJsonObject &record = m_safes[safeId];
    for (auto it = members.begin(); it != members.end(); ++it)
        record.insert(it.key(), it.value());
    keepSafe(safeId);
}

void FakeFileSafes::setStorageQuota(const QString &safeId, qint64 bytes)
{
    m_safes[safeId].insert(QStringLiteral("storage_quota"), double(bytes));
    keepSafe(safeId);
}

qint64 FakeFileSafes::storageUsed(const QString &safeId) const
{
    return m_usedBySafe.value(safeId);
}

// Ids made by addSafe are plain digits, so the first line break ends the id, and two different
// pairs of safe and path cannot share a key even when a path holds a line break.
QString FakeFileSafes::pathKey(const QString &safeId, const QString &path)
{
    return safeId + QLatin1Char('\n') + path;
}

// Inserts an object or replaces the one with the same id. The old entry is taken out with its own
// path and size: a 12-byte file replaced by one of 20 bytes changes the used bytes by -12, then by
// +20. Its content is let go only if the path differs, so saving an object with an unchanged
// content keeps the file.
void FakeFileSafes::putObject(const FakeObject &object)
{
    const auto old = m_objects.constFind(object.id);
    if (old != m_objects.cend()) {
        if (!old->contentPath.isEmpty() && old->contentPath != object.contentPath)
            m_contents.discard(old->contentPath);
        forget(*old);
    }
    m_objects.insert(object.id, object);
    m_idByPath.insert(pathKey(object.safeId, object.path), object.id);
    if (object.type == QLatin1String("f"))
        m_usedBySafe[object.safeId] += object.size;
    if (m_store)
        m_store->saveObject(object,
                            object.contentPath.isEmpty() ? QString() : ContentFiles::nameOf(object.contentPath));
}

// Does nothing for an unknown id. Content, index and used bytes are settled before the erase,
// because found is not valid after it.
void FakeFileSafes::dropObject(const QString &id)
{
    const auto found = m_objects.find(id);
    if (found == m_objects.end())
        return;
    if (!found->contentPath.isEmpty())
        m_contents.discard(found->contentPath);
    forget(*found);
    m_objects.erase(found);
    if (m_store)
        m_store->deleteObject(id);
}

// Undoes what putObject added to the index and the used bytes, and leaves m_objects and the
// content alone. The object passed has to carry the path and size it was entered with.
void FakeFileSafes::forget(const FakeObject &object)
{
    m_idByPath.remove(pathKey(object.safeId, object.path));
    if (object.type == QLatin1String("f"))
        m_usedBySafe[object.safeId] -= object.size;
}

// The handlers ask for "r" to list, download or share, "c" to create, "u" for a new version, "d"
// to delete, and both "d" and "c" to move. An unknown safe has no letters, so the answer is false.
bool FakeFileSafes::hasAccess(const QString &safeId, QChar letter) const
{
    return m_safes.value(safeId).value(QStringLiteral("access")).toString().contains(letter);
}

// The size may be negative, when a new version is smaller than the one it replaces. The quota
// itself may be reached: with 900 bytes used and a quota of 1000, 100 more fit and 101 do not.
bool FakeFileSafes::fitsQuota(const QString &safeId, qint64 size) const
{
    const qint64 quota = qint64(m_safes.value(safeId).value(QStringLiteral("storage_quota")).toDouble());
    return storageUsed(safeId) + size <= quota;
}

void FakeFileSafes::touch(const QString &safeId)
{
    // A counter, not a time: two changes within one second still give two ids.
    if (!m_safes.contains(safeId))
        return;
    // One counter serves all safes, so a later change gets a higher last_mod in whichever safe it
    // happens. The test above keeps operator[] from making a record for an unknown safe.
    m_safes[safeId].insert(QStringLiteral("last_mod"), QString::number(++m_lastEvent));
    keepSafe(safeId);
    keepCounters();
}

// Tests neither that the parent exists nor that the path is free; createFolder does both before it
// calls this.
QString FakeFileSafes::addFolder(const QString &safeId, const QString &path)
{
    FakeObject folder;
    folder.id = nextId();
    folder.safeId = safeId;
    folder.path = path;
    folder.type = QStringLiteral("d");
    folder.mtime = now();
    putObject(folder);
    touch(safeId);
    return folder.id;
}

QString FakeFileSafes::addFile(const QString &safeId, const QString &path, const QByteArray &content)
{
    FakeObject file;
    file.id = nextId();
    file.safeId = safeId;
    file.path = path;
    file.type = QStringLiteral("f");
    return storeFile(file, content);
}

// The object keeps its id, safe and path. storeFile writes the new content to another file, and
// putObject then lets the old one go. An unknown id or a folder ends the program.
void FakeFileSafes::replaceContent(const QString &id, const QByteArray &content)
{
    const auto found = object(id);
    if (!found || found->type != QLatin1String("f"))
        qFatal("FakeFileSafes::replaceContent: no such file");
    storeFile(*found, content);
}

// The content is written before putObject records it, so the tables do not name a file that could
// not be stored. A failed write ends the program; uploads take another road and answer with an
// error.
QString FakeFileSafes::storeFile(FakeObject file, const QByteArray &content)
{
    file.mtime = now();
    file.size = content.size();
    file.checksum = FakeSha256::checksumText(FakeSha256::hash(content));
    // A new content under a new name: the old one stays until the change is kept.
    file.contentPath = m_contents.newContentPath();
    if (!m_contents.write(file.contentPath, content))
        qFatal("FakeFileSafes::storeFile: cannot store content");
    putObject(file);
    touch(file.safeId);
    return file.id;
}

// Makes none of the tests moveRename makes, so the new path has to be free and may not lie below
// the object itself.
void FakeFileSafes::moveObject(const QString &id, const QString &newPath)
{
    const auto found = object(id);
    if (!found)
        qFatal("FakeFileSafes::moveObject: no such object");
    relocate(*found, newPath);
}

// The ids are gathered first because dropObject erases from m_objects, which the loop is still
// walking through. Using dropObject also lets the contents go. The safe's id stays in
// m_droppedSafes, where addSafe counts past it and objectList recognises it.
void FakeFileSafes::removeSafe(const QString &safeId)
{
    if (!m_safes.contains(safeId))
        qFatal("FakeFileSafes::removeSafe: no such safe");
    QStringList dropped;
    for (const FakeObject &candidate : std::as_const(m_objects)) {
        if (candidate.safeId == safeId)
            dropped.append(candidate.id);
    }
    for (const QString &id : std::as_const(dropped))
        dropObject(id);
    m_safes.remove(safeId);
    m_owners.remove(safeId);
    m_droppedSafes.insert(safeId);
    if (m_store)
        m_store->deleteSafe(safeId);
}

void FakeFileSafes::removeObject(const QString &id)
{
    const auto found = object(id);
    if (!found)
        qFatal("FakeFileSafes::removeObject: no such object");
    eraseTree(*found);
}

// Takes the entry out by hand, since dropObject would discard the content that the object goes on
// using under its new id. A change of id also raises last_mod.
void FakeFileSafes::changeId(const QString &id, const QString &newId)
{
    FakeObject renamed = m_objects.value(id);
    forget(renamed);
    m_objects.remove(id);
    if (m_store)
        m_store->deleteObject(id);
    renamed.id = newId;
    putObject(renamed);
    touch(renamed.safeId);
}

std::optional<FakeObject> FakeFileSafes::object(const QString &id) const
{
    const auto it = m_objects.constFind(id);
    if (it == m_objects.cend())
        return std::nullopt;
    return *it;
}

// Needs the path exactly as stored, with its leading slash. The root "/" is not found here because
// it is no object.
std::optional<FakeObject> FakeFileSafes::objectAt(const QString &safeId, const QString &path) const
{
    const auto id = m_idByPath.constFind(pathKey(safeId, path));
    if (id == m_idByPath.cend())
        return std::nullopt;
    return object(*id);
}

QList<FakeObject> FakeFileSafes::objects(const QString &safeId) const
{
    QList<FakeObject> found;
    for (const FakeObject &candidate : m_objects) {
        if (candidate.safeId == safeId)
            found.append(candidate);
    }
    return found;
}

// An unknown id, a folder, an unreadable file and an empty file all give the same empty result.
QByteArray FakeFileSafes::content(const QString &id) const
{
    const auto found = object(id);
    if (!found || found->type != QLatin1String("f"))
        return QByteArray();
    QFile in(found->contentPath);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QJsonObject FakeFileSafes::recordOf(const FakeObject &object)
{
    return QJsonObject{{"object_id", object.id},     {"path", object.path}, {"size", double(object.size)},
                       {"mtime", object.mtime},      {"access", "rcud"},    {"type", object.type},
                       {"checksum", object.checksum}};
}

FakeReply FakeFileSafes::objectsReply(const QList<FakeObject> &objects)
{
    QJsonArray array;
    for (const FakeObject &object : objects)
        array.append(recordOf(object));
    return FakeReply::success(QJsonObject{{"filesafe_objects", array}});
}

// Here the HTTP status carries the refusal and the envelope's code is 0. serverCode does the
// reverse: HTTP 200 with the reason in the code, as in 10909 for a name already taken.
FakeReply FakeFileSafes::failure(const QString &error, int httpStatus)
{
    return FakeReply::errorEnvelope(error, 0, httpStatus);
}

FakeReply FakeFileSafes::serverCode(const QString &error, int code)
{
    return FakeReply::errorEnvelope(error, code, 200);
}

FakeReply FakeFileSafes::denied()
{
    return failure(QStringLiteral("AccessDenied"), 403);
}

// Sorts a request by method and path alone, before login, access or existence are looked at. What
// follows the files path splits with an empty first segment: "/info/1001" gives "", "info" and
// "1001". Share-link requests count as Other.
FakeRequestKind FakeFileSafes::requestKind(const ReceivedRequest &request)
{
    const QStringList segments = request.segmentsAfter(filesPath);
    if (segments.isEmpty() || !segments.at(0).isEmpty())
        return FakeRequestKind::Other;
    const QString kind = segments.value(1);
    const bool withId = segments.size() == 3 && !segments.at(2).isEmpty();
    const QByteArray &method = request.method;
    if (method == "GET" && segments.size() == 2 && kind == QLatin1String("info"))
        return FakeRequestKind::SafeList;
    if (method == "GET" && withId && kind == QLatin1String("info"))
        return FakeRequestKind::ObjectList;
    if (method == "POST" && segments.size() == 2 && kind == QLatin1String("folder"))
        return FakeRequestKind::CreateFolder;
    QString uploadId;
    if (isUpload(request, &uploadId))
        return FakeRequestKind::Upload;
    if (method == "GET" && withId && kind == QLatin1String("file"))
        return FakeRequestKind::Download;
    const bool onObject = withId && (kind == QLatin1String("file") || kind == QLatin1String("folder"));
    if (method == "PUT" && onObject)
        return FakeRequestKind::Move;
    if (method == "DELETE" && onObject)
        return FakeRequestKind::Delete;
    return FakeRequestKind::Other;
}

// Finds a folder by id for callers that need its safe and path. The safes' records are searched
// first, as root folders are no objects. For an unknown id, a file, or a safe hidden from the
// caller it returns false and leaves both outputs as they were.
bool FakeFileSafes::folderById(const QString &folderId, const FakeCaller &caller, QString *safeId, QString *path) const
{
    for (auto it = m_safes.cbegin(); it != m_safes.cend(); ++it) {
        if (rootFolderId(it.key()) == folderId && shows(it.key(), caller)) {
            *safeId = it.key();
            *path = QStringLiteral("/");
            return true;
        }
    }
    const auto folder = objectFor(folderId, caller);
    if (!folder || folder->type != QLatin1String("d"))
        return false;
    *safeId = folder->safeId;
    *path = folder->path;
    return true;
}

// Returns nothing for a path outside the files path, which leaves the request to others. Within it
// every request gets an answer, at the latest the NotFound at the end.
std::optional<FakeReply> FakeFileSafes::replyFor(const ReceivedRequest &request, const FakeCaller &caller)
{
    if (request.path != filesPath && !request.path.startsWith(filesPath + QLatin1Char('/')))
        return std::nullopt;
    if (!caller.loggedIn)
        return FakeReply::errorEnvelope(QStringLiteral("NotLoggedIn"), 10401, 401);
    const QString rest = request.path.mid(filesPath.size());
    const QByteArray &method = request.method;
    // An id is one segment of the path as sent: decoded on its own, it may hold "/" or "?".
    const QStringList segments = request.segmentsAfter(filesPath);
    const bool withId = segments.size() == 3 && segments.at(0).isEmpty() && !segments.at(2).isEmpty() &&
                        QStringList{"info", "file", "folder"}.contains(segments.at(1));
    // kind stays empty unless an id follows, so the branches that test it cannot match a path such
    // as "/file".
    const QString kind = withId ? segments.at(1) : QString();
    const QString id = withId ? segments.at(2) : QString();

    if (method == "GET" && rest == QLatin1String("/info"))
        return safeList(caller);
    if (method == "GET" && kind == QLatin1String("info"))
        return objectList(request, id, caller);
    if (method == "POST" && rest == QLatin1String("/folder"))
        return createFolder(request, caller);
    if (method == "PUT" && kind == QLatin1String("file"))
        return moveRename(request, id, QStringLiteral("f"), "X-Filename", caller);
    if (method == "PUT" && kind == QLatin1String("folder"))
        return moveRename(request, id, QStringLiteral("d"), "X-Foldername", caller);
    if (method == "DELETE" && kind == QLatin1String("file"))
        return remove(request, id, QStringLiteral("f"), caller);
    if (method == "DELETE" && kind == QLatin1String("folder"))
        return remove(request, id, QStringLiteral("d"), caller);
    // For anything but an upload the sink is null and the branches below take over. A refused
    // upload still gets a sink, and finishUpload then returns the refusal.
    std::optional<FakeReply> refusal;
    if (auto sink = startUpload(request, caller, &refusal)) {
        // A body that arrived whole takes the same road as a streamed one.
        sink->write(request.body);
        return finishUpload(request, *sink, caller, refusal);
    }
    if (method == "GET" && kind == QLatin1String("file"))
        return download(id, caller);
    if (method == "POST" && rest == QLatin1String("/getFileDeepLink"))
        return deepLink(request, false, caller);
    if (method == "POST" && rest == QLatin1String("/getFolderDeepLink"))
        return deepLink(request, true, caller);
    return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
}

FakeReply FakeFileSafes::safeList(const FakeCaller &caller) const
{
    QJsonArray array;
    for (auto it = m_safes.cbegin(); it != m_safes.cend(); ++it) {
        if (shows(it.key(), caller))
            array.append(safeRecord(it.key()));
    }
    return FakeReply::success(QJsonObject{{"filesafes", array}});
}

FakeReply FakeFileSafes::objectList(const ReceivedRequest &request, const QString &safeId,
                                    const FakeCaller &caller) const
{
    // Has to come before shows, which is false for a removed safe as well. A removed safe is
    // answered with HTTP 200 and code 10904, an unknown or hidden one with HTTP 404.
    if (m_droppedSafes.contains(safeId))
        return serverCode(QStringLiteral("NotFound"), 10904);
    if (!shows(safeId, caller))
        return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
    if (!hasAccess(safeId, QLatin1Char('r')))
        return denied();
    if (!request.hasHeader("X-Object-Path"))
        return failure(QStringLiteral("X-Object-Path missing"), 400);
    QString folder = decodedHeader(request, "X-Object-Path");
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // The root has no object to look up, so it skips the test that the path names a folder.
    if (folder != QLatin1String("/")) {
        const auto found = objectAt(safeId, folder);
        if (!found || found->type != QLatin1String("d"))
            return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
    }
    // Both parameters are required. A depth of 0 lists the whole tree; below "/Docs", a depth of 1
    // lists "/Docs/a.txt" but not "/Docs/x/b.txt".
    bool depthOk = false;
    const int depth = request.query.queryItemValue(QStringLiteral("depth")).toInt(&depthOk);
    const QString type = request.query.queryItemValue(QStringLiteral("type"));
    if (!depthOk || depth < 0 || type.isEmpty())
        return failure(QStringLiteral("ValidationException"), 400);
    QList<FakeObject> listed;
    for (const FakeObject &candidate : objects(safeId)) {
        if (!isBelow(candidate.path, folder))
            continue;
        if (depth > 0 && depthBelow(candidate.path, folder) > depth)
            continue;
        if (type != QLatin1String("any") && candidate.type != type)
            continue;
        listed.append(candidate);
        // Changes the copy in the list, while the stored path keeps its slash.
        if (m_listWithoutLeadingSlash && listed.last().path.startsWith(QLatin1Char('/')))
            listed.last().path.remove(0, 1);
    }
    return objectsReply(listed);
}

FakeReply FakeFileSafes::createFolder(const ReceivedRequest &request, const FakeCaller &caller)
{
    QString safeId;
    QString parent;
    if (!folderById(QString::fromUtf8(request.header("X-Destination")), caller, &safeId, &parent))
        return serverCode(QStringLiteral("DestinationNotFound"), 10911);
    if (!hasAccess(safeId, QLatin1Char('c')))
        return denied();
    const std::optional<QString> name = nameFromHeader(request, "X-Foldername");
    if (!name)
        return failure(QStringLiteral("ValidationException"), 400);
    const QString path = childPath(parent, *name);
    // Files and folders share one path index, so a file blocks a folder of the same name, too.
    if (objectAt(safeId, path))
        return serverCode(QStringLiteral("AlreadyExists"), 10909);
    const QString id = addFolder(safeId, path);
    return objectsReply({m_objects.value(id)});
}

FakeReply FakeFileSafes::moveRename(const ReceivedRequest &request, const QString &id, const QString &type,
                                    const QByteArray &nameHeader, const FakeCaller &caller)
{
    const auto found = objectFor(id, caller);
    if (!found || found->type != type)
        return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
    const FakeObject moved = *found;
    if (!hasAccess(moved.safeId, QLatin1Char('d')) || !hasAccess(moved.safeId, QLatin1Char('c')))
        return denied();
    // "/Docs/a.txt" splits into the parent "/Docs" and the name "a.txt"; "/a.txt" leaves an empty
    // parent, which stands for the root.
    QString parent = moved.path.section(QLatin1Char('/'), 0, -2);
    if (parent.isEmpty())
        parent = QStringLiteral("/");
    QString name = moved.path.section(QLatin1Char('/'), -1);

    // A body moves the object and the name header renames it; with both, both happen, and what is
    // not given keeps its old value. The body has to name a folder of the same safe, and its id,
    // safe, root folder and path have to agree with each other.
    if (!request.body.isEmpty()) {
        const QJsonObject destination = QJsonDocument::fromJson(request.body).object();
        QString destinationSafe;
        QString destinationPath;
        // The path may come with or without its leading "/".
        if (!folderById(destination.value(QStringLiteral("id")).toString(), caller, &destinationSafe,
                        &destinationPath) ||
            destinationSafe != moved.safeId || destination.value(QStringLiteral("safeId")).toString() != moved.safeId ||
            destination.value(QStringLiteral("rootFolderId")).toString() != rootFolderId(moved.safeId) ||
            absoluteFolderPath(destination.value(QStringLiteral("path")).toString()) != destinationPath)
            return serverCode(QStringLiteral("DestinationNotFound"), 10911);
        parent = destinationPath;
    }
    if (request.hasHeader(nameHeader)) {
        const std::optional<QString> newName = nameFromHeader(request, nameHeader);
        if (!newName)
            return failure(QStringLiteral("ValidationException"), 400);
        name = *newName;
    }
    const QString newPath = childPath(parent, name);
    // Staying in place is a success that does not raise last_mod. The test has to come before
    // objectAt, which would find the object itself and report AlreadyExists.
    if (newPath == moved.path)
        return FakeReply::success();
    // A folder cannot go below itself: "/Docs" moved to "/Docs/x/Docs" would have no parent left
    // outside its own tree.
    if (isBelow(newPath, moved.path))
        return failure(QStringLiteral("ValidationException"), 400);
    if (objectAt(moved.safeId, newPath))
        return serverCode(QStringLiteral("AlreadyExists"), 10909);
    relocate(moved, newPath);
    return FakeReply::success();
}

// Moves an object with all that lies below it by exchanging the front of each path: with "/Docs"
// moved to "/Old", "/Docs/x/a.txt" keeps its tail "/x/a.txt" and becomes "/Old/x/a.txt". Ids,
// contents and used bytes stay as they are. The argument has to be a copy: the loop rewrites the
// entry in m_objects, and a reference to it would lose the old front midway.
void FakeFileSafes::relocate(const FakeObject &moved, const QString &newPath)
{
    for (FakeObject &candidate : m_objects) {
        if (candidate.safeId != moved.safeId || (candidate.id != moved.id && !isBelow(candidate.path, moved.path)))
            continue;
        m_idByPath.remove(pathKey(candidate.safeId, candidate.path));
        candidate.path = candidate.id == moved.id ? newPath : newPath + candidate.path.mid(moved.path.size());
        m_idByPath.insert(pathKey(candidate.safeId, candidate.path), candidate.id);
        if (m_store)
            m_store->saveObject(
                candidate, candidate.contentPath.isEmpty() ? QString() : ContentFiles::nameOf(candidate.contentPath));
    }
    touch(moved.safeId);
}

FakeReply FakeFileSafes::remove(const ReceivedRequest &request, const QString &id, const QString &type,
                                const FakeCaller &caller)
{
    const auto found = objectFor(id, caller);
    if (!found || found->type != type)
        return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
    if (!hasAccess(found->safeId, QLatin1Char('d')))
        return denied();
    const QString mode = request.query.queryItemValue(QStringLiteral("mode"));
    // Both modes erase the object and everything below it alike; the mode is merely noted in
    // m_deletions.
    if (mode != QLatin1String("trash") && mode != QLatin1String("trashToPrivate"))
        return failure(QStringLiteral("ValidationException"), 400);
    const FakeObject removed = *found;
    eraseTree(removed);
    m_deletions.append({removed.id, mode});
    return FakeReply::success();
}

// The ids are gathered first, since dropObject erases from the table being walked. The argument
// has to be a copy, because its safe id is still needed after the entry is gone.
void FakeFileSafes::eraseTree(const FakeObject &removed)
{
    QStringList erased;
    for (const FakeObject &candidate : std::as_const(m_objects)) {
        if (candidate.safeId == removed.safeId && (candidate.id == removed.id || isBelow(candidate.path, removed.path)))
            erased.append(candidate.id);
    }
    for (const QString &id : std::as_const(erased))
        dropObject(id);
    touch(removed.safeId);
}

// An upload is a POST to "/file" for a new file or to "/file/ID" for a new version; id becomes
// empty or that ID. When the result is false, id is left as it was.
bool FakeFileSafes::isUpload(const ReceivedRequest &request, QString *id)
{
    if (request.method != "POST")
        return false;
    const QStringList segments = request.segmentsAfter(filesPath);
    const bool newFile = segments == QStringList{QString(), QStringLiteral("file")};
    const bool newVersion = segments.size() == 3 && segments.at(0).isEmpty() &&
                            segments.at(1) == QLatin1String("file") && !segments.at(2).isEmpty();
    if (!newFile && !newVersion)
        return false;
    *id = newVersion ? segments.at(2) : QString();
    return true;
}

// Tests an upload by its head and fills target with what will be stored: safe, path and type for a
// new file, whose id stays empty, or a copy of the existing object for a new version. It stores
// nothing, so startUpload and finishUpload can both call it.
std::optional<FakeReply> FakeFileSafes::checkUpload(const ReceivedRequest &request, const FakeCaller &caller,
                                                    UploadTarget *target) const
{
    QString id;
    isUpload(request, &id);
    if (!caller.loggedIn)
        return FakeReply::errorEnvelope(QStringLiteral("NotLoggedIn"), 10401, 401);
    // Key and IV are tested before a sink is built from them. The IV has to be 32 hex digits,
    // which are 16 bytes.
    if (caller.key.size() != FakeTransportCipher::keyLength)
        return failure(QStringLiteral("NoSessionKey"), 403);
    static const QRegularExpression ivForm(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!ivForm.match(QString::fromLatin1(request.header("X-Transport-Iv"))).hasMatch())
        return failure(QStringLiteral("TransportIvInvalid"), 400);
    FakeObject &stored = target->stored;
    if (id.isEmpty()) {
        QString safeId;
        QString parent;
        if (!folderById(decodedHeader(request, "X-Destination"), caller, &safeId, &parent))
            return serverCode(QStringLiteral("DestinationNotFound"), 10911);
        if (!hasAccess(safeId, QLatin1Char('c')))
            return denied();
        const std::optional<QString> name = nameFromHeader(request, "X-Filename");
        if (!name)
            return failure(QStringLiteral("ValidationException"), 400);
        stored.path = childPath(parent, *name);
        if (objectAt(safeId, stored.path))
            return serverCode(QStringLiteral("AlreadyExists"), 10909);
        stored.safeId = safeId;
        stored.type = QStringLiteral("f");
    } else {
        const auto found = objectFor(id, caller);
        if (!found || found->type != QLatin1String("f"))
            return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
        if (!hasAccess(found->safeId, QLatin1Char('u')))
            return denied();
        stored = *found;
        // The bytes to be replaced are credited below. With 900 of 1000 bytes used, 416 cipher
        // bytes over a 300-byte file count as 400 - 300 = 100 and fit; as a new file they would
        // bring the total to 1300.
        target->replacedSize = found->size;
    }
    // The size the head announces decides before a byte of the body is stored.
    if (!fitsQuota(stored.safeId, leastPlainSize(request.contentLength) - target->replacedSize))
        return serverCode(QStringLiteral("QuotaExceeded"), 10907);
    return std::nullopt;
}

// Null means that the request is no upload. Otherwise the caller writes the body into the sink and
// passes it to finishUpload together with the refusal, which is empty when the upload may go on.
std::unique_ptr<FakeUploadSink> FakeFileSafes::startUpload(const ReceivedRequest &head, const FakeCaller &caller,
                                                           std::optional<FakeReply> *refusal)
{
    QString id;
    if (!isUpload(head, &id))
        return nullptr;
    UploadTarget target;
    *refusal = checkUpload(head, caller, &target);
    // An upload that is refused already takes nothing in: its body is read and let go.
    if (*refusal)
        return std::make_unique<FakeUploadSink>(QString(), QByteArray(), QByteArray());
    return std::make_unique<FakeUploadSink>(m_contents.newPartPath(), caller.key, head.header("X-Transport-Iv"),
                                            m_contents.isDurable());
}

FakeReply FakeFileSafes::finishUpload(const ReceivedRequest &request, FakeUploadSink &sink, const FakeCaller &caller,
                                      const std::optional<FakeReply> &refusal)
{
    // A refusal made at the head stands, even if the same upload would pass by now; its sink took
    // nothing in.
    if (refusal)
        return *refusal;
    // What the head was checked against may have changed while the body came.
    UploadTarget target;
    // The second check fills target afresh, so a new version lands at the path the file has now,
    // and a name taken meanwhile is refused.
    if (const std::optional<FakeReply> refused = checkUpload(request, caller, &target))
        return *refused;
    FakeObject &stored = target.stored;
    // The old content stays until the new one is whole and the change is kept.
    if (!sink.finish())
        return sink.storageFailed() ? failure(QStringLiteral("StorageFailure"), 500)
                                    : failure(QStringLiteral("TransportDecryptionFailed"), 400);
    // Now the exact plain size is known. As padding is 1 to 16 bytes, it can exceed the least size
    // tested at the head by up to 15 bytes.
    if (!fitsQuota(stored.safeId, sink.size() - target.replacedSize))
        return serverCode(QStringLiteral("QuotaExceeded"), 10907);
    // The content gets its final name and the folder entry is written out before the object is
    // recorded. Whatever fails up to there leaves the tables, and with them the old version,
    // unchanged.
    stored.contentPath = m_contents.newContentPath();
    if (!sink.moveTo(stored.contentPath))
        return failure(QStringLiteral("StorageFailure"), 500);
    if (!m_contents.syncEntries()) {
        QFile::remove(stored.contentPath);
        return failure(QStringLiteral("StorageFailure"), 500);
    }
    // The id is given out this late so that refused or broken uploads use none up. A new version
    // already has its id from checkUpload.
    if (stored.id.isEmpty())
        stored.id = nextId();
    stored.size = sink.size();
    stored.checksum = FakeSha256::checksumText(sink.sha256());
    stored.mtime = now();
    // For a new version this also lets the old content go, since the content path has changed.
    putObject(stored);
    touch(stored.safeId);
    return objectsReply({stored});
}

FakeReply FakeFileSafes::download(const QString &id, const FakeCaller &caller) const
{
    const auto found = objectFor(id, caller);
    if (!found || found->type != QLatin1String("f"))
        return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
    if (!hasAccess(found->safeId, QLatin1Char('r')))
        return denied();
    if (caller.key.size() != FakeTransportCipher::keyLength)
        return failure(QStringLiteral("NoSessionKey"), 403);
    // Each download gets its own random IV, which the client needs from the reply header to
    // decrypt. fillRange works in 32-bit words, so the length has to be a multiple of 4 for all
    // bytes to be set.
    QByteArray iv(FakeTransportCipher::ivLength, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(iv.data()), iv.size() / 4);
    // The reply streams from the reader after this method has returned, hence the shared
    // ownership. It has to be open before cipherSize is asked, because open is what reads the
    // file's size.
    auto reader = std::make_shared<FakeEncryptingReader>(found->contentPath, caller.key, iv);
    if (!reader->open(QIODevice::ReadOnly))
        return failure(QStringLiteral("StorageFailure"), 500);
    // Upper-case digits: the client must take either case.
    return FakeReply::stream(reader, reader->cipherSize(), "application/octet-stream")
        .withHeader("X-Transport-Iv", iv.toHex().toUpper());
}

// Makes a new share link for a file or folder of a team safe, once the request's ids, path and
// type all agree with what is stored. Asking twice for the same object gives two links with
// different numbers.
FakeReply FakeFileSafes::deepLink(const ReceivedRequest &request, bool folder, const FakeCaller &caller)
{
    QJsonParseError parseError;
    const QJsonDocument body = QJsonDocument::fromJson(request.body, &parseError);
    const QJsonObject safeObject = body.object().value(QStringLiteral("safeObject")).toObject();
    const QJsonValue safeIdValue = safeObject.value(QStringLiteral("safeId"));
    const QJsonValue rootValue = safeObject.value(QStringLiteral("rootFolderId"));
    const QJsonValue idValue = safeObject.value(QStringLiteral("id"));
    const QJsonValue pathValue = safeObject.value(QStringLiteral("path"));
    const QJsonValue actionsValue = body.object().value(QStringLiteral("actions"));
    // The three ids have to be JSON numbers, so an id sent as text is refused. The actions may be
    // missing, which gives a link without action addresses.
    if (parseError.error != QJsonParseError::NoError || !body.isObject() || !safeIdValue.isDouble() ||
        !rootValue.isDouble() || !idValue.isDouble() || !pathValue.isString() ||
        !(actionsValue.isUndefined() || actionsValue.isArray()))
        return failure(QStringLiteral("ValidationException"), 400);
    QStringList actions;
    // An entry that is no text reads as an empty string and is refused like an unknown action.
    for (const QJsonValue &action : actionsValue.toArray()) {
        if (!QStringList{"open", "preview", "download"}.contains(action.toString()))
            return failure(QStringLiteral("ValidationException"), 400);
        actions.append(action.toString());
    }

    // The numbers are turned into decimal text, the form in which addSafe and nextId make ids, so
    // that they can be compared and looked up.
    const QString safeId = QString::number(safeIdValue.toInteger());
    const QString rootId = QString::number(rootValue.toInteger());
    const QString objectId = QString::number(idValue.toInteger());
    const QString path = pathValue.toString();
    const FakeReply notFound = serverCode(QStringLiteral("NotFound"), 10904);
    // Tested before access, so that a safe hidden from the caller is answered as missing and not
    // as forbidden.
    if (!shows(safeId, caller) || rootFolderId(safeId) != rootId)
        return notFound;
    if (m_safes.value(safeId).value(QStringLiteral("safe_type")).toString() != QLatin1String("TEAMSAFE") ||
        !hasAccess(safeId, QLatin1Char('r')))
        return denied();
    // A folder's path may end in "/"; the safe's root folder is "/".
    const QString keptPath = folder ? absoluteFolderPath(path) : path;
    // The id alone is not enough: safe, type and path have to match too. The root is recognised by
    // its id and "/", as it is no object. A file's path may not end in "/", while "/Docs/" is
    // accepted for the folder "/Docs".
    bool named = false;
    if (folder && objectId == rootId) {
        named = keptPath == QLatin1String("/");
    } else {
        const auto found = object(objectId);
        named = found && found->safeId == safeId && found->type == QLatin1String(folder ? "d" : "f") &&
                found->path == keptPath && (folder || !path.endsWith(QLatin1Char('/')));
    }
    if (!named)
        return notFound;

    FakeDeepLink link;
    link.number = ++m_lastLink;
    // The id is the first 32 hex digits of a hash over a random number, a dash and the link's
    // number. The number makes the hashed texts differ even if the random value should repeat.
    link.deepLinkId =
        QString::fromLatin1(FakeSha256::hash(QByteArray::number(QRandomGenerator::system()->generate64()) + '-' +
                                             QByteArray::number(link.number))
                                .toHex()
                                .left(32));
    link.safeId = safeId;
    link.objectId = objectId;
    // The path is kept as it was sent, so a folder's path may end in "/" here, unlike keptPath.
    link.path = path;
    link.folder = folder;
    link.actions = actions;
    // The address takes its host from the request, so the link leads to the name under which this
    // client reached the service.
    link.url =
        QStringLiteral("https://%1/r/#/deep-link/%2").arg(QString::fromLatin1(request.header("Host")), link.deepLinkId);
    QJsonObject actionUrls;
    for (const QString &action : actions)
        actionUrls.insert(action, link.url + QStringLiteral("?action=") + action);
    m_deepLinks.append(link);
    if (m_store) {
        m_store->saveCounter(lastShareLinkCounter, m_lastLink);
        m_store->saveShareLink(link);
    }
    return FakeReply::success(
        QJsonObject{{"deepLinkId", link.deepLinkId}, {"url", link.url}, {"actionUrls", actionUrls}});
}
