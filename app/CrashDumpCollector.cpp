/*
 * Tells new crash dumps from those already seen by file name alone, so no separate record is kept.
 * collect lists the dumps, subtracts the names that carry the seen pattern and renames the rest
 * into that pattern.
 */
#include "CrashDumpCollector.h"

#include <QDir>
#include <QSet>

CrashDumpCollector::CrashDumpCollector(QString dumpFolder, QString appNameInternal, QString appVersion)
    : m_dumpFolder(std::move(dumpFolder)), m_appNameInternal(std::move(appNameInternal)),
      m_appVersion(std::move(appVersion))
{
}

bool CrashDumpCollector::collect() const
{
    QDir folder(m_dumpFolder);
    const QStringList all = folder.entryList({QStringLiteral("*.dmp")}, QDir::Files, QDir::Unsorted);
    // The pattern leaves the version open, so dumps renamed under another version still count as
    // seen.
    const QStringList seen =
        folder.entryList({QStringLiteral("%1_*crash_dump_*.dmp").arg(m_appNameInternal)}, QDir::Files, QDir::Unsorted);
    const QSet<QString> seenSet(seen.cbegin(), seen.cend());
    bool found = false;
    for (const QString &name : all) {
        if (seenSet.contains(name))
            continue;
        found = true;
        // For "app", "1.2" and "ab.dmp" this gives "app_1.2_crash_dump_ab.dmp", which the pattern
        // above matches on the next call.
        const QString newName = QStringLiteral("%1_%2_crash_dump_%3").arg(m_appNameInternal, m_appVersion, name);
        // A dump that cannot be renamed is reported again next time.
        if (folder.rename(name, newName))
            qInfo("DravoApplication::collectCrashDumps: new crash dump %s", qUtf8Printable(newName));
    }
    return found;
}
