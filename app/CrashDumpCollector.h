#pragma once

#include <QString>

// Finds the dumps that crashes left in the dump folder since the last look, and marks each as seen
// by renaming it "<appNameInternal>_<appVersion>_crash_dump_<old name>".
class CrashDumpCollector
{
public:
    CrashDumpCollector(QString dumpFolder, QString appNameInternal, QString appVersion);

    // True when there was at least one new dump.
    bool collect() const;

private:
    QString m_dumpFolder;
    QString m_appNameInternal;
    QString m_appVersion;
};
