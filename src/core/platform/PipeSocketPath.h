#pragma once

#include <QString>

// Where a named pipe of the form "\\.\pipe\<name>" lives here: a local socket "<name>" in the user's
// runtime folder, which only the user can enter.
class PipeSocketPath
{
public:
    PipeSocketPath() = delete;
    static QString localPath(const QString &pipePath);
};
