#pragma once

#include <QByteArray>

// Overwrites key material before its buffer is released.
inline void wipeSecret(QByteArray &bytes)
{
    if (!bytes.isEmpty() && !bytes.isDetached()) {
        // A shared buffer belongs to other holders too; dropping our reference is all we may do.
        bytes.clear();
        return;
    }
    bytes.fill('\0');
    bytes.clear();
}
