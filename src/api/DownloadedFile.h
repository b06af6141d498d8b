#pragma once

#include <QString>
#include <QtGlobal>

// What a finished download put in place: its size and the checksum of its content ("sha256:" and
// the digest), taken while it was written.
struct DownloadedFile
{
    qint64 size = 0;
    QString checksum;
};
