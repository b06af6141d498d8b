/*
 * Runs programs as a throwaway user. The constructor lays out a home, XDG and temporary folders
 * below one temporary folder and points a copy of the system environment at them; start() gives
 * that environment to each process and keeps the process. The log methods search the cache folder
 * afresh on every call, so they follow what the programs write. At the end the processes are
 * killed first, then their shared memory is removed, while the folder still exists.
 */
#include "ProgramRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <sys/ipc.h>
#include <sys/shm.h>

ProgramRun::ProgramRun() : m_environment(QProcessEnvironment::systemEnvironment())
{
    for (const char *name : {"home", "config", "cache", "data", "runtime", "tmp"})
        QDir().mkpath(m_folder.filePath(QString::fromLatin1(name)));
    // The XDG rules want the runtime folder open to its owner only, mode 0700.
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_environment.insert(QStringLiteral("HOME"), home());
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
    m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome());
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.filePath(QStringLiteral("data")));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    m_environment.insert(QStringLiteral("TMPDIR"), m_folder.filePath(QStringLiteral("tmp")));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Objects the program keeps until the process ends are no leaks; the crash test needs our own
    // signal handlers, not the sanitizer's.
    m_environment.insert(QStringLiteral("ASAN_OPTIONS"),
                         QStringLiteral("detect_leaks=0:handle_segv=0:allow_user_segv_handler=1"));
}

// Members are destroyed after this body, so the files that ftok() needs are still there for the
// clean-up.
ProgramRun::~ProgramRun()
{
    for (const auto &process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            // Until the killed process has ended it stays attached, and its block would be passed
            // over below.
            process->waitForFinished(10000);
        }
    }
    removeLeftInstanceBlocks();
}

// A killed program never detaches its instance block, and the next run's folder is new, so the system
// would keep every such block. Qt keys each block by ftok() on a file in the run's temporary folder.
void ProgramRun::removeLeftInstanceBlocks() const
{
    const QDir tmp(m_folder.filePath(QStringLiteral("tmp")));
    for (const QString &name : tmp.entryList({QStringLiteral("qipc_sharedmemory_*")}, QDir::Files)) {
        const key_t key = ::ftok(QFile::encodeName(tmp.filePath(name)).constData(), 'Q');
        if (key == -1)
            continue;
        // Size 0 without IPC_CREAT only looks up an existing block and never makes one.
        const int id = ::shmget(key, 0, 0);
        struct shmid_ds state;
        // A block that some process is still attached to is left alone.
        if (id != -1 && ::shmctl(id, IPC_STAT, &state) == 0 && state.shm_nattch == 0)
            ::shmctl(id, IPC_RMID, nullptr);
    }
}

// The run owns the returned process, and the pointer holds until the run is destroyed. A process
// that failed to start is returned too, so the caller checks its state.
QProcess *ProgramRun::start(const QStringList &arguments, const QString &workingFolder, const QString &program)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(m_environment);
    process->setWorkingDirectory(workingFolder.isEmpty() ? home() : workingFolder);
    process->setProgram(program.isEmpty() ? QStringLiteral(KELVARA_PROGRAM) : program);
    process->setArguments(arguments);
    process->start();
    process->waitForStarted(10000);
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

QString ProgramRun::dumpFolder() const
{
    // Here "breakpad.log" counts as well, so the folder is found even before the client's own log
    // exists.
    QDirIterator it(cacheHome(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        return it.fileInfo().absolutePath();
    }
    return QString();
}

QString ProgramRun::logFile() const
{
    QDirIterator it(cacheHome(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() != QLatin1String("breakpad.log"))
            return path;
    }
    return QString();
}

QStringList ProgramRun::logLines() const
{
    const QString path = logFile();
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int ProgramRun::countLogLines(const QString &text) const
{
    int count = 0;
    // A line counts once, however often it contains the text.
    for (const QString &line : logLines())
        count += line.contains(text) ? 1 : 0;
    return count;
}

// Lines already in the log count too: to see a second occurrence after a first, pass 2.
bool ProgramRun::waitForLog(const QString &text, int count, int timeoutMs) const
{
    return QTest::qWaitFor([&]() { return countLogLines(text) >= count; }, timeoutMs);
}
