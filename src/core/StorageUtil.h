#pragma once

#include <QObject>
#include <QString>

class IStorageMessages;
class QStorageInfo;

// Local storage: showing a file in the file manager, the free-space check before large writes, logging the
// volumes, and the cached local size of each sync setting. A QObject only for its translation context.
class StorageUtil : public QObject
{
    Q_OBJECT

public:
    // Results of canAllocate; the values are those of the client's error codes.
    static constexpr int Allocatable = 0;
    static constexpr int NotEnoughSpace = 34;
    static constexpr int StorageUnavailable = 36;
    // Kept free on every volume.
    static constexpr qint64 ReserveBytes = 100000000;

    // What canAllocate needs to know of a volume.
    struct VolumeState
    {
        bool valid = false;
        bool ready = false;
        bool writable = false;
        qint64 availableBytes = 0;
    };

    static void showInGraphicalShell(const QString &path);

    // 0 when the volume of path can take needed bytes and keep the reserve; NotEnoughSpace or
    // StorageUnavailable otherwise, shown to the user as well when showErrors is set.
    static int canAllocate(qint64 needed, const QString &path, bool showErrors);
    // The same decision for a volume already examined.
    static int canAllocate(qint64 needed, const QString &path, const VolumeState &volume, bool showErrors);
    static VolumeState volumeState(const QStorageInfo &info, const QString &path);

    static void logStorageInfo(const QStorageInfo &info, const QString &path);
    static void logAllStorageInfo();

    static void showNotEnoughSpaceMessage();
    static void showReadOnlyMessage();
    static void showInvalidStateMessage();
    // Not owned; null removes it, and the messages then only go to the log.
    static void setMessagePresenter(IStorageMessages *presenter);
    static IStorageMessages *messagePresenter();

    static void setSyncSettingSize(unsigned id, quint64 size);
    static qint64 syncSettingSize(unsigned id);

private:
    static void showMessage(const QString &text);
};
