#pragma once

#include "JobPrivate.h"

namespace QKeychain {

// The three operations on the protected settings store; entries keep no attributes.
class ReadPasswordJobPrivateAlt : public JobPrivate
{
    Q_OBJECT
public:
    ReadPasswordJobPrivateAlt(const QString &service, Job *q);
    void execute() override;
};

class WritePasswordJobPrivateAlt : public JobPrivate
{
    Q_OBJECT
public:
    WritePasswordJobPrivateAlt(const QString &service, Job *q);
    void execute() override;
};

class DeletePasswordJobPrivateAlt : public JobPrivate
{
    Q_OBJECT
public:
    DeletePasswordJobPrivateAlt(const QString &service, Job *q);
    void execute() override;
};

} // namespace QKeychain
