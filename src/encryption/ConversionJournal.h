#pragma once

#include <QList>
#include <QString>

#include <optional>

// The record of a conversion under way: which setting, which way and its three folders. It is written
// before the first folder moves and removed once the conversion is over, so that a conversion cut short
// (the program killed, the machine switched off) is finished or undone at the next start, and no sync
// runs over the setting's folders while its record is there. One small file per setting, beside the
// database.
class ConversionJournal
{
public:
    enum class Direction { Encryption, Decryption };

    struct Entry
    {
        int settingId = 0;
        Direction direction = Direction::Encryption;
        // Folder paths with "/" separators, as the converter has them.
        QString localFolder;
        QString temporaryFolder;
        QString storageFolder;
    };

    // "encryption" or "decryption", as the record stores it.
    static QString directionName(Direction direction);
    static QString path(int settingId);
    // Written in full and synced to the disk, or not at all; false when it could not be.
    static bool write(const Entry &entry);
    static bool remove(int settingId);
    static bool isPending(int settingId);
    // Empty when the record is missing or damaged.
    static std::optional<Entry> read(int settingId);
    // The settings with a record, in increasing order.
    static QList<int> pendingSettingIds();

private:
    static QString folder();
    static QString filePrefix();
};
