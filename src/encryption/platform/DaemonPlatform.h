#pragma once

#include <QProcessEnvironment>
#include <QString>

// What starting and supervising a drive daemon needs of the operating system.
namespace DaemonPlatform {
// The daemon's file name with its leading slash, as it is looked for in each candidate folder.
QString executableFileName();
// The local socket that stands for the pipe "\\.\pipe\<name>".
QString socketPathForPipe(const QString &pipeName);
// Makes the daemon look for the pipe where the client listens on it.
void addPipeLocation(QProcessEnvironment &environment, const QString &pipeName);
// Hides a folder from the file manager; dot-names are hidden already here, so nothing is changed.
void setHidden(const QString &path);
// Restricts a socket file to its owner; false when the mode could not be set.
bool restrictToOwner(const QString &socketPath);
// Run in the daemon's child process before its program starts: every descriptor above the standard streams
// closes at the start, so the daemon and its mount helper hold none of the client's files, sockets or pipes.
void closeInheritedDescriptorsOnExec();
} // namespace DaemonPlatform
