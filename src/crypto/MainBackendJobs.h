#pragma once

#include "JobPrivate.h"

namespace QKeychain {

// The three operations on the platform's credential manager; entries carry attributes.
class ReadPasswordJobPrivate : public JobPrivate
{
    Q_OBJECT
public:
    ReadPasswordJobPrivate(const QString &service, Job *q);
    void execute() override;
};

class WritePasswordJobPrivate : public JobPrivate
{
    Q_OBJECT
public:
    WritePasswordJobPrivate(const QString &service, Job *q);
    void execute() override;
};

class DeletePasswordJobPrivate : public JobPrivate
{
    Q_OBJECT
public:
    DeletePasswordJobPrivate(const QString &service, Job *q);
    void execute() override;
};

} // namespace QKeychain
