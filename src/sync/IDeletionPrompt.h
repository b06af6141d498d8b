#pragma once

#include <QString>

// Asks the user whether a run may delete this many files in the online safe.
class IDeletionPrompt
{
public:
    // True when the run may go on.
    virtual bool promptForTooManyFilesDeleted(const QString &safeName, unsigned count) = 0;

protected:
    // Not deleted through the interface: the application owns the object behind it.
    ~IDeletionPrompt() = default;
};
