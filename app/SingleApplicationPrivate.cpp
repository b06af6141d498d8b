/*
 * Takes the single-instance parts down in a fixed order: sender, then the primary's server and
 * role, then the block.
 */
#include "SingleApplicationPrivate.h"

#include "InstanceBlock.h"
#include "InstanceMessageSender.h"
#include "InstanceMessageServer.h"
#include "PrimaryLock.h"

SingleApplicationPrivate::SingleApplicationPrivate(QObject *parent) : QObject(parent) {}

SingleApplicationPrivate::~SingleApplicationPrivate()
{
    sender.reset();
    if (block && primary) {
        // The server stops before the role is released, so a successor does not meet the old
        // listener.
        delete server;
        server = nullptr;
        block->releasePrimary();
    }
    // The block holds a plain pointer to primaryLock, so it must go before that member is
    // destroyed.
    block.reset();
}
