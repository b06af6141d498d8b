/*
 * Keeps one small JSON file per setting while that setting's folders are being converted. The
 * setting id is part of the file name, so a pending conversion is found by name alone, and read
 * then checks the contents. A conversion calls write before it moves folders and remove at its
 * end; at startup, pendingSettingIds lists what was left over and read supplies the folders to
 * finish or undo it.
 */
#include "ConversionJournal.h"

#include "ClientConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

#include <unistd.h>

namespace {
const QLatin1String recordSuffix(".json");
// A record is a few hundred bytes; anything much larger is not one of ours.
constexpr qint64 largestRecord = 64 * 1024;
} // namespace

// Both write and read use these words, so changing one makes records already on the disk
// unreadable.
QString ConversionJournal::directionName(Direction direction)
{
    return direction == Direction::Encryption ? QStringLiteral("encryption") : QStringLiteral("decryption");
}

QString ConversionJournal::folder()
{
    return QFileInfo(ClientConfig::instance()->databasePath()).absolutePath();
}

QString ConversionJournal::filePrefix()
{
    return ClientConfig::instance()->appNameInternal + QStringLiteral(".conversion.");
}

// Setting 12 gives the prefix followed by "12.json"; pendingSettingIds takes names apart the same
// way, so the two must change together.
QString ConversionJournal::path(int settingId)
{
    return folder() + QLatin1Char('/') + filePrefix() + QString::number(settingId) + recordSuffix;
}

bool ConversionJournal::write(const Entry &entry)
{
    const QJsonObject record{{QStringLiteral("setting_id"), entry.settingId},
                             {QStringLiteral("direction"), directionName(entry.direction)},
                             {QStringLiteral("local_folder"), entry.localFolder},
                             {QStringLiteral("temporary_folder"), entry.temporaryFolder},
                             {QStringLiteral("storage_folder"), entry.storageFolder}};
    QDir().mkpath(folder());
    // QSaveFile writes to a temporary file and renames it in commit, so an older record stays
    // whole until the new one replaces it.
    QSaveFile file(path(entry.settingId));
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("ConversionJournal::write: cannot open %s", qUtf8Printable(file.fileName()));
        return false;
    }
    const QByteArray bytes = QJsonDocument(record).toJson(QJsonDocument::Compact);
    // On the disk before the first folder moves: the record must outlive a power cut as well.
    if (file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0 || !file.commit()) {
        qWarning("ConversionJournal::write: cannot write %s", qUtf8Printable(file.fileName()));
        file.cancelWriting();
        return false;
    }
    return true;
}

// A record that is already gone counts as removed, so calling this twice does no harm.
bool ConversionJournal::remove(int settingId)
{
    const QString file = path(settingId);
    return !QFileInfo::exists(file) || QFile::remove(file);
}

// Looks at existence alone: a damaged record still counts as pending although read returns nothing
// for it.
bool ConversionJournal::isPending(int settingId)
{
    return QFileInfo::exists(path(settingId));
}

std::optional<ConversionJournal::Entry> ConversionJournal::read(int settingId)
{
    QFile file(path(settingId));
    if (!file.open(QIODevice::ReadOnly) || file.size() > largestRecord)
        return std::nullopt;
    // Bytes that are not JSON give an empty object; its id becomes -1 and its folders are empty,
    // so the check below rejects it.
    const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
    Entry entry;
    entry.settingId = record.value(QStringLiteral("setting_id")).toInt(-1);
    const QString direction = record.value(QStringLiteral("direction")).toString();
    entry.localFolder = record.value(QStringLiteral("local_folder")).toString();
    entry.temporaryFolder = record.value(QStringLiteral("temporary_folder")).toString();
    entry.storageFolder = record.value(QStringLiteral("storage_folder")).toString();
    // The id inside must match the one in the file name, so a record copied or renamed to another
    // setting is not applied to that setting's folders.
    if (entry.settingId != settingId || entry.localFolder.isEmpty() || entry.temporaryFolder.isEmpty() ||
        entry.storageFolder.isEmpty())
        return std::nullopt;
    if (direction == directionName(Direction::Encryption))
        entry.direction = Direction::Encryption;
    else if (direction == directionName(Direction::Decryption))
        entry.direction = Direction::Decryption;
    else
        return std::nullopt;
    return entry;
}

QList<int> ConversionJournal::pendingSettingIds()
{
    QList<int> ids;
    const QString prefix = filePrefix();
    // QDir::Hidden is needed for the case that the prefix starts with a dot.
    const QStringList names =
        QDir(folder()).entryList({prefix + QLatin1Char('*') + recordSuffix}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        bool number = false;
        // Cuts off prefix and suffix, leaving "12" for setting 12; a name with anything but a
        // number there is skipped.
        const int id = name.mid(prefix.size(), name.size() - prefix.size() - recordSuffix.size()).toInt(&number);
        if (number)
            ids << id;
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}
