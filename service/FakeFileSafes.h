#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

#include "ContentFiles.h"
#include "FakeCaller.h"
#include "FakeReply.h"
#include "FakeRequestKind.h"

struct ReceivedRequest;
class FakeUploadSink;
class ServiceStore;

// One file or folder the fake keeps; a file's content lies in a file of the store's folder.
struct FakeObject
{
    QString id;
    QString safeId;
    QString path;
    QString type; // "f" or "d"
    qint64 size = 0;
    QString mtime;
    QString checksum;
    QString contentPath;
};

// A share link the service handed out: the object it leads to and the actions it was made for.
struct FakeDeepLink
{
    // Its place in the order links were handed out, from 1; never given twice.
    qint64 number = 0;
    QString deepLinkId;
    QString safeId;
    QString objectId;
    QString path;
    bool folder = false;
    QStringList actions;
    QString url;
};

// The service's file safes: the safe list, object lists, folders, moves and renames, deletes, and
// transport-encrypted uploads and downloads under the key of the caller's session. Each safe shows to
// the sessions of its owner's account; a safe without owner shows to every logged-in session. The
// safes, objects and share links are held in memory; with a store, every change is also kept there,
// and the contents lie in the data folder.
class FakeFileSafes
{
public:
    FakeFileSafes();

    // Keeps every change in the store and the contents in the folder from now on, starting from what
    // they hold: the contents that no object names are removed. False, with the reason in errorString(),
    // when the store cannot be read or an object's content is missing.
    bool persistTo(ServiceStore *store, const QString &contentFolder);
    // Reads the safes, objects and share links back from the store it keeps them in, after a change the
    // store could not keep: the contents no object names are removed, but for uploads under way.
    bool readBack(ServiceStore *store);
    const QString &errorString() const { return m_errorString; }

    // A safe with a root folder, all rights ("rcud"), a quota of 10 GiB and an expiry date a year ahead;
    // members of extra replace the defaults. The owner's sessions alone see a safe with an owner.
    QString addSafe(const QString &type, const QString &name, const QJsonObject &extra = QJsonObject(),
                    const QString &owner = QString());
    // Drops the safe with everything in it, as when its owner deletes it or the caller leaves a team safe:
    // it is gone from the safe list, and requests on it answer "NotFound" (10904).
    void removeSafe(const QString &safeId);
    QString owner(const QString &safeId) const { return m_owners.value(safeId); }
    // The ids of the safes the account's sessions see, in order.
    QStringList safesOf(const QString &account) const;
    QString rootFolderId(const QString &safeId) const;
    // The safe as the safe list shows it now; "storage_used" is the sum of its files' sizes.
    QJsonObject safeRecord(const QString &safeId) const;
    // The safe's last event id: a counter that every change in the safe advances.
    QString lastMod(const QString &safeId) const;
    // The rights letters: "r" list and download, "c" create (new files and folders, the target of a
    // move), "u" upload over an existing file, "d" delete (also the source of a move).
    void setAccess(const QString &safeId, const QString &letters);
    void setStorageQuota(const QString &safeId, qint64 bytes);
    // Sets members of the safe's record.
    void updateSafe(const QString &safeId, const QJsonObject &members);
    qint64 storageUsed(const QString &safeId) const;

    // Changes as another client makes them: each advances the safe's last event id.
    QString addFolder(const QString &safeId, const QString &path);
    QString addFile(const QString &safeId, const QString &path, const QByteArray &content);
    void replaceContent(const QString &id, const QByteArray &content);
    // Moves or renames the object (and what lies below a folder) to the path.
    void moveObject(const QString &id, const QString &newPath);
    // Deletes the object and what lies below it, without a trace in deletions().
    void removeObject(const QString &id);

    // Which kind of file-safe request this is (Other for the rest).
    static FakeRequestKind requestKind(const ReceivedRequest &request);

    // Lists paths without their leading "/", as some servers do.
    void setListWithoutLeadingSlash(bool on) { m_listWithoutLeadingSlash = on; }

    // Gives an object another id, as a server might name it (with "/", "?" or ".." in it).
    void changeId(const QString &id, const QString &newId);

    std::optional<FakeObject> object(const QString &id) const;
    std::optional<FakeObject> objectAt(const QString &safeId, const QString &path) const;
    QList<FakeObject> objects(const QString &safeId) const;
    QByteArray content(const QString &id) const;
    // Deleted objects with the mode each was deleted with, in order.
    const QList<QPair<QString, QString>> &deletions() const { return m_deletions; }
    // The share links handed out, in order (also those a store held at the start); they have no expiry.
    const QList<FakeDeepLink> &deepLinks() const { return m_deepLinks; }

    // The answer to a request under the file-safe paths; nothing for other paths. A caller that is not
    // logged in gets HTTP 401.
    std::optional<FakeReply> replyFor(const ReceivedRequest &request, const FakeCaller &caller);
    // For an upload, a sink that takes its body as it arrives (null for any other request); the answer
    // then comes from finishUpload. An upload its head already rules out (no login, no such folder or file,
    // no right, a bad name, more than the quota by the announced size) gets a sink that keeps nothing, and
    // refusal is set to its answer.
    std::unique_ptr<FakeUploadSink> startUpload(const ReceivedRequest &head, const FakeCaller &caller,
                                                std::optional<FakeReply> *refusal);
    FakeReply finishUpload(const ReceivedRequest &request, FakeUploadSink &sink, const FakeCaller &caller,
                           const std::optional<FakeReply> &refusal);

    static QJsonObject recordOf(const FakeObject &object);

private:
    FakeReply safeList(const FakeCaller &caller) const;
    FakeReply objectList(const ReceivedRequest &request, const QString &safeId, const FakeCaller &caller) const;
    FakeReply createFolder(const ReceivedRequest &request, const FakeCaller &caller);
    FakeReply moveRename(const ReceivedRequest &request, const QString &id, const QString &type,
                         const QByteArray &nameHeader, const FakeCaller &caller);
    FakeReply remove(const ReceivedRequest &request, const QString &id, const QString &type, const FakeCaller &caller);
    // The upload's object id from its path; false when the request is no upload.
    static bool isUpload(const ReceivedRequest &request, QString *id);
    // Where an upload goes: the object as it will be stored (without id for a new file) and the size of
    // the content it replaces.
    struct UploadTarget
    {
        FakeObject stored;
        qint64 replacedSize = 0;
    };
    // Why the upload cannot be taken, judged by its head; nothing when it can, with its target.
    std::optional<FakeReply> checkUpload(const ReceivedRequest &request, const FakeCaller &caller,
                                         UploadTarget *target) const;
    // Reads what the store holds; the part files of uploads are removed too when partsToo is set.
    bool load(ServiceStore *store, bool partsToo);
    FakeReply download(const QString &id, const FakeCaller &caller) const;
    // A share link of a file or a folder of a team safe the caller may read; the safe, its root folder, the
    // object and its path must name one existing object of that kind.
    FakeReply deepLink(const ReceivedRequest &request, bool folder, const FakeCaller &caller);

    // True when the caller's sessions see the safe.
    bool shows(const QString &safeId, const FakeCaller &caller) const;
    // The object of that id in a safe the caller sees.
    std::optional<FakeObject> objectFor(const QString &id, const FakeCaller &caller) const;
    // The safe and path of a folder id (a root folder id or a folder object's id) the caller sees.
    bool folderById(const QString &folderId, const FakeCaller &caller, QString *safeId, QString *path) const;
    bool hasAccess(const QString &safeId, QChar letter) const;
    // True when size more bytes in the safe stay within its quota.
    bool fitsQuota(const QString &safeId, qint64 size) const;
    void touch(const QString &safeId);
    void relocate(const FakeObject &moved, const QString &newPath);
    // Every object enters and leaves through these two, which keep the path index, the used storage
    // and the store; a content that an object no longer names is let go.
    void putObject(const FakeObject &object);
    void dropObject(const QString &id);
    void forget(const FakeObject &object);
    static QString pathKey(const QString &safeId, const QString &path);
    void eraseTree(const FakeObject &removed);
    QString storeFile(FakeObject file, const QByteArray &content);
    QString nextId();
    void keepSafe(const QString &safeId);
    void keepCounters();
    bool fail(const QString &message);
    static QString childPath(const QString &parent, const QString &name);
    static QString now();
    static FakeReply objectsReply(const QList<FakeObject> &objects);
    static FakeReply failure(const QString &error, int httpStatus);
    // An error envelope with a server code, sent with HTTP 200 as the service does.
    static FakeReply serverCode(const QString &error, int code);
    static FakeReply denied();

    ContentFiles m_contents;
    ServiceStore *m_store = nullptr;
    QString m_errorString;
    QMap<QString, QJsonObject> m_safes;
    QHash<QString, QString> m_owners;
    // Safes dropped by removeSafe: requests on them get the server code 10904 as the service sends it.
    QSet<QString> m_droppedSafes;
    QMap<QString, FakeObject> m_objects;
    // The id at each path of a safe, and the bytes of each safe's files: looked up on every request.
    QHash<QString, QString> m_idByPath;
    QHash<QString, qint64> m_usedBySafe;
    QList<QPair<QString, QString>> m_deletions;
    QList<FakeDeepLink> m_deepLinks;
    qint64 m_lastId = 0;
    qint64 m_lastEvent = 0;
    qint64 m_lastLink = 0;
    bool m_listWithoutLeadingSlash = false;
};
