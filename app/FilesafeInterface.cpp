/*
 * Wraps the FilesafeRI constructor so that callers need only forward declarations.
 */
#include "FilesafeInterface.h"

#include "FilesafeRI.h"

FilesafeRI *createFilesafeRI(ISession *session, QObject *parent)
{
    return new FilesafeRI(session, parent);
}
