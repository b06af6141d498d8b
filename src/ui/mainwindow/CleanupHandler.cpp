#include "CleanupHandler.h"

// PLACEHOLDER: the close and quit interception replaces this file.
CleanupHandler::CleanupHandler(MultiSyncher *, IFileSystemDriverManager *, QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("CleanupHandler"));
}

void CleanupHandler::quitRequested() {}

void CleanupHandler::quitAborted() {}
