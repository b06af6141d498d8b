#pragma once

#include <QString>

#include "FilesafeObjectsTO.h"

// What a finished upload reports: the server's record of what it stored, and the checksum of the
// content sent ("sha256:" and the digest), taken while the file was read. The checksum is empty
// where the file changed while it was sent.
struct UploadedFile
{
    FilesafeObjectsTO stored;
    QString sentChecksum;
};
