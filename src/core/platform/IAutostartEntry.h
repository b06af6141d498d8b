#pragma once

#include <QString>

// The desktop's record that starts a program when the user logs in.
class IAutostartEntry
{
public:
    virtual ~IAutostartEntry() = default;

    // True when the entry exists and starts exactly the program at programPath.
    virtual bool startsProgram(const QString &programPath) const = 0;
    virtual bool exists() const = 0;
    // Writes the entry for the program; false when it could not be written.
    virtual bool write(const QString &programPath) = 0;
    // False when an existing entry could not be removed.
    virtual bool remove() = 0;
};
