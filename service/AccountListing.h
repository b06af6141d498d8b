#pragma once

#include <QString>

class QTextStream;
class ServiceStore;

// What "--list NAME" prints, read from the store alone (a running service may write it meanwhile):
// the account's safes, and below each safe its objects by path, a file with its size and SHA-256.
//   Safe "Private" (PRIVATE, id 1000): 2 files, 1 folder, 12 bytes
//     folder  /Docs
//     12  9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08  /Docs/a.txt
namespace AccountListing {
// False, with the reason in error, when the account is not in the store or the store cannot be read.
bool write(ServiceStore &store, const QString &account, QTextStream &out, QString *error);
} // namespace AccountListing
