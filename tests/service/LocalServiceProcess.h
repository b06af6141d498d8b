#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "LoginFixture.h"
#include "ServiceFixture.h"

// Small file helpers of these tests.
namespace ServiceFiles {
inline int modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

inline QString sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

// The sqlite3 command line on the database; its output, or "FAILED" and the output.
inline QByteArray sqlite(const QString &database, const QString &statement)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("sqlite3"), {database, statement});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QByteArrayLiteral("FAILED") + process.readAll();
    return process.readAll().trimmed();
}

// A local folder as the service's listing (LocalServiceProcess::listing) shows a safe synchronised with it:
// "/path" -> "size digest", or "folder".
inline QMap<QString, QString> listingOf(const QString &root)
{
    QMap<QString, QString> listing;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString path = QLatin1Char('/') + QDir(root).relativeFilePath(it.filePath());
        listing.insert(path, it.fileInfo().isDir()
                                 ? QStringLiteral("folder")
                                 : QStringLiteral("%1 %2").arg(it.fileInfo().size()).arg(sha256Of(it.filePath())));
    }
    return listing;
}
} // namespace ServiceFiles

// Fresh data folders below one temporary folder, one for each service a test starts.
class DataFolders
{
public:
    bool isValid() const { return m_root.isValid(); }
    QString next() { return m_root.filePath(QStringLiteral("data-%1").arg(++m_count)); }

private:
    QTemporaryDir m_root;
    int m_count = 0;
};

// The program kelvara-local-service over one data folder, as a test runs it: started on a port of
// its own and stopped with SIGTERM or SIGKILL, or run once for a command.
class LocalServiceProcess
{
public:
    struct Outcome
    {
        int exitCode = -1; // -1 when it did not end by itself
        QString output;    // standard output and error, merged
    };

    LocalServiceProcess(const QString &program, const QString &dataFolder) : m_program(program), m_folder(dataFolder) {}
#ifdef KELVARA_LOCAL_SERVICE_PROGRAM
    // The program this build made, over the folder.
    explicit LocalServiceProcess(const QString &dataFolder)
        : LocalServiceProcess(QStringLiteral(KELVARA_LOCAL_SERVICE_PROGRAM), dataFolder)
    {
    }
#endif

    // What the client side of these tests needs first: the built-in configuration and the login's types.
    static void prepareClientProcess()
    {
        static ConfigManager builtIn;
        builtIn.load(QStringLiteral(":/config.json"));
        ClientConfig::create(&builtIn);
        registerTwoFactorMetaTypes();
        qRegisterMetaType<ILoginRI::Step>("ILoginRI::Step");
    }
    ~LocalServiceProcess()
    {
        stop(SIGKILL);
    }

    const QString &folder() const
    {
        return m_folder;
    }
    quint16 port() const
    {
        return m_port;
    }
    QString baseUrl() const
    {
        return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
    }
    QString password() const
    {
        QFile file(m_folder + QStringLiteral("/password"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }
    // What the running service printed so far.
    QString output()
    {
        if (m_process)
            m_output += QString::fromUtf8(m_process->readAll());
        return m_output;
    }
    qint64 pid() const
    {
        return m_process ? m_process->processId() : 0;
    }
    bool isRunning() const
    {
        return m_process && m_process->state() == QProcess::Running;
    }
    // The running service's resident memory now, and the most it ever had, in KiB (/proc); -1 when unknown.
    qint64 residentKiB() const
    {
        return statusValue("VmRSS:");
    }
    qint64 peakResidentKiB() const
    {
        return statusValue("VmHWM:");
    }

    // Arguments every later start passes besides the data folder and the port (time-outs, say).
    void setServeArguments(const QStringList &arguments)
    {
        m_serveArguments = arguments;
    }
    // A variable of the environment every later start runs in.
    void setEnvironmentValue(const QString &name, const QString &value)
    {
        m_environment.insert(name, value);
    }

    // Starts the service on a free port (or the one given) and waits for its "Listening on" line;
    // false when it ended before, with its output in output().
    bool start(quint16 port = 0)
    {
        stop(SIGKILL);
        m_port = port ? port : unusedLoopbackPort();
        m_output.clear();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->setProcessEnvironment(m_environment);
        m_process->start(m_program, QStringList{QStringLiteral("--data"), m_folder, QStringLiteral("--port"),
                                                QString::number(m_port)} +
                                        m_serveArguments);
        const bool listening = QTest::qWaitFor(
            [this]() {
                return output().contains(QStringLiteral("Listening on ")) || m_process->state() == QProcess::NotRunning;
            },
            60000);
        return listening && m_process->state() == QProcess::Running;
    }

    // Ends the service with the signal and waits for it; its exit code (-1 when killed by the signal).
    int stop(int signal)
    {
        if (!m_process)
            return -1;
        if (m_process->state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process->processId()), signal);
            if (!m_process->waitForFinished(30000)) {
                m_process->kill();
                m_process->waitForFinished();
            }
        }
        output();
        const int code = m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
        m_process.reset();
        return code;
    }

    // Runs the program once with the arguments (after "--data FOLDER") and standard input.
    Outcome run(const QStringList &arguments, const QByteArray &input = QByteArray()) const
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(m_program, QStringList{QStringLiteral("--data"), m_folder} + arguments);
        process.write(input);
        process.closeWriteChannel();
        Outcome outcome;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return outcome;
        }
        outcome.output = QString::fromUtf8(process.readAll());
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        return outcome;
    }

    // The account's objects as "--list" prints them: path -> "size digest" (folders: "folder").
    QMap<QString, QString> listing(const QString &account, QString *failure = nullptr) const
    {
        static const QRegularExpression file(QStringLiteral("^  (\\d+)  ([0-9a-f]{64})  (/.*)$"));
        static const QRegularExpression folder(QStringLiteral("^  folder  (/.*)$"));
        const Outcome listed = run({QStringLiteral("--list"), account});
        QMap<QString, QString> objects;
        if (listed.exitCode != 0 && failure)
            *failure = listed.output;
        for (const QString &line : listed.output.split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch isFile = file.match(line);
            const QRegularExpressionMatch isFolder = folder.match(line);
            if (isFile.hasMatch())
                objects.insert(isFile.captured(3), isFile.captured(1) + QLatin1Char(' ') + isFile.captured(2));
            else if (isFolder.hasMatch())
                objects.insert(isFolder.captured(1), QStringLiteral("folder"));
        }
        return objects;
    }

    // The account's share links as "--list" prints them, in the order they were handed out, each line
    // without its indent: "link NUMBER  ID  file|folder  ACTIONS  URL  PATH".
    QStringList shareLinks(const QString &account, QString *failure = nullptr) const
    {
        const Outcome listed = run({QStringLiteral("--list"), account});
        if (listed.exitCode != 0 && failure)
            *failure = listed.output;
        QStringList links;
        for (const QString &line : listed.output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("  link ")))
                links << line.mid(2);
        }
        return links;
    }

    // Logs the account in over the client's real login, trusting the service's CA; the session then
    // holds the login's key and token. The address is the one this object started, unless given (a
    // service that another process started over the same folder).
    EmptyResult logIn(LoopbackSession &session, const QString &account, const QString &password,
                      const QString &address = QString())
    {
        LoopbackSession::trustCaCertificate(caCertificate());
        session.setSslConfiguration(QSslConfiguration::defaultConfiguration());
        session.setBaseUrl(address.isEmpty() ? baseUrl() : address);
        UserCredUtil credentials{std::make_unique<MemoryKeychain>()};
        LoginRI loginRI(&credentials, nullptr, &session, LoginFixture::device(), nullptr);
        ResultRecorder<Nothing> recorder;
        loginRI.doLogin(User(1, account, QStringLiteral("CUSTOM"), QDateTime()), password,
                        Callback<Nothing>(&recorder, &ResultRecorder<Nothing>::onResult));
        if (!recorder.waitForResult(60000))
            return EmptyResult(ERR_INTERNAL_ERROR, QStringLiteral("no result delivered"));
        return recorder.last();
    }

    // Starts the service (on the port given, or a free one) and logs the account in with the password of
    // the account the first start made; false, with the reason as a warning, when either fails.
    bool startAndLogIn(LoopbackSession &session, const QString &account, quint16 port = 0)
    {
        if (!start(port)) {
            qWarning("the service did not start: %s", qPrintable(output()));
            return false;
        }
        const EmptyResult login = logIn(session, account, password());
        if (!login.isSuccess())
            qWarning("the login failed: %s", qPrintable(login.message()));
        return login.isSuccess();
    }

    QSslCertificate caCertificate() const
    {
        QFile file(m_folder + QStringLiteral("/certificates/ca.pem"));
        return file.open(QIODevice::ReadOnly) ? QSslCertificate(file.readAll()) : QSslCertificate();
    }

private:
    qint64 statusValue(const QByteArray &key) const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
        if (!isRunning() || !status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith(key))
                return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    QString m_program;
    QString m_folder;
    QStringList m_serveArguments;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_process;
    QString m_output;
};
