#pragma once

#include <QFile>
#include <QProcessEnvironment>
#include <QString>

// The environment of a client run under one of the preloaded fault libraries, and the counts they leave.
namespace PreloadedClient {

inline QProcessEnvironment environment(const QString &library)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), library);
    // As for the full-disk client: the sanitizer's runtime no longer comes first.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) +
                                                           QStringLiteral(":verify_asan_link_order=0:detect_leaks=0"));
    return environment;
}

// Under kill_at_call: calls on files inside the watched folders (separated by ":") are counted; killAt
// ("<kind>:<n>") and countsFile may be empty.
inline QProcessEnvironment killAtCall(const QString &library, const QString &watchedFolders, const QString &killAt,
                                      const QString &countsFile)
{
    QProcessEnvironment result = environment(library);
    result.insert(QStringLiteral("KELVARA_KILL_IN"), watchedFolders);
    if (!killAt.isEmpty())
        result.insert(QStringLiteral("KELVARA_KILL_AT"), killAt);
    if (!countsFile.isEmpty())
        result.insert(QStringLiteral("KELVARA_CALL_COUNTS"), countsFile);
    return result;
}

// The count of the kind a finished client wrote; -1 when there is none.
inline long countIn(const QString &countsFile, const QString &kind)
{
    QFile counts(countsFile);
    if (!counts.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : counts.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2 && QString::fromLatin1(parts.at(0)) == kind)
            return parts.at(1).toLong();
    }
    return -1;
}

} // namespace PreloadedClient
