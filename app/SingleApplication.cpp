/*
 * Decides during construction whether this process is the primary, a running secondary, or a
 * surplus start that reports itself and exits. The constructor derives a name from the
 * application's identity, opens the shared block under its lock and tries to claim the primary
 * role there. A winner starts the message server, and a loser gets a sender instead. Later calls
 * either use that sender or read the block under its lock.
 */
#include "SingleApplication.h"

#include "InstanceBlock.h"
#include "InstanceBlockName.h"
#include "InstanceMessageSender.h"
#include "InstanceMessageServer.h"
#include "platform/LocalSocketFile.h"
#include "PrimaryLock.h"
#include "SingleApplicationPrivate.h"

#include <cstdlib>

SingleApplication::SingleApplication(int &argc, char **argv, bool allowSecondary, int options, int timeoutMs,
                                     const QString &userData)
    : QApplication(argc, argv), d(new SingleApplicationPrivate)
{
    d->options = options;
    // An empty string adds no entry, so userData() returns a list of one item or none.
    if (!userData.isEmpty())
        d->userData.append(userData);
    InstanceBlockName::Inputs inputs;
    inputs.applicationName = QCoreApplication::applicationName();
    inputs.organizationName = QCoreApplication::organizationName();
    inputs.organizationDomain = QCoreApplication::organizationDomain();
    inputs.userData = d->userData;
    // Version and path take part unless excluded, the user name only when asked for. Options 5,
    // User with SecondaryNotification, therefore puts all three into the name's inputs.
    if (!(options & ExcludeAppVersion))
        inputs.applicationVersion = QCoreApplication::applicationVersion();
    if (!(options & ExcludeAppPath))
        inputs.executablePath = QCoreApplication::applicationFilePath();
    if (options & User)
        inputs.userName = LocalSocketFile::currentUserName();
    d->blockName = InstanceBlockName::compute(inputs);
    d->socketPath = LocalSocketFile::pathFor(d->blockName);

    InstanceBlock::sleepBriefly();
    // The lock has its own path beside the message socket's, made from the same name with ".lock"
    // added.
    d->primaryLock = std::make_unique<PrimaryLock>(LocalSocketFile::pathFor(d->blockName + QStringLiteral(".lock")));
    d->block = std::make_unique<InstanceBlock>(d->blockName, d->primaryLock.get());
    QString failure;
    if (!d->block->openLocked(failure)) {
        qCritical("%s", qUtf8Printable(failure));
        abortStart(d->block->errorText());
    }

    quint32 index = 0;
    if (d->block->claimLocked(QCoreApplication::applicationPid(), currentUser().toUtf8(), index)) {
        d->primary = true;
        d->instanceIndex = 0;
        // Runs while the block is still locked, so the server has tried to listen before another
        // start can get in and look for a primary.
        becomePrimary();
        d->block->unlock("SingleApplication: Unable to unlock memory after primary start.");
        return;
    }
    d->instanceIndex = index;
    // Created even when no introduction is made now, because sendToPrimary() depends on it and
    // connects on first use.
    d->sender = std::make_unique<InstanceMessageSender>(d->blockName, d->socketPath, index);
    if (allowSecondary) {
        if (options & SecondaryNotification)
            d->sender->introduce(timeoutMs, InstanceConnectionKind::SecondaryInstance);
        d->block->unlock("SingleApplication: Unable to unlock memory after secondary start.");
        return;
    }
    // Unlocked before the introduction, which can take the whole time-out, so that other starts
    // need not wait for it.
    d->block->unlock("SingleApplication: Unable to unlock memory at end of execution.");
    d->sender->introduce(timeoutMs, InstanceConnectionKind::NewInstance);
    // exit() does not run the destructor of this half-built object, so the shared parts are
    // released by hand first.
    delete d;
    d = nullptr;
    ::exit(EXIT_SUCCESS);
}

SingleApplication::~SingleApplication()
{
    delete d;
}

// Ends the process with a failure code. It deletes d itself, so the text must not refer to
// anything d owns.
void SingleApplication::abortStart(const QString &text)
{
    qCritical("SingleApplication: %s", qUtf8Printable(text));
    delete d;
    d = nullptr;
    ::exit(EXIT_FAILURE);
}

void SingleApplication::becomePrimary()
{
    // The server is a child of d, and its signals are relayed as this object's own, so users
    // connect without knowing the server.
    d->server = new InstanceMessageServer(d->blockName, d->options & SecondaryNotification, d);
    connect(d->server, &InstanceMessageServer::instanceStarted, this, &SingleApplication::instanceStarted);
    connect(d->server, &InstanceMessageServer::receivedMessage, this, &SingleApplication::receivedMessage);
    // A primary that cannot listen carries on; secondaries then fail to reach it within their time-out.
    if (!d->server->listen(d->socketPath))
        qWarning("SingleApplication: the primary cannot listen on %s: %s", qUtf8Printable(d->socketPath),
                 qUtf8Printable(d->server->errorString()));
}

bool SingleApplication::isPrimaryInstance() const
{
    return d->primary;
}

bool SingleApplication::isSecondaryInstance() const
{
    return !d->primary;
}

quint32 SingleApplication::instanceIndex() const
{
    return d->instanceIndex;
}

bool SingleApplication::sendToPrimary(const QByteArray &message, int timeoutMs)
{
    // The sender's absence is tested as well, so the call fails at once instead of using a null
    // pointer.
    if (d->primary || !d->sender)
        return false;
    return d->sender->send(message, timeoutMs);
}

qint64 SingleApplication::primaryPid() const
{
    // Reads under the lock so that a primary change in another process cannot be seen half done;
    // -1 means the lock was not obtained.
    if (!d->block->lock())
        return -1;
    const qint64 pid = d->block->data().primaryPid;
    d->block->unlock("SingleApplication: Unable to unlock memory after reading the primary.");
    return pid;
}

QString SingleApplication::primaryUser() const
{
    if (!d->block->lock())
        return QString();
    const char *name = d->block->data().primaryUser;
    // The name sits in a fixed-size field and may fill it without a terminating zero, so the
    // length is bounded: a 3-byte name gives 3, a full field gives its size.
    const QString user = QString::fromUtf8(name, int(qstrnlen(name, sizeof(InstanceBlockData::primaryUser))));
    d->block->unlock("SingleApplication: Unable to unlock memory after reading the primary.");
    return user;
}

QString SingleApplication::currentUser() const
{
    return LocalSocketFile::currentUserName();
}

QStringList SingleApplication::userData() const
{
    return d->userData;
}

QString SingleApplication::blockName() const
{
    return d->blockName;
}
