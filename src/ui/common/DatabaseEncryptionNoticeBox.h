#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

class IClock;

// Shows the one-time re-encryption of the local database in the progress box and keeps the box up for a
// minimum time, so that a fast run does not just flash.
class DatabaseEncryptionNoticeBox : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMinimumShownMs = 2000;
    static constexpr int kFinishDelayMs = 1000;

    // Blocks the calling thread for the given milliseconds.
    using Sleeper = std::function<void(int)>;

    explicit DatabaseEncryptionNoticeBox(QObject *parent = nullptr);
    // Time and sleeping come from the given clock (not owned) and sleeper instead of the system.
    DatabaseEncryptionNoticeBox(IClock *clock, Sleeper sleeper, QObject *parent = nullptr);

    qint32 total() const;
    qint32 processed() const;

public slots:
    void on_encryptDatabaseProgress(long processed);
    void on_totalCountIncreased(long increment);
    void on_encryptDatabase(QString header, QString text);
    void on_databaseEncrypted();

private:
    IClock *m_clock;
    Sleeper m_sleeper;
    qint32 m_total = 0;
    qint32 m_processed = 0;
    QDateTime m_created;
};
