#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// A small file of key material, readable by its owner only (mode 0600, folder 0700).
// Created once with generated content; an existing file is never replaced, since the data
// written under its keys could not be read any more.
namespace SecretFile {

// The folder for per-user key files: the application's local data location.
QString userDataLocation();

// Returns the file's content. When the file does not exist, it is created atomically with the
// generated content (when two processes race, both end up with the winner's content).
// Throws CryptographyFailure when the file cannot be read or created.
QByteArray readOrCreate(const QString &path, const std::function<QByteArray()> &generate);

} // namespace SecretFile
