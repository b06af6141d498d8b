/*
 * Answers the requests below the files path from a model of safes held in memory. Safes are JSON
 * records; folders and files are flat objects keyed by id, and the folder tree exists only in
 * their path strings. File contents lie on disk in the content folder. replyFor() picks a handler
 * by method and path, and the handler checks its input before it changes anything. An upload runs
 * from startUpload() through writes to the sink to finishUpload(), and both uploads and downloads
 * need a session key of the right length.
 */
#include "FakeFileSafes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <memory>

#include "FakeEncryptingReader.h"
#include "FakeService.h"
#include "FakeTransportCipher.h"
#include "FakeUploadSink.h"

namespace {

const QString filesPath = FakeService::syncApiPath(QStringLiteral("/files"));

// Names and paths travel percent-encoded, as UTF-8: "a%20b" becomes "a b". An encoded "%2F" turns
// into a slash here, so names have to be checked after decoding, not before.
QString decodedHeader(const ReceivedRequest &request, const QByteArray &name)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(request.header(name)));
}

// A name must stay a single path segment, because paths are plain strings joined with "/". A slash
// inside it would put the object into another folder, and nothing here resolves "." or "..".
bool isValidName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

// True when path lies strictly below folder ("/" holds everything).
bool isBelow(const QString &path, const QString &folder)
{
    // The root needs its own case: adding a slash to "/" would give "//", which no normal path
    // starts with.
    if (folder == QLatin1String("/"))
        return path != folder;
    // The added slash keeps neighbours apart: "/a" holds "/a/b" but not "/ab".
    return path.startsWith(folder + QLatin1Char('/'));
}

// Counts the segments that path has beyond folder, which must be a prefix of it. For "/a/b/c" and
// "/a" the rest is "/b/c", so the depth is 2; a direct child has depth 1.
int depthBelow(const QString &path, const QString &folder)
{
    const QString rest = folder == QLatin1String("/") ? path : path.mid(folder.size());
    return int(rest.split(QLatin1Char('/'), Qt::SkipEmptyParts).size());
}

} // namespace

FakeFileSafes::FakeFileSafes() = default;

// startUpload() draws from the same counter for its part files, so object ids can have gaps: after
// "upload-4.part" the next object is "obj-5".
QString FakeFileSafes::nextId()
{
    return QStringLiteral("obj-%1").arg(++m_lastId);
}

QString FakeFileSafes::now()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("+0000");
}

// The root already ends in a slash, so "/" and "a" give "/a", while "/a" and "b" give "/a/b".
QString FakeFileSafes::childPath(const QString &parent, const QString &name)
{
    return parent == QLatin1String("/") ? QLatin1Char('/') + name : parent + QLatin1Char('/') + name;
}

QString FakeFileSafes::addSafe(const QString &type, const QString &name, const QJsonObject &extra)
{
    // The id follows from the number of safes, so the third one gets "1002". It stays unique as
    // long as safes are only ever added.
    const QString safeId = QString::number(1000 + m_safes.size());
    QJsonObject record{
        {"safe_id", safeId},
        {"safe_type", type},
        {"safe_name", name},
        {"display_safe_name", name},
        {"access", "rw"},
        {"storage_quota", 10737418240.0},
        {"storage_used", 0},
        {"expiry_date", QDateTime::currentDateTime().addYears(1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {"has_trash", type == QLatin1String("TEAMSAFE")},
        {"root_folder_id", QStringLiteral("root-") + safeId},
        {"role_type", type == QLatin1String("TEAMSAFE") ? 1 : -1},
        {"last_mod", now()},
    };
    // Applied after the defaults so that a caller can override them. A "safe_id" given here
    // changes the record alone; the safe is still stored and returned under the id made above.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it.value().isUndefined())
            record.remove(it.key());
        else
            record.insert(it.key(), it.value());
    }
    m_safes.insert(safeId, record);
    return safeId;
}

QString FakeFileSafes::rootFolderId(const QString &safeId) const
{
    return m_safes.value(safeId).value(QStringLiteral("root_folder_id")).toString();
}

// Expects a full path that is still free. createFolder() makes sure of that before it calls.
QString FakeFileSafes::addFolder(const QString &safeId, const QString &path)
{
    FakeObject folder;
    folder.id = nextId();
    folder.safeId = safeId;
    folder.path = path;
    folder.type = QStringLiteral("d");
    folder.mtime = now();
    m_objects.insert(folder.id, folder);
    return folder.id;
}

QString FakeFileSafes::addFile(const QString &safeId, const QString &path, const QByteArray &content)
{
    FakeObject file;
    file.id = nextId();
    file.safeId = safeId;
    file.path = path;
    file.type = QStringLiteral("f");
    file.mtime = now();
    file.size = content.size();
    file.checksum = QStringLiteral("sha256:") +
                    QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    // The file on disk is named after the id and not the path, so a move or rename never has to
    // touch it.
    file.contentPath = m_contentFolder.filePath(file.id);
    QFile out(file.contentPath);
    // A short write counts as a failure too. qFatal() ends the process, so no object is recorded
    // without its content.
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        qFatal("FakeFileSafes::addFile: cannot store content");
    m_objects.insert(file.id, file);
    return file.id;
}

void FakeFileSafes::changeId(const QString &id, const QString &newId)
{
    // Only the key and the id change. contentPath stays as it was, so the content is still found
    // although its file bears the old id.
    FakeObject renamed = m_objects.take(id);
    renamed.id = newId;
    m_objects.insert(newId, renamed);
}

std::optional<FakeObject> FakeFileSafes::object(const QString &id) const
{
    const auto it = m_objects.constFind(id);
    if (it == m_objects.cend())
        return std::nullopt;
    return *it;
}

std::optional<FakeObject> FakeFileSafes::objectAt(const QString &safeId, const QString &path) const
{
    // The objects are keyed by id, so finding one by path means scanning them. The safe is
    // compared as well, because two safes may hold the same path.
    for (const FakeObject &candidate : m_objects) {
        if (candidate.safeId == safeId && candidate.path == path)
            return candidate;
    }
    return std::nullopt;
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

// An unknown id, a folder and an unreadable file all give an empty array, just as an empty file
// does; use object() to tell them apart.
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
    // The size goes out as a double, which is exact up to 2^53 bytes.
    return QJsonObject{{"object_id", object.id},     {"path", object.path}, {"size", double(object.size)},
                       {"mtime", object.mtime},      {"access", "rw"},      {"type", object.type},
                       {"checksum", object.checksum}};
}

FakeReply FakeFileSafes::objectsReply(const QList<FakeObject> &objects)
{
    QJsonArray array;
    for (const FakeObject &object : objects)
        array.append(recordOf(object));
    return FakeReply::success(QJsonObject{{"filesafe_objects", array}});
}

FakeReply FakeFileSafes::failure(const QString &error, int httpStatus)
{
    return FakeReply::errorEnvelope(error, 0, httpStatus);
}

// Turns a folder id into its safe and path. addSafe() creates no object for a root folder, so the
// root ids in the safe records are compared first. The outputs are written only when the result is
// true.
bool FakeFileSafes::folderById(const QString &folderId, QString *safeId, QString *path) const
{
    for (auto it = m_safes.cbegin(); it != m_safes.cend(); ++it) {
        if (rootFolderId(it.key()) == folderId) {
            *safeId = it.key();
            *path = QStringLiteral("/");
            return true;
        }
    }
    const auto folder = object(folderId);
    if (!folder || folder->type != QLatin1String("d"))
        return false;
    *safeId = folder->safeId;
    *path = folder->path;
    return true;
}

std::optional<FakeReply> FakeFileSafes::replyFor(const ReceivedRequest &request)
{
    if (request.path != filesPath && !request.path.startsWith(filesPath + QLatin1Char('/')))
        return std::nullopt;
    const QString rest = request.path.mid(filesPath.size());
    const QByteArray &method = request.method;
    // An id is one segment of the path as sent: decoded on its own, it may hold "/" or "?".
    const QStringList segments = request.segmentsAfter(filesPath);
    // For "/file/obj-7" behind the files path the segments are "", "file" and "obj-7", the first
    // one empty because of the leading slash. Any other shape leaves kind and id empty, so none of
    // the id routes below match.
    const bool withId = segments.size() == 3 && segments.at(0).isEmpty() && !segments.at(2).isEmpty() &&
                        QStringList{"info", "file", "folder"}.contains(segments.at(1));
    const QString kind = withId ? segments.at(1) : QString();
    const QString id = withId ? segments.at(2) : QString();

    if (method == "GET" && rest == QLatin1String("/info"))
        return safeList();
    if (method == "GET" && kind == QLatin1String("info"))
        return objectList(request, id);
    if (method == "POST" && rest == QLatin1String("/folder"))
        return createFolder(request);
    if (method == "PUT" && kind == QLatin1String("file"))
        return moveRename(request, id, QStringLiteral("f"), "X-Filename");
    if (method == "PUT" && kind == QLatin1String("folder"))
        return moveRename(request, id, QStringLiteral("d"), "X-Foldername");
    if (method == "DELETE" && kind == QLatin1String("file"))
        return remove(request, id, QStringLiteral("f"));
    if (method == "DELETE" && kind == QLatin1String("folder"))
        return remove(request, id, QStringLiteral("d"));
    // startUpload() gives a sink only for a POST to an upload path; other requests get null and go
    // on to the checks below.
    if (auto sink = startUpload(request)) {
        // A body that arrived whole takes the same road as a streamed one.
        sink->write(request.body);
        return finishUpload(request, *sink);
    }
    if (method == "GET" && kind == QLatin1String("file"))
        return download(id);
    return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
}

FakeReply FakeFileSafes::safeList() const
{
    QJsonArray array;
    for (const QJsonObject &safe : m_safes)
        array.append(safe);
    return FakeReply::success(QJsonObject{{"filesafes", array}});
}

FakeReply FakeFileSafes::objectList(const ReceivedRequest &request, const QString &safeId) const
{
    if (!m_safes.contains(safeId))
        return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
    if (!request.hasHeader("X-Object-Path"))
        return failure(QStringLiteral("X-Object-Path missing"), 400);
    QString folder = decodedHeader(request, "X-Object-Path");
    // Objects are stored without a trailing slash, so "/a/" has to become "/a" to be found. The
    // length check keeps the root from turning into an empty string.
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // The root has no object to look up, and the safe itself is already known to exist.
    if (folder != QLatin1String("/")) {
        const auto found = objectAt(safeId, folder);
        if (!found || found->type != QLatin1String("d"))
            return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
    }
    // A missing or non-numeric depth leaves depthOk false and is refused, as is a missing type.
    bool depthOk = false;
    const int depth = request.query.queryItemValue(QStringLiteral("depth")).toInt(&depthOk);
    const QString type = request.query.queryItemValue(QStringLiteral("type"));
    if (!depthOk || depth < 0 || type.isEmpty())
        return failure(QStringLiteral("ValidationException"), 400);
    QList<FakeObject> listed;
    for (const FakeObject &candidate : objects(safeId)) {
        if (!isBelow(candidate.path, folder))
            continue;
        // Depth 0 sets no limit. Depth 1 lists direct children only, so below "/a" it keeps "/a/b"
        // and leaves out "/a/b/c".
        if (depth > 0 && depthBelow(candidate.path, folder) > depth)
            continue;
        if (type != QLatin1String("any") && candidate.type != type)
            continue;
        listed.append(candidate);
        // This alters the listed copy; the stored path keeps its slash, on which isBelow() and
        // objectAt() depend.
        if (m_listWithoutLeadingSlash && listed.last().path.startsWith(QLatin1Char('/')))
            listed.last().path.remove(0, 1);
    }
    return objectsReply(listed);
}

FakeReply FakeFileSafes::createFolder(const ReceivedRequest &request)
{
    QString safeId;
    QString parent;
    if (!folderById(QString::fromUtf8(request.header("X-Destination")), &safeId, &parent))
        return failure(QStringLiteral("DestinationNotFound"), 404);
    const QString name = decodedHeader(request, "X-Foldername");
    if (!isValidName(name))
        return failure(QStringLiteral("ValidationException"), 400);
    const QString path = childPath(parent, name);
    // objectAt() ignores the type, so a file of the same name blocks a new folder too.
    if (objectAt(safeId, path))
        return failure(QStringLiteral("AlreadyExists"), 409);
    const QString id = addFolder(safeId, path);
    return objectsReply({m_objects.value(id)});
}

// One request can move, rename or do both: the JSON body names the new parent and the header the
// new name. Whatever is absent keeps its present value, so a request with neither ends up at the
// old path and succeeds without a change.
FakeReply FakeFileSafes::moveRename(const ReceivedRequest &request, const QString &id, const QString &type,
                                    const QByteArray &nameHeader)
{
    const auto found = object(id);
    if (!found || found->type != type)
        return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
    const FakeObject moved = *found;
    // Dropping the last segment gives the parent: "/a/b.txt" leaves "/a". For "/b.txt" nothing is
    // left, which stands for the root.
    QString parent = moved.path.section(QLatin1Char('/'), 0, -2);
    if (parent.isEmpty())
        parent = QStringLiteral("/");
    QString name = moved.path.section(QLatin1Char('/'), -1);

    if (!request.body.isEmpty()) {
        // The id alone would settle the destination, but the safe, root folder and path sent with
        // it must agree with what the id resolves to, and the folder must lie in the object's own
        // safe. A body that is no JSON object parses to an empty one and fails these checks.
        const QJsonObject destination = QJsonDocument::fromJson(request.body).object();
        QString destinationSafe;
        QString destinationPath;
        if (!folderById(destination.value(QStringLiteral("id")).toString(), &destinationSafe, &destinationPath) ||
            destinationSafe != moved.safeId || destination.value(QStringLiteral("safeId")).toString() != moved.safeId ||
            destination.value(QStringLiteral("rootFolderId")).toString() != rootFolderId(moved.safeId) ||
            destination.value(QStringLiteral("path")).toString() != destinationPath)
            return failure(QStringLiteral("DestinationNotFound"), 404);
        parent = destinationPath;
    }
    if (request.hasHeader(nameHeader)) {
        name = decodedHeader(request, nameHeader);
        if (!isValidName(name))
            return failure(QStringLiteral("ValidationException"), 400);
    }
    const QString newPath = childPath(parent, name);
    if (newPath == moved.path)
        return FakeReply::success();
    // The second test stops a folder from moving into itself: "/a" moved into "/a/b" would become
    // "/a/b/a", and its whole subtree would hang below a folder that no longer exists outside it.
    if (objectAt(moved.safeId, newPath) || isBelow(newPath, moved.path))
        return failure(QStringLiteral("AlreadyExists"), 409);
    // Objects hold no link to their parent, so each path below a moved folder is rewritten. When
    // "/a" becomes "/x/a", "/a/b/c" keeps its tail "/b/c" and becomes "/x/a/b/c". moved is a copy,
    // so its path still gives the old prefix after the object itself has been changed.
    for (FakeObject &candidate : m_objects) {
        if (candidate.safeId != moved.safeId)
            continue;
        if (candidate.id == moved.id)
            candidate.path = newPath;
        else if (isBelow(candidate.path, moved.path))
            candidate.path = newPath + candidate.path.mid(moved.path.size());
    }
    return FakeReply::success();
}

FakeReply FakeFileSafes::remove(const ReceivedRequest &request, const QString &id, const QString &type)
{
    const auto found = object(id);
    if (!found || found->type != type)
        return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
    // Both modes have the same effect on the objects; the difference shows only in the recorded
    // deletion.
    const QString mode = request.query.queryItemValue(QStringLiteral("mode"));
    if (mode != QLatin1String("trash") && mode != QLatin1String("trashToPrivate"))
        return failure(QStringLiteral("ValidationException"), 400);
    const FakeObject removed = *found;
    // Everything below a folder goes with it, including the content files on disk. Folders have an
    // empty contentPath, so there is no file to delete for them.
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        if (it->safeId == removed.safeId && (it->id == removed.id || isBelow(it->path, removed.path))) {
            if (!it->contentPath.isEmpty())
                QFile::remove(it->contentPath);
            it = m_objects.erase(it);
        } else {
            ++it;
        }
    }
    // Each request adds one entry, for the object it named; what was removed along with a folder
    // is not listed.
    m_deletions.append({removed.id, mode});
    return FakeReply::success();
}

// Accepts a POST to "/file" for a new file and to "/file/obj-7" for a new version of that file.
// The id is set only when the result is true, and an empty one means a new file.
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

// Needs only the head of the request, so the body can be written to the sink as it arrives. The
// key and the IV are passed on unchecked, since finishUpload() is where a bad one gets its error
// reply.
std::unique_ptr<FakeUploadSink> FakeFileSafes::startUpload(const ReceivedRequest &head)
{
    QString id;
    if (!isUpload(head, &id))
        return nullptr;
    // The fresh number gives each upload a part file of its own, so two running at once do not
    // mix.
    return std::make_unique<FakeUploadSink>(m_contentFolder.filePath(QStringLiteral("upload-%1.part").arg(++m_lastId)),
                                            m_sessionKey, head.header("X-Transport-Iv"));
}

FakeReply FakeFileSafes::finishUpload(const ReceivedRequest &request, FakeUploadSink &sink)
{
    QString id;
    // Called again just for the id, as a sink is handed out only for requests that pass this test.
    isUpload(request, &id);
    if (m_sessionKey.size() != FakeTransportCipher::keyLength)
        return failure(QStringLiteral("NoSessionKey"), 403);
    // 32 hex digits, in either case, stand for the 16 bytes of the IV.
    static const QRegularExpression ivForm(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!ivForm.match(QString::fromLatin1(request.header("X-Transport-Iv"))).hasMatch())
        return failure(QStringLiteral("TransportIvInvalid"), 400);

    // The target is worked out in full before the sink's content is moved, so a refused request
    // leaves the stored objects as they were.
    FakeObject stored;
    if (id.isEmpty()) {
        QString safeId;
        QString parent;
        if (!folderById(decodedHeader(request, "X-Destination"), &safeId, &parent))
            return failure(QStringLiteral("DestinationNotFound"), 404);
        const QString name = decodedHeader(request, "X-Filename");
        if (!isValidName(name))
            return failure(QStringLiteral("ValidationException"), 400);
        stored.path = childPath(parent, name);
        if (objectAt(safeId, stored.path))
            return failure(QStringLiteral("AlreadyExists"), 409);
        stored.id = nextId();
        stored.safeId = safeId;
        stored.type = QStringLiteral("f");
        stored.contentPath = m_contentFolder.filePath(stored.id);
    } else {
        const auto found = object(id);
        if (!found || found->type != QLatin1String("f"))
            return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
        // A new version keeps the id, path and contentPath of the file; only the size, checksum
        // and time are replaced further down.
        stored = *found;
    }
    // The old content stays until the new one is whole.
    if (!sink.finish())
        return failure(QStringLiteral("TransportDecryptionFailed"), 400);
    if (!sink.moveTo(stored.contentPath))
        return failure(QStringLiteral("StorageFailure"), 500);
    // The record changes only once the content is in place. If finish() or moveTo() fails,
    // listings go on showing the old size and checksum.
    stored.size = sink.size();
    stored.checksum = QStringLiteral("sha256:") + QString::fromLatin1(sink.sha256().toHex());
    stored.mtime = now();
    m_objects.insert(stored.id, stored);
    return objectsReply({stored});
}

FakeReply FakeFileSafes::download(const QString &id) const
{
    const auto found = object(id);
    if (!found || found->type != QLatin1String("f"))
        return FakeReply::errorEnvelope(QStringLiteral("NotFound"), 10904, 404);
    if (m_sessionKey.size() != FakeTransportCipher::keyLength)
        return failure(QStringLiteral("NoSessionKey"), 403);
    QByteArray iv(FakeTransportCipher::ivLength, Qt::Uninitialized);
    // Every download gets a fresh random IV. fillRange() counts in 32-bit words, hence the
    // division by 4; the array starts uninitialized, so the IV length must be a multiple of 4 for
    // each byte to be set.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(iv.data()), iv.size() / 4);
    // Shared with the reply because the body is read after this method has returned. Nothing is
    // encrypted yet, which is why the length has to come from cipherSize().
    auto reader = std::make_shared<FakeEncryptingReader>(found->contentPath, m_sessionKey, iv);
    if (!reader->open(QIODevice::ReadOnly))
        return failure(QStringLiteral("StorageFailure"), 500);
    // Upper-case digits: the client must take either case.
    return FakeReply::stream(reader, reader->cipherSize(), "application/octet-stream")
        .withHeader("X-Transport-Iv", iv.toHex().toUpper());
}
