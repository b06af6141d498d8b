#pragma once

#include "KeychainData.h"

#include <QObject>
#include <QPointer>
#include <QSettings>

namespace QKeychain {

class Job;

// The backend half of a job: performs the whole operation synchronously and always ends
// with the job's finished signal.
class JobPrivate : public QObject
{
    Q_OBJECT
public:
    JobPrivate(const QString &service, Job *q, bool supportsAttributes);

    virtual void execute() = 0;

    Job *const q;
    KeychainData data;
    const bool supportsAttributes;
    int error = 0;
    QString errorString;
    const QString service;
    QPointer<QSettings> settings;
    QString key;

protected:
    void emitFinished();
    void emitFinishedWithError(int code, const QString &text);
};

} // namespace QKeychain
