#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// One user's environment for starting the real program: its own HOME, XDG folders and temporary
// folder, so runs see each other only where they should (same user, same build).
class ProgramRun
{
public:
    ProgramRun();
    ~ProgramRun();

    bool isValid() const { return m_folder.isValid(); }
    QString home() const { return m_folder.filePath(QStringLiteral("home")); }
    QString cacheHome() const { return m_folder.filePath(QStringLiteral("cache")); }
    QString runtimeDir() const { return m_folder.filePath(QStringLiteral("runtime")); }

    // Starts the program; the process is ended (kill) when the run ends.
    QProcess *start(const QStringList &arguments, const QString &workingFolder = QString(),
                    const QString &program = QString());
    // The desktop client's log file, empty until it exists.
    QString logFile() const;
    QStringList logLines() const;
    int countLogLines(const QString &text) const;
    // Waits until the log holds at least count lines that contain the text.
    bool waitForLog(const QString &text, int count = 1, int timeoutMs = 60000) const;
    // The folder of crash dumps, the log and "breakpad.log".
    QString dumpFolder() const;

private:
    void removeLeftInstanceBlocks() const;

    QTemporaryDir m_folder;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
