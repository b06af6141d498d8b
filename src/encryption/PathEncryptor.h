#pragma once

#include "AESGCMCalculator.h"
#include "NameIndexFile.h"
#include "SyncSetting.h"

#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QStringList>

class DravoDatabase;

// The client's work on the name index ".iv_list" of an encrypted setting's storage folder: the one-time
// move of an older storage folder with clear names to numbered names (migrate), and the rewrite of an
// index that grew far beyond the names still in use (tryToCleanup). Lives for one of these calls.
class PathEncryptor
{
    Q_DECLARE_TR_FUNCTIONS(PathEncryptor)

public:
    // Pairs of (new path, former path), in the order the walk finished them.
    using RollbackList = QList<QPair<QString, QString>>;

    // For the clean-up: no progress sink.
    explicit PathEncryptor(const SyncSetting &setting);
    // For the migration: one progress step per moved entry goes to the sink; runningCount counts the
    // entries of the settings migrated before this one.
    PathEncryptor(DravoDatabase *progressSink, const SyncSetting &setting, int runningCount, int total);

    int countStorageFiles() const;
    static int countFiles(const QString &folder);

    // Returns the running count after this setting.
    int migrate();
    // Drops from an oversized index the records whose names none of the relative paths uses.
    void tryToCleanup(const QStringList &allPaths);

    QList<NameRecord> loadNameEncryptionData();
    // The stored form of one clear name: its number in decimal, made when the name is new.
    QString encodeOne(const QString &name);

private:
    void migrateFolder(const QString &oldFolder, const QString &newFolder, RollbackList &list);
    void migrationRollback(const RollbackList &list);
    void encrypt(const NameRecord &record);
    QByteArray nameKey() const;
    QString storageFolder() const;
    QString indexPath() const;
    bool readIndex(QByteArray *data) const;
    // The records to keep and the replacement of the index; throws on every failure.
    void cleanUp(const QSet<QString> &names, const QString &temporary, const QString &backup);
    QSet<quint32> storedNumbers() const;

    SyncSetting m_setting;
    DravoDatabase *m_progressSink = nullptr;
    int m_runningCount = 0;
    int m_total = 0;
    quint32 m_counter = 0;
    QMap<QByteArray, quint32> m_numbersByChecksum;
    QMap<quint32, QPair<QByteArray, QByteArray>> m_recordsByNumber;
    QString m_indexFolder;
    AESGCMCalculator m_nameCipher;
};
