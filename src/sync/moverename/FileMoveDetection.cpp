// The file pass of the move detection: pairs each file delete with a transfer at another place that
// carries the same object or the same content, and replaces the pair by one move.
#include "MoveRenameImplementation.h"

#include "FileUtil.h"
#include "MoveRenameTrace.h"
#include "StringUtil.h"

#include <QDebug>
#include <QHash>
#include <QSet>

namespace {

QString printable(const QString &text)
{
    return StringUtil::escapeNonPrintable(text);
}

QString location(const SyncAction &action)
{
    return printable(action.dirPath + QLatin1Char('/') + action.name);
}

// Only a shared, known object id is evidence of identity: new uploads carry no id at all.
bool isSameObject(const SyncAction &a, const SyncAction &b)
{
    return !a.objectId.isEmpty() && a.objectId == b.objectId;
}

// A transfer is filed under the size on the side it reads from: the local size for an upload, the
// server size for any other transfer. The key has to fit deleteSizeKey, because a delete is only
// compared with the transfers filed under its own key.
qint64 transferSizeKey(const SyncAction &transfer)
{
    return transfer.actionType == SyncAction::UploadFile ? transfer.localSize : transfer.remoteSize;
}

// A delete is looked up by the size of the copy it would remove, so the remote delete of a 500
// byte file meets the uploads whose local file has 500 bytes.
qint64 deleteSizeKey(const SyncAction &deletion)
{
    return deletion.isRemoteAction() ? deletion.remoteSize : deletion.localSize;
}

// Whether the challenger's folder resembles the delete's folder more than the current choice's, read
// from the ends of the three folder texts backwards.
bool isBetterFolder(const QString &deleted, const QString &chosen, const QString &challenger, bool trace)
{
    // The comparison starts at the last characters, so the folder nearest to the file decides
    // first, and positions where both or neither match are passed over. With deleted "a/docs",
    // chosen "b/pics" and challenger "c/docs", the s and the c match for both, then the o matches
    // only for the challenger, so the result is true.
    qsizetype d = deleted.size() - 1;
    qsizetype c = chosen.size() - 1;
    qsizetype t = challenger.size() - 1;
    while (d >= 0 && c >= 0 && t >= 0) {
        const bool chosenMatches = chosen.at(c) == deleted.at(d);
        const bool challengerMatches = challenger.at(t) == deleted.at(d);
        if (!chosenMatches && challengerMatches) {
            if (trace)
                qDebug() << "path matching: better cadidate";
            return true;
        }
        if (chosenMatches && !challengerMatches) {
            if (trace)
                qDebug() << "path matching: worse cadidate";
            return false;
        }
        --d;
        --c;
        --t;
    }
    // Here the chosen text ran out first while the challenger matches one character further: for
    // deleted "x/docs", the challenger "y/docs" beats the chosen "docs" at the slash. Otherwise
    // the result is false and the earlier choice stays.
    if (c < 0 && t >= 0 && d >= 0 && challenger.at(t) == deleted.at(d)) {
        if (trace)
            qDebug() << "path matching: better cadidate (last)";
        return true;
    }
    return false;
}

struct Choice
{
    int transfer = -1;
    // Tells the caller how far the choice can be relied on: 1 is a unique name match, 0 means that
    // no candidate has the name of the delete, and 2 or more is ambiguous.
    int sameNameCount = 0;
};

// Picks the transfer a delete pairs with among its candidates, preferring the object itself, then a
// free transfer of the same name in the most similar folder.
Choice chooseCandidate(const QList<SyncAction> &actions, const SyncAction &deletion, const QList<int> &candidates,
                       bool trace)
{
    auto isFree = [&actions](int index) { return actions.at(index).status != SyncAction::STATUS_TO_BE_REMOVED; };
    Choice choice;
    // The candidate list must not be empty. The first free candidate is the fallback when no name
    // matches; if none is free, the first one stays, and findFileMoves then decides whether its
    // earlier holder has to give it up.
    choice.transfer = candidates.constFirst();
    for (int index : candidates) {
        if (isFree(index)) {
            choice.transfer = index;
            break;
        }
    }
    for (int index : candidates) {
        const SyncAction &candidate = actions.at(index);
        if (trace)
            qDebug() << "processing candidate:" << qUtf8Printable(candidate.actionTypeText(true))
                     << "oid:" << candidate.objectId << "path:" << printable(candidate.dirPath)
                     << printable(candidate.name);
        if (isSameObject(candidate, deletion)) {
            if (trace)
                qDebug() << "objectId match found!";
            choice.transfer = index;
            // The object itself settles the choice, so names counted so far are dropped and the
            // count only says whether the file kept its name.
            choice.sameNameCount = candidate.name == deletion.name ? 1 : 0;
            break;
        }
        if (candidate.name != deletion.name)
            continue;
        if (trace)
            qDebug() << "same name match found";
        // Counted before the check for a free transfer, so a namesake that is already taken still
        // makes the match ambiguous: one taken and one free namesake give 2.
        ++choice.sameNameCount;
        if (!isFree(index))
            continue;
        const SyncAction &chosen = actions.at(choice.transfer);
        if (choice.sameNameCount == 1) {
            if (trace)
                qDebug() << "first same name match";
            choice.transfer = index;
        } else if (chosen.name != deletion.name) {
            // Reached when an earlier namesake was already taken: the count is past 1, but the
            // choice is still the fallback with another name.
            if (trace)
                qDebug() << "first one was not a name match - replaced with current";
            choice.transfer = index;
        } else if (isBetterFolder(deletion.dirPath, chosen.dirPath, candidate.dirPath, trace)) {
            choice.transfer = index;
        }
    }
    if (trace)
        qDebug() << "same name matches:" << choice.sameNameCount;
    return choice;
}

} // namespace

int MoveRenameImplementation::detectFileMoves(QList<SyncAction> &actions)
{
    m_trace = MoveRenameTrace::isOn();
    QList<SyncAction> moves;
    // A file moved locally shows up as a delete on the server plus an upload, one moved on the
    // server as a local delete plus a download. Each call pairs one of these directions and
    // appends to the same list, so the first count has to be taken in between.
    findFileMoves<SyncAction::DeleteRemoteFile, SyncAction::UploadFile, SyncAction::MoveRenameRemoteFile>(moves,
                                                                                                          actions);
    const qsizetype localMoves = moves.size();
    qInfo().nospace() << "Found " << localMoves << " file(s) moved/renamed locally";
    findFileMoves<SyncAction::DeleteLocalFile, SyncAction::DownloadFile, SyncAction::MoveRenameLocalFile>(moves,
                                                                                                          actions);
    qInfo().nospace() << "Found " << moves.size() - localMoves << " file(s) moved/renamed on the server";
    // During a pass the actions are addressed by index, so entries are only marked there and
    // dropped here in one go. The moves are appended afterwards and are not examined by either
    // pass.
    actions.removeIf([](const SyncAction &action) { return action.status == SyncAction::STATUS_TO_BE_REMOVED; });
    actions.append(moves);
    return static_cast<int>(moves.size());
}

template <SyncAction::ActionType DeleteType, SyncAction::ActionType TransferType, SyncAction::ActionType MoveType>
void MoveRenameImplementation::findFileMoves(QList<SyncAction> &moves, QList<SyncAction> &actions)
{
    if (m_trace)
        qDebug() << "MoveRenameImplementation::findFileMoves START";

    // Transfers by size key, each size in list order; a size is visited from its newest entry.
    QHash<qint64, QList<int>> transfersBySize;
    // Empty ids are left out, so that a delete without an id is not mistaken for one whose object
    // reappears.
    QSet<QString> transferObjectIds;
    QList<int> deletes;
    for (int index = 0; index < actions.size(); ++index) {
        const SyncAction &action = actions.at(index);
        if (action.actionType == TransferType) {
            transfersBySize[transferSizeKey(action)].append(index);
            if (!action.objectId.isEmpty())
                transferObjectIds.insert(action.objectId);
            if (m_trace)
                qDebug() << "found transfer action:" << qUtf8Printable(action.actionTypeText(true))
                         << ": old:" << printable(action.oldDirPath) << "oldName:" << printable(action.oldName)
                         << "new:" << printable(action.dirPath) << " " << printable(action.name);
        } else if (action.actionType == DeleteType) {
            deletes.append(index);
            if (m_trace)
                qDebug() << "found delete action:" << qUtf8Printable(action.actionTypeText(true))
                         << "old:" << printable(action.oldDirPath) << "oldName:" << printable(action.oldName)
                         << "new:" << printable(action.dirPath) << " " << printable(action.name);
        }
    }

    // Deletes whose object reappears somewhere go first, so that they take their own transfer before a
    // content match could.
    QList<int> queue;
    queue.reserve(deletes.size());
    for (int index : std::as_const(deletes)) {
        if (transferObjectIds.contains(actions.at(index).objectId))
            queue.append(index);
    }
    for (int index : std::as_const(deletes)) {
        if (!transferObjectIds.contains(actions.at(index).objectId))
            queue.append(index);
    }

    // Destinations settled by a unique name or by the object id. Later deletes skip them, so such
    // a match is not taken away again.
    QSet<QString> usedPaths;
    QHash<int, int> tentativeMatches; // transfer -> delete
    // Positions of actions whose local file was already hashed, so that a file that yielded an
    // empty checksum is not read again for each further candidate.
    QSet<int> checksumComputed;
    const char *operation = DeleteType == SyncAction::DeleteRemoteFile ? "remote" : "local";

    // The queue can grow while it is walked, as a withdrawn delete is appended for another try, so
    // its size is read anew each round. The loop still ends: a withdrawal puts the path of the
    // transfer into usedPaths, so the same transfer cannot cause a second one.
    for (qsizetype position = 0; position < queue.size(); ++position) {
        const int deleteIndex = queue.at(position);
        SyncAction &deletion = actions[deleteIndex];
        const bool deleteIsRemote = deletion.isRemoteAction();
        const qint64 sizeKey = deleteSizeKey(deletion);
        if (m_trace)
            qDebug() << "processing delete - objectId:" << deletion.objectId << "path:" << location(deletion);

        QList<int> candidates;
        const QList<int> sameSize = transfersBySize.value(sizeKey);
        for (auto it = sameSize.crbegin(); it != sameSize.crend(); ++it) {
            const int transferIndex = *it;
            SyncAction &transfer = actions[transferIndex];
            if (usedPaths.contains(transfer.relativePath()))
                continue;
            if (isSameObject(transfer, deletion)) {
                if (m_trace)
                    qDebug() << "perfect match by objectId found - adding a single candidate, objectId:"
                             << transfer.objectId;
                // Replaces the content matches collected so far: once the object itself is found,
                // no other transfer may compete with it.
                candidates = {transferIndex};
                break;
            }
            // One action of the pair stands for the file on disk, the other for the server's copy.
            // For a remote delete the file on disk belongs to the upload, for a local delete it is
            // the file about to be deleted.
            SyncAction &localSide = deleteIsRemote ? transfer : deletion;
            const SyncAction &serverSide = deleteIsRemote ? deletion : transfer;
            const int localIndex = deleteIsRemote ? transferIndex : deleteIndex;
            if (m_trace)
                qDebug() << "file size match found objectId: " << serverSide.objectId
                         << "size:" << serverSide.remoteSize;
            const QString algorithm = FileUtil::checksumAlgorithm(serverSide.remoteChecksum);
            // The local file is hashed with the algorithm of the server checksum, as the two
            // values could not be compared otherwise; with an unknown algorithm it is not read at
            // all. The result is kept in the action, so later comparisons reuse it.
            if (localSide.localChecksum.isEmpty() && FileUtil::hashAlgorithm(algorithm) != 0 &&
                !checksumComputed.contains(localIndex)) {
                checksumComputed.insert(localIndex);
                localSide.localChecksum = FileUtil::calculateCheckSumLike(algorithm, localSide.localFileOnDisk());
            }
            // Two unknown contents are no evidence: they would merge unrelated files of one size.
            if (!FileUtil::isChecksumEmpty(serverSide.remoteChecksum) &&
                serverSide.remoteChecksum == localSide.localChecksum) {
                if (m_trace)
                    qDebug() << "hash match found, adding a candidate";
                candidates.append(transferIndex);
            }
        }
        if (candidates.isEmpty())
            continue;

        const Choice choice = chooseCandidate(actions, deletion, candidates, m_trace);
        const int chosenIndex = choice.transfer;
        SyncAction &chosen = actions[chosenIndex];
        qInfo() << "Found moved/renamed file: operation=" << operation << "size=" << sizeKey;
        qDebug() << "Found moved/renamed file: operation=" << operation << "size=" << sizeKey
                 << "new location:" << location(chosen) << "old location:" << location(deletion);

        const bool objectMatch = isSameObject(chosen, deletion);
        // A unique name or the object itself is a firm match and may take a transfer from an
        // earlier delete. Say the upload n/a.txt went to the deleted b.txt of equal content with
        // count 0; the deleted a.txt then finds it with count 1, so b.txt loses it and is queued
        // again.
        if (choice.sameNameCount == 1 || objectMatch) {
            usedPaths.insert(chosen.relativePath());
            const auto earlier = tentativeMatches.constFind(chosenIndex);
            if (earlier != tentativeMatches.constEnd()) {
                // Copied out first, because the iterator is no longer valid after the remove
                // below.
                const int earlierDelete = earlier.value();
                SyncAction &withdrawn = actions[earlierDelete];
                if (m_trace)
                    qDebug().nospace() << "The candidate is already matched with: "
                                       << printable(withdrawn.relativePath())
                                       << ", reverting the match and adding back for a re-match";
                withdrawn.status = SyncAction::STATUS_TODO;
                queue.append(earlierDelete);
                tentativeMatches.remove(chosenIndex);
                // The move made for the withdrawn delete is the one that leaves its place.
                const QString withdrawnPath = withdrawn.relativePath();
                for (qsizetype m = 0; m < moves.size(); ++m) {
                    const SyncAction &move = moves.at(m);
                    // The list holds the moves of both directions, so type, object id and old
                    // place have to agree before an entry is taken out.
                    if (move.actionType == MoveType && move.oldObjectId == withdrawn.objectId &&
                        move.oldRelativePath() == withdrawnPath) {
                        moves.removeAt(m);
                        break;
                    }
                }
            }
        } else {
            // With no namesake or several of them the match is weak. It does not displace another
            // weak match; the delete then simply stays a delete.
            const auto holder = tentativeMatches.constFind(chosenIndex);
            if (holder != tentativeMatches.constEnd()) {
                if (m_trace)
                    qDebug().nospace() << "Candidate already used for:"
                                       << printable(actions.at(holder.value()).relativePath()) << ", cannot match";
                continue;
            }
            // Recorded so that a firm match found later can withdraw it.
            tentativeMatches.insert(chosenIndex, deleteIndex);
        }
        qDebug() << "The last move action has" << choice.sameNameCount
                 << "candidate(s) with the same name, objectId match:" << (objectMatch ? "true" : "false");

        SyncAction move = SyncAction::makeMoveRenameAction(chosen, MoveType, sizeKey, deletion.objectId, deletion.name,
                                                           deletion.dirPath);
        // Set explicitly, as the chosen transfer may still be marked for removal from a match that
        // was just withdrawn.
        move.status = SyncAction::STATUS_TODO;
        // A plain rename has count 0 and two namesakes give 2, so both are flagged. In the folder
        // pass, testNode refuses a flagged file, which also keeps its folder from moving as a
        // whole.
        move.ambiguousMatch = choice.sameNameCount != 1;
        moves.append(move);
        // The marks take both halves out of the plan and make chooseCandidate see the transfer as
        // taken, while the list keeps its length and the stored indexes stay right.
        deletion.status = SyncAction::STATUS_TO_BE_REMOVED;
        chosen.status = SyncAction::STATUS_TO_BE_REMOVED;
    }

    if (m_trace)
        qDebug() << "MoveRenameImplementation::findFileMoves END";
}
