#pragma once

#include <QString>

class QTextStream;
class ServiceStore;

// What "--list NAME" prints, read from the store alone (a running service may write it meanwhile):
// the account's safes (names and paths escaped, see printable), and below each safe its objects by path, a file with
// its size and SHA-256, then the share links of the safe in the order they were handed out: number, id, kind, actions,
// address and the path as the request named it.
//   Safe "Team" (TEAMSAFE, id 1001): 1 file, 1 folder, 12 bytes
//     folder  /Docs
//     12  9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08  /Docs/a.txt
//     link 1  5d41402abc4b2a76b9719d911017c592  file  open  https://127.0.0.1:8443/r/#/deep-link/5d41…  /Docs/a.txt
namespace AccountListing {
// The text with what could end or forge a line shown as escapes: "\\" for a backslash, "\n", "\r" and
// "\t", and "\u{XXXX}" for any other character that prints as nothing.
QString printable(const QString &text);
// False, with the reason in error, when the account is not in the store or the store cannot be read.
bool write(ServiceStore &store, const QString &account, QTextStream &out, QString *error);
} // namespace AccountListing
