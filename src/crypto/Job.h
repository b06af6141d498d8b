#pragma once

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>

namespace QKeychain {

class JobPrivate;

// One asynchronous read, write or delete of a named credential-store entry. Started jobs run
// one at a time through the process-wide JobExecutor; the owner destroys the job after finished.
class Job : public QObject
{
    Q_OBJECT
public:
    ~Job() override;

    QString key() const;
    void setKey(const QString &key);
    // The settings object of the alternative backend; it must outlive the job.
    QSettings *settings() const;
    void setSettings(QSettings *settings);
    QString service() const;

    int error() const;
    QString errorString() const;
    bool supportsAttributes() const;

    // Schedules the job; it begins once control reaches the thread's event loop.
    void start();
    Q_INVOKABLE void doStart();

signals:
    void finished(QKeychain::Job *job);

protected:
    Job(JobPrivate *d, QObject *parent);

    JobPrivate *const d;

private:
    friend class JobPrivate;
    friend class JobExecutor;

    void emitFinished();
    void emitFinishedWithError(int error, const QString &errorString);
};

} // namespace QKeychain

Q_DECLARE_METATYPE(QKeychain::Job *)
