#pragma once

#include "ExclusionMatcher.h"
#include "FsObject.h"
#include "SyncAction.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <utility>

class SyncSetting;

// The three views of one relative path (local scan, state after the last run, server listing) and
// the rules that plan its action from them.
class SynchronizedFile
{
public:
    // Files deeper than this many components, and folders this deep or deeper, are not synchronised.
    static constexpr int kMaxFileDepth = 50;
    static constexpr int kMaxDirDepth = 49;
    // The largest file synchronised: 2 GiB exactly.
    static constexpr qint64 kMaxFileSize = Q_INT64_C(2147483648);

    SynchronizedFile() = default;
    // The objects are taken by value and moved in: planning hands over the views' copies for every path.
    SynchronizedFile(const QString &path, FsObject local, FsObject last, FsObject remote)
        : local(std::move(local)), last(std::move(last)), remote(std::move(remote)), path(path)
    {
    }

    FsObject local;
    FsObject last;
    FsObject remote;
    QString path;

    bool isEmpty() const { return local.isEmpty() && last.isEmpty() && remote.isEmpty(); }

    // 0: the views disagree on the type (the action is set); 1: they agree (the action's type is set);
    // 2: no usable type.
    int checkTypes(SyncAction &action) const;
    // Plans the action; false when no rule applied.
    bool defineSyncAction(SyncAction &action, const QList<QRegularExpression> &silentPatterns,
                          const SyncSetting &setting);
    bool defineSyncAction(SyncAction &action, const ExclusionMatcher &silentExclusions, const SyncSetting &setting);

    // True when no component of the path matches any of the patterns.
    static bool isPathValid(const QString &relativePath, const QList<QRegularExpression> &patterns);
    // The exclusion steps: true when the path was excluded and the action has been set.
    bool checkPathValid(SyncAction &action, const QList<QRegularExpression> &silentPatterns) const;
    bool checkPathValid(SyncAction &action, const ExclusionMatcher &silentExclusions) const;
    bool checkLocalPathLength(SyncAction &action) const;
    bool checkLocalFileSize(SyncAction &action) const;
    bool checkRemoteFileSize(SyncAction &action) const;
    // Sets the action's type to the transfer of that side; a size outside 1 to 2 GiB gives a warning status.
    static bool isSizeValid(SyncAction &action, const QString &logPath, const FsObject &view, bool isLocal);
    // Name length in UTF-16 code units against the configured limit of files or folders.
    static bool isNameSizeValid(const QString &name, const QString &type);

    // A file present in all three views: decided by its size, time and checksum changes.
    void classifyChange(SyncAction &action, const SyncSetting &setting);
    bool checkMtimes(SyncAction &action) const;
    bool classifyUnchanged(SyncAction &action) const;
    bool classifyOneSideChanged(SyncAction &action) const;
    bool classifyByContent(SyncAction &action, const SyncSetting &setting);
    QString describeChanges() const;

    bool localSizeSame() const { return local.size() == last.size(); }
    bool remoteSizeSame() const { return remote.size() == last.size(); }
    bool localMtimeSame() const { return seconds(local.localMtime()) == seconds(last.localMtime()); }
    bool localMtimeUpdated() const { return seconds(local.localMtime()) > seconds(last.localMtime()); }
    bool localMtimeBackdated() const { return seconds(local.localMtime()) < seconds(last.localMtime()); }
    bool remoteMtimeSame() const { return seconds(remote.remoteMtime()) == seconds(last.remoteMtime()); }
    bool remoteMtimeUpdated() const { return seconds(remote.remoteMtime()) > seconds(last.remoteMtime()); }
    bool remoteMtimeBackdated() const { return seconds(remote.remoteMtime()) < seconds(last.remoteMtime()); }
    bool localChecksumSame() const { return local.checksum() == last.checksum(); }
    bool remoteChecksumSame() const { return remote.checksum() == last.checksum(); }
    // The listed content differs from the stored one, both known and of one algorithm.
    bool remoteChecksumChanged() const;

    // Tallies over action lists for the execution and the views.
    static int countDoneActions(const QList<SyncAction> &actions);
    static int countNotOkActions(const QList<SyncAction> &actions);
    static int countWarningActions(const QList<SyncAction> &actions);
    static int countErrorActions(const QList<SyncAction> &actions);

private:
    static qint64 seconds(const QDateTime &time) { return time.toSecsSinceEpoch(); }
    // The view that stands for the path: local, else remote, else the stored one.
    const FsObject &presentView() const;
    bool planOneOrTwoSides(SyncAction &action, const SyncSetting &setting);
    void planInitialFile(SyncAction &action, const SyncSetting &setting);
    // The local file's checksum in the algorithm of the remote one, also kept in the local view.
    QString hashLocalLikeRemote(const SyncSetting &setting);
};
