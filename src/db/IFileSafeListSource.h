#pragma once

#include "Callback.h"
#include "FileSafeRecord.h"

#include <QList>

// The service call that lists the current user's file safes; the file-safe server interface
// answers it. Kept this small so the store does not depend on the whole server interface.
class IFileSafeListSource
{
public:
    virtual ~IFileSafeListSource() = default;

    virtual void getFilesafes(Callback<QList<FileSafeRecord>> callback) = 0;
};
