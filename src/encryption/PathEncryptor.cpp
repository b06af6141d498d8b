#include "PathEncryptor.h"

#include "Cesu8.h"
#include "CounterDialog.h"
#include "DravoDatabase.h"
#include "FileUtil.h"
#include "platform/FolderEntries.h"
#include "platform/StorageFolderLock.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {
constexpr qint64 cleanupThresholdBytes = 10000000;
constexpr int finishDelayMs = 1000;

// Folders and files, hidden ones included, links and the dot entries left out, by name.
QFileInfoList entryListing(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoSymLinks |
                                          QDir::NoDotAndDotDot,
                                      QDir::Name);
}

std::runtime_error error(const QString &text)
{
    return std::runtime_error(text.toStdString());
}

QString withoutTrailingSeparator(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool holdsOnlyFolders(const QString &folder)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isSymLink() || !entry.isDir() || !holdsOnlyFolders(entry.absoluteFilePath()))
            return false;
    }
    return true;
}

// A rename on the volume, never a copy: the migration moves entries, it does not duplicate them.
bool renameInPlace(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

quint32 random32()
{
    return quint32(QRandomGenerator::system()->generate64() & 0xFFFFFFFFu);
}
} // namespace

PathEncryptor::PathEncryptor(const SyncSetting &setting) : PathEncryptor(nullptr, setting, 0, 0) {}

PathEncryptor::PathEncryptor(DravoDatabase *progressSink, const SyncSetting &setting, int runningCount, int total)
    : m_setting(setting), m_progressSink(progressSink), m_runningCount(runningCount), m_total(total),
      m_nameCipher(nameKey())
{
}

// Kind 1 has a 16-byte content key, which the daemon doubles for names; the other kinds use theirs.
QByteArray PathEncryptor::nameKey() const
{
    const QByteArray key = m_setting.aesKey();
    return m_setting.encryption() == 1 ? key + key : key;
}

QString PathEncryptor::storageFolder() const
{
    return m_setting.encryptedLocalDir();
}

QString PathEncryptor::indexPath() const
{
    return storageFolder() + QLatin1String(NameIndexFile::fileName);
}

int PathEncryptor::countStorageFiles() const
{
    return countFiles(storageFolder());
}

int PathEncryptor::countFiles(const QString &folder)
{
    int count = 0;
    for (const QFileInfo &entry : entryListing(folder)) {
        ++count;
        if (entry.isDir())
            count += countFiles(entry.absoluteFilePath());
    }
    return count;
}

QString PathEncryptor::encodeOne(const QString &name)
{
    const QByteArray bytes = Cesu8::fromText(name);
    const QByteArray checksum = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    if (checksum.size() != NameIndexFile::checksumSize)
        throw error(QStringLiteral("PathEncryptor::encode SHA256 failed for ") + name);

    const auto known = m_numbersByChecksum.constFind(checksum);
    if (known != m_numbersByChecksum.constEnd()) {
        qInfo() << "PathEncryptor::encodeOne found number: " << known.value();
        return QString::number(known.value());
    }

    NameRecord record;
    record.checksum = checksum;
    record.iv.resize(NameIndexFile::ivSize);
    // A failing random source must not hand out an iv twice.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(record.iv.data()), NameIndexFile::ivSize) != 1)
        throw error(QStringLiteral("PathEncryptor::encodeOne no random iv for ") + name);
    record.number = m_counter + 1;
    if (!m_nameCipher.encrypt(bytes, record.ciphertext, record.iv))
        throw error(QStringLiteral("PathEncryptor::encodeOne encryption failed for ") + name);
    m_counter = record.number;
    qInfo().nospace() << "PathEncryptor::encodeOne new number: " << record.number
                      << " checksum: " << NameIndexFile::hex(record.checksum)
                      << " iv: " << NameIndexFile::hex(record.iv)
                      << " encrypted: " << NameIndexFile::hex(record.ciphertext);
    m_numbersByChecksum.insert(checksum, record.number);
    m_recordsByNumber.insert(record.number, qMakePair(record.iv, record.ciphertext));
    encrypt(record);
    return QString::number(record.number);
}

void PathEncryptor::encrypt(const NameRecord &record)
{
    const QString path = QDir(m_indexFolder).filePath(QLatin1String(NameIndexFile::fileName));
    QFile file(path);
    if (!file.open(QIODevice::Append))
        throw error(QStringLiteral("PathEncryptor::encrypt Could not open IVs file for writing: ") + storageFolder() +
                    QLatin1String(NameIndexFile::fileName));
    qInfo().nospace() << "Storing number: " << record.number << " checksum: " << NameIndexFile::hex(record.checksum)
                      << " iv: " << NameIndexFile::hex(record.iv)
                      << " encrypted: " << NameIndexFile::hex(record.ciphertext);
    // A record that reached the disk only in part would shift every later one.
    if (!NameIndexFile::write(file, record) || !file.flush())
        throw error(QStringLiteral("PathEncryptor::encrypt Could not write to the IVs file: ") + path);
    file.close();
}

int PathEncryptor::migrate()
{
    const QString storage = storageFolder();
    qInfo("PathEncryptor::migrate rootDir");
    qDebug() << "Root dir: " << storage;
    const QFileInfo storageInfo(storage);
    if (storage.isEmpty() || !storageInfo.exists() || !storageInfo.isDir() || !storageInfo.isReadable())
        return m_runningCount;
    qInfo("PathEncryptor::migrate rootDir exists, is directory and is readable");

    const QFileInfo existingIndex(indexPath());
    if (existingIndex.exists() && existingIndex.isFile() && !existingIndex.isSymLink()) {
        qInfo("PathEncryptor::migrate: .iv_list file already exists - aborting the migration");
        return m_runningCount;
    }

    const QString storageRoot = withoutTrailingSeparator(storage);
    QString temporary;
    do {
        temporary = storageRoot + QString::number(random32());
    } while (QFileInfo::exists(temporary));
    if (!QDir().mkpath(temporary)) {
        qCritical("PathEncryptor::migrate Failed to create folder");
        qDebug() << "PathEncryptor::migrate Failed to create folder: " << temporary;
        return m_runningCount;
    }
    // The storage folder's name starts with a dot, and so does the temporary one beside it: it is hidden.
    qInfo() << "PathEncryptor::migrate tempDir: " << temporary;
    m_indexFolder = temporary;

    RollbackList rollback;
    try {
        migrateFolder(storageRoot, temporary, rollback);
    } catch (const std::exception &e) {
        qCritical("PathEncryptor::migrate Failed to migrate data: %s", e.what());
        migrationRollback(rollback);
        return m_runningCount;
    } catch (...) {
        qCritical("PathEncryptor::migrate Failed to migrate data - unknown exception");
        migrationRollback(rollback);
        return m_runningCount;
    }

    // By now the old tree holds only emptied folders; anything the walk left out (a link, a special file) keeps
    // it from being removed.
    if (!holdsOnlyFolders(storageRoot) || !FileUtil::deleteDirContents(storageRoot) || QFileInfo::exists(storageRoot)) {
        qCritical("PathEncryptor::migrate Unable to remove the old root folder");
        migrationRollback(rollback);
        return m_runningCount;
    }
    if (!QDir().rename(temporary, storageRoot))
        qCritical("PathEncryptor::migrate Unable to rename the temp root folder");
    return m_runningCount;
}

void PathEncryptor::migrateFolder(const QString &oldFolder, const QString &newFolder, RollbackList &list)
{
    for (const QFileInfo &entry : entryListing(oldFolder)) {
        const QString target = QDir(newFolder).absoluteFilePath(encodeOne(entry.fileName()));
        qDebug() << "PathEncryptor::migrateFolder old path: " << entry.absoluteFilePath();
        qDebug() << "PathEncryptor::migrateFolder new path: " << target;
        ++m_runningCount;
        if (m_progressSink)
            emit m_progressSink->encryptDatabaseProgress(1);
        if (entry.isDir()) {
            if (!QDir().mkpath(target))
                throw error(QStringLiteral("failed to create folder:") + target);
            try {
                migrateFolder(entry.absoluteFilePath(), target, list);
            } catch (...) {
                // The rollback removes this new folder too, although the walk did not finish it.
                list.append(qMakePair(target, entry.absoluteFilePath()));
                throw;
            }
        } else if (!renameInPlace(entry.absoluteFilePath(), target)) {
            throw error(QStringLiteral("failed to rename file to:") + target);
        }
        list.append(qMakePair(target, entry.absoluteFilePath()));
    }
}

// Files go back one by one; a file that cannot is logged and the others still go back. A folder of the
// list was made new by the walk while its former self stayed in place: it is removed once emptied.
void PathEncryptor::migrationRollback(const RollbackList &list)
{
    QStringList newFolders;
    for (const auto &[newPath, formerPath] : list) {
        const QFileInfo entry(newPath);
        if (entry.isDir() && !entry.isSymLink()) {
            newFolders.append(newPath);
            continue;
        }
        // The removal of the old tree may have got as far as the former folder.
        QDir().mkpath(QFileInfo(formerPath).absolutePath());
        if (!renameInPlace(newPath, formerPath))
            qCritical() << "PathEncryptor::migrationRollback Failed to rollback file: " << newPath;
    }
    // The list holds each folder after everything inside it.
    for (const QString &folder : newFolders) {
        if (!QDir().rmdir(folder))
            qCritical() << "PathEncryptor::migrationRollback Failed to remove the new folder: " << folder;
    }
}

bool PathEncryptor::readIndex(QByteArray *data) const
{
    QFile file(indexPath());
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not open the IVs file in " << storageFolder() << " possibly no files in the encrypted safe";
        return false;
    }
    *data = file.readAll();
    return file.error() == QFileDevice::NoError;
}

QList<NameRecord> PathEncryptor::loadNameEncryptionData()
{
    QByteArray data;
    if (!readIndex(&data))
        return {};
    const NameIndexReading reading = NameIndexFile::parse(data, 0, nameKey());
    if (reading.skippedBytes > 0)
        qWarning() << "PathEncryptor::loadNameEncryptionData skipped" << reading.skippedBytes
                   << "unreadable bytes of the IVs file";
    for (const NameRecord &record : reading.records)
        qInfo().nospace() << "Loaded number: " << record.number << " checksum: " << NameIndexFile::hex(record.checksum)
                          << " iv: " << NameIndexFile::hex(record.iv)
                          << " encrypted: " << NameIndexFile::hex(record.ciphertext);
    return reading.records;
}

void PathEncryptor::tryToCleanup(const QStringList &allPaths)
{
    const QString index = indexPath();
    const QString temporary = index + QString::number(random32());
    const QString backup = temporary + QStringLiteral("-backup");
    bool boxShown = false;
    try {
        const qint64 size = QFileInfo(index).size();
        if (size <= cleanupThresholdBytes)
            return;
        const qint64 pathCount = allPaths.size();
        qInfo().nospace() << "PathEncryptor::tryToCleanup: allPaths entries:" << pathCount
                          << " .iv_list size: " << size << " bytes";
        // Rough test: a record takes about 176 bytes; a file no larger holds few unused names.
        if (pathCount * 176 < size) {
            QSet<QString> names;
            qint64 nameCount = 0;
            qint64 totalLength = 0;
            for (const QString &path : allPaths) {
                for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                    names.insert(name);
                    ++nameCount;
                    totalLength += name.size();
                }
            }
            if (nameCount == 0) {
                qInfo("PathEncryptor::tryToCleanup: no names in allPaths to process");
                return;
            }
            const quint64 averageLength = quint64(totalLength) / quint64(nameCount);
            if (quint64(pathCount) * (averageLength + 56) * 2 < quint64(size)) {
                CounterDialog::showCounter(tr("Encrypted data integrity check"), tr("Integrity check"), false, true);
                boxShown = true;
                cleanUp(names, temporary, backup);
                CounterDialog::finishCounter(finishDelayMs);
                boxShown = false;
            } else {
                qInfo("More accurate test prevented the .iv_list cleanup");
            }
        }
        qInfo("PathEncryptor::tryToCleanup: finished successfully");
    } catch (const std::runtime_error &e) {
        qWarning("PathEncryptor::tryToCleanup: failed");
        qDebug() << "PathEncryptor::tryToCleanup: " << e.what();
        if (boxShown)
            CounterDialog::finishCounter(finishDelayMs);
        QFile::remove(temporary);
        // Without the index at its place the backup is the only copy of it.
        if (QFileInfo::exists(index))
            QFile::remove(backup);
    }
}

void PathEncryptor::cleanUp(const QSet<QString> &names, const QString &temporary, const QString &backup)
{
    const QString index = indexPath();
    // An index that cannot be read gives no records, and a filter over none would keep nothing.
    QByteArray data;
    if (!readIndex(&data))
        throw error(QStringLiteral("Could not read: ") + index);
    const NameIndexReading reading = NameIndexFile::parse(data, 0, nameKey());
    data.clear();
    // Damaged bytes are no name to drop: the rewrite would lose them for good, and with them any
    // chance to read them again.
    if (reading.skippedBytes > 0)
        throw error(QStringLiteral("The IVs file holds unreadable records: ") + index);
    const QList<NameRecord> &records = reading.records;
    const qsizetype readEnd = reading.end;
    qInfo() << "PathEncryptor::tryToCleanup iv_list entries before:" << records.size();

    // The names are decrypted outside the daemon's lock, with the progress box repainting.
    const qint64 total = 2 * qint64(records.size());
    qint64 step = 0;
    QList<bool> nameInUse(records.size(), false);
    for (qsizetype i = 0; i < records.size(); ++i) {
        CounterDialog::updateCounter(step++, total);
        QByteArray clear;
        bool readable = false;
        if (m_nameCipher.decrypt(records.at(i).ciphertext, clear, records.at(i).iv)) {
            const QString name = Cesu8::toText(clear, &readable);
            nameInUse[i] = readable && names.contains(name);
        }
    }

    // The rest runs under the daemon's lock and without the event loop, so that no record the daemon
    // appends now, and no number it stored in the folder, is lost.
    const StorageFolderLock lock(storageFolder());
    if (!lock.isLocked())
        throw error(QStringLiteral("Could not lock: ") + storageFolder());
    QByteArray appended;
    {
        QFile file(index);
        if (!file.open(QIODevice::ReadOnly) || file.size() < readEnd || !file.seek(readEnd))
            throw error(QStringLiteral("Could not read: ") + index);
        appended = file.readAll();
    }
    const NameIndexReading appendedReading = NameIndexFile::parse(appended, 0, nameKey());
    if (appendedReading.skippedBytes > 0)
        throw error(QStringLiteral("The IVs file holds unreadable records: ") + index);
    const QList<NameRecord> &newRecords = appendedReading.records;
    const QSet<quint32> numbers = storedNumbers();

    QList<NameRecord> kept;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (nameInUse.at(i) || numbers.contains(records.at(i).number))
            kept.append(records.at(i));
    }
    kept.append(newRecords);
    qInfo() << "PathEncryptor::tryToCleanup iv_list entries after:" << kept.size();

    QFile file(temporary);
    if (!file.open(QIODevice::Append))
        throw error(QStringLiteral("Could not write to:") + temporary);
    for (const NameRecord &record : kept) {
        if (!NameIndexFile::write(file, record))
            throw error(QStringLiteral("Could not write to:") + temporary);
    }
    // Whatever follows, the new index is on the disk before the old one leaves its place.
    if (!file.flush() || ::fsync(file.handle()) != 0)
        throw error(QStringLiteral("Could not write to:") + temporary);
    file.close();

    qDebug() << "PathEncryptor::tryToCleanup about to move: " << temporary << " to: " << index;
    if (!QFile::rename(index, backup))
        throw error(QStringLiteral("Unable to rename file ") + index + QStringLiteral(" to ") + backup);
    if (!QFile::rename(temporary, index)) {
        QFile::rename(backup, index);
        throw error(QStringLiteral("Unable to rename file ") + temporary + QStringLiteral(" to ") + index);
    }
    QFile::remove(backup);
}

// Every number that names an entry anywhere in the storage folder. A folder that cannot be read ends the
// clean-up: the records of the numbers in it would be dropped.
QSet<quint32> PathEncryptor::storedNumbers() const
{
    QSet<quint32> numbers;
    QStringList folders{withoutTrailingSeparator(storageFolder())};
    while (!folders.isEmpty()) {
        const QString folder = folders.takeLast();
        for (const FolderEntries::Entry &entry : FolderEntries::list(folder)) {
            bool isNumber = false;
            const uint number = entry.name.toUInt(&isNumber, 10);
            if (isNumber)
                numbers.insert(number);
            if (entry.kind == FolderEntries::Entry::Folder)
                folders.append(folder + QLatin1Char('/') + entry.name);
        }
    }
    return numbers;
}
