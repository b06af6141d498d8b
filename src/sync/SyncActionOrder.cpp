// The execution order of actions, their equality and the check of a freshly planned action.
#include "SyncAction.h"

#include "CleanPath.h"
#include "StringUtil.h"
#include "SynchronizedFile.h"

#include <QMap>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Lower ranks run earlier. Uploads are placed after everything else before this table is asked.
const QMap<int, int> executionPriority = {
    {SyncAction::ActionUndefined, 0},      {SyncAction::NoAction, 1},
    {SyncAction::UpdateSyncState, 2},      {SyncAction::RemoveSyncState, 3},
    {SyncAction::Resolve, 4},              {SyncAction::CreateLocalDir, 5},
    {SyncAction::CreateRemoteDir, 6},      {SyncAction::MoveRenameRemoteDir, 7},
    {SyncAction::MoveRenameLocalDir, 8},   {SyncAction::MoveRenameRemoteFile, 9},
    {SyncAction::MoveRenameLocalFile, 10}, {SyncAction::DeleteLocalFile, 11},
    {SyncAction::DeleteRemoteFile, 12},    {SyncAction::DownloadFile, 13},
    {SyncAction::UpdateLocalFile, 14},     {SyncAction::UploadFile, 15},
    {SyncAction::UpdateRemoteFile, 16},    {SyncAction::DeleteLocalDir, 17},
    {SyncAction::DeleteRemoteDir, 18},     {SyncAction::BackupDownloadFile, 19},
};

bool isUpload(int type)
{
    return type == SyncAction::UploadFile || type == SyncAction::UpdateRemoteFile;
}

QByteArray isoTime(const QDateTime &time)
{
    return time.isNull() ? QByteArray() : time.toString(Qt::ISODate).toLocal8Bit();
}

// The order of actions of different types, which needs no path.
bool typeRunsEarlier(int a, int b)
{
    // New uploads go before updates of server files, so that the order stays a strict weak one.
    if (isUpload(a) && isUpload(b))
        return a == SyncAction::UploadFile;
    if (isUpload(a))
        return false;
    if (isUpload(b))
        return true;
    const int rankA = executionPriority.value(a, 0);
    const int rankB = executionPriority.value(b, 0);
    // Numbers outside the enumeration share rank 0; their number keeps the order a strict weak one.
    if (rankA != rankB)
        return rankA < rankB;
    return a < b;
}

// The execution order on an action's type and relative path.
bool runsEarlier(int typeA, const QString &pathA, int typeB, const QString &pathB)
{
    if (typeA == typeB) {
        if (typeA == SyncAction::DeleteLocalDir || typeA == SyncAction::DeleteRemoteDir)
            return pathB < pathA;
        return pathA < pathB;
    }
    return typeRunsEarlier(typeA, typeB);
}

// An action's relative path as the pieces it is joined from ("folder", "/", "name"), where cleaning
// would not change it; otherwise the cleaned path itself. The pieces point into the action and into
// this object, which therefore lives only as long as one comparison and is never copied.
class JoinedPath
{
public:
    Q_DISABLE_COPY_MOVE(JoinedPath)

    explicit JoinedPath(const SyncAction &action)
    {
        if (action.dirPath.isEmpty()) {
            if (isCleanPath(action.name)) {
                m_pieces[0] = action.name;
                return;
            }
        } else if (isCleanPath(action.dirPath) && isCleanPath(action.name)) {
            m_pieces = {QStringView(action.dirPath), QStringView(u"/"), QStringView(action.name)};
            return;
        }
        m_cleaned = action.relativePath();
        m_pieces[0] = m_cleaned;
    }

    // As QString's comparison of the joined texts: by UTF-16 code units, a text before its extensions.
    int compare(const JoinedPath &other) const
    {
        std::size_t piece = 0;
        std::size_t otherPiece = 0;
        qsizetype at = 0;
        qsizetype otherAt = 0;
        for (;;) {
            while (piece < m_pieces.size() && at == m_pieces[piece].size()) {
                ++piece;
                at = 0;
            }
            while (otherPiece < other.m_pieces.size() && otherAt == other.m_pieces[otherPiece].size()) {
                ++otherPiece;
                otherAt = 0;
            }
            const bool ended = piece == m_pieces.size();
            const bool otherEnded = otherPiece == other.m_pieces.size();
            if (ended || otherEnded)
                return int(otherEnded) - int(ended);
            const qsizetype length = std::min(m_pieces[piece].size() - at, other.m_pieces[otherPiece].size() - otherAt);
            const int order = m_pieces[piece].mid(at, length).compare(other.m_pieces[otherPiece].mid(otherAt, length));
            if (order != 0)
                return order;
            at += length;
            otherAt += length;
        }
    }

private:
    std::array<QStringView, 3> m_pieces;
    QString m_cleaned;
};

// Whether the actions are in the order sortForExecution gives, checked on their own paths: a run's
// actions mostly are (those of a run without changes always), and then no key needs to be made.
bool inExecutionOrder(const QList<SyncAction> &actions)
{
    for (qsizetype i = 1; i < actions.size(); ++i) {
        const SyncAction &before = actions.at(i - 1);
        const SyncAction &after = actions.at(i);
        if (before.actionType != after.actionType) {
            if (typeRunsEarlier(after.actionType, before.actionType))
                return false;
            continue;
        }
        const int order = JoinedPath(before).compare(JoinedPath(after));
        const bool descending =
            after.actionType == SyncAction::DeleteLocalDir || after.actionType == SyncAction::DeleteRemoteDir;
        if (descending ? order < 0 : order > 0)
            return false;
    }
    return true;
}

} // namespace

bool SyncAction::lessThan(const SyncAction &a, const SyncAction &b)
{
    if (a.actionType == b.actionType)
        return runsEarlier(a.actionType, a.relativePath(), b.actionType, b.relativePath());
    return typeRunsEarlier(a.actionType, b.actionType);
}

void SyncAction::sortForExecution(QList<SyncAction> &actions)
{
    if (inExecutionOrder(actions))
        return;
    struct Key
    {
        int type;
        QString path;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(actions.size()));
    for (qsizetype i = 0; i < actions.size(); ++i)
        keys.push_back({actions.at(i).actionType, actions.at(i).relativePath(), i});
    const auto earlier = [](const Key &a, const Key &b) { return runsEarlier(a.type, a.path, b.type, b.path); };
    std::stable_sort(keys.begin(), keys.end(), earlier);
    QList<SyncAction> sorted;
    sorted.reserve(actions.size());
    for (const Key &key : keys)
        sorted.append(actions.at(key.index));
    actions = sorted;
}

bool SyncAction::hasSameRelativePath(const SyncAction &a, const SyncAction &b)
{
    return a.relativePath() == b.relativePath();
}

void SyncAction::checkActionSet(const SynchronizedFile &file) const
{
    if (actionType == ActionUndefined)
        qFatal("SyncAction::checkActionSet - Action undefined");
    if (status == STATUS_UNDEFINED)
        qFatal("SyncAction::checkActionSet - Status undefined");
    if (!isError())
        return;
    const QByteArray typeText = actionTypeText(false).toUtf8();
    const QByteArray objectType = type.toUtf8();
    const QByteArray statusForm = statusText(true).toUtf8();
    const QByteArray reasonText = reason.toUtf8();
    const long long lastSize = file.last.size();
    const long long localSizeSeen = file.local.size();
    const long long remoteSizeSeen = file.remote.size();
    const QByteArray lastLocal = isoTime(file.last.localMtime());
    const QByteArray currentLocal = isoTime(file.local.localMtime());
    const QByteArray lastRemote = isoTime(file.last.remoteMtime());
    const QByteArray currentRemote = isoTime(file.remote.remoteMtime());
    qInfo("SyncAction:checkActionSet: sync action problem: '%s' object: %s size(la/lo/re): %lld/%lld/%lld local "
          "mtime(last/current): %s/%s remote mtime(last/current): %s/%s status: %s reason:'%s'",
          typeText.constData(), objectType.constData(), lastSize, localSizeSeen, remoteSizeSeen, lastLocal.constData(),
          currentLocal.constData(), lastRemote.constData(), currentRemote.constData(), statusForm.constData(),
          reasonText.constData());
    qDebug("SyncAction:checkActionSet: sync action problem: '%s' object: '%s'/'%s' %s size(la/lo/re): "
           "%lld/%lld/%lld local mtime(last/current): %s/%s remote mtime(last/current): %s/%s status: %s "
           "reason:'%s'",
           typeText.constData(), qUtf8Printable(StringUtil::escapeNonPrintable(dirPath)),
           qUtf8Printable(StringUtil::escapeNonPrintable(name)), objectType.constData(),
           lastSize, localSizeSeen, remoteSizeSeen, lastLocal.constData(), currentLocal.constData(),
           lastRemote.constData(), currentRemote.constData(), statusForm.constData(), reasonText.constData());
}
