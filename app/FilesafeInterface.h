#pragma once

class FilesafeRI;
class ISession;
class QObject;

// Builds the file-safe server interface where the store's headers are also needed: the server
// interface's and the store's headers each declare a type named FileSafes, so one file cannot
// include both.
FilesafeRI *createFilesafeRI(ISession *session, QObject *parent);
