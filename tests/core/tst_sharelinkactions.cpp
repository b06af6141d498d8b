// The file managers' ways into a share-link request, written for the user under $XDG_DATA_HOME, and the removal
// of every entry the program writes into the user's desktop folders.
#include "DesktopFileValidation.h"
#include "platform/DesktopEntries.h"
#include "platform/ShareLinkActions.h"
#include "platform/XdgAutostartEntry.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString appName = QStringLiteral("kelvara");

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

ShareLinkActions::Names names(const QString &script = QStringLiteral("Share Kelvara desktop app Link"))
{
    ShareLinkActions::Names names;
    names.application = QStringLiteral("Kelvara desktop app");
    names.action = QStringLiteral("Share Kelvara desktop app Link");
    names.translatedActions.insert(QStringLiteral("de"), QStringLiteral("Kelvara desktop app Link teilen"));
    names.script = script;
    return names;
}

// One line of a desktop entry, "key=value", as written.
QStringList entryLines(const QString &path, const QString &key)
{
    QStringList found;
    for (const QString &line : readAll(path).split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('=')))
            found << line.mid(key.size() + 1);
    }
    return found;
}
} // namespace

class TestShareLinkActions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString data() const { return m_root.filePath(QStringLiteral("data")); }
    QString bin() const { return m_root.filePath(QStringLiteral("My \"Apps\"/bin")); }
    // A stand-in for the start command that writes down the arguments it was given, one a line.
    QString command() const { return bin() + QStringLiteral("/kelvara-start"); }
    QString recorded() const { return m_root.filePath(QStringLiteral("arguments")); }
    QStringList recordedArguments() const { return readAll(recorded()).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    // Runs the Nautilus script as Nautilus runs it: in the shown folder, with the selection as arguments and,
    // for local files, as paths in the environment.
    void runScript(const QString &script, const QStringList &arguments, const QString &selectedPaths)
    {
        QFile::remove(recorded());
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!selectedPaths.isNull())
            environment.insert(QStringLiteral("NAUTILUS_SCRIPT_SELECTED_FILE_PATHS"), selectedPaths);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_root.path());
        process.start(script, arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QVERIFY(
            writeFile(command(), QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >'%1'\n").arg(recorded()).toUtf8()));
        QVERIFY(QFile::setPermissions(command(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void init() { QDir(data()).removeRecursively(); }

    // The application entry carries the share-link action; the Dolphin menu offers it on every file and folder;
    // both run the start command with "-dl" and the path, and name the action as the program's texts do.
    void theEntriesRunTheStartCommandWithTheSharedPath()
    {
        ShareLinkActions actions(data(), appName);
        QVERIFY(actions.install(command(), names()));
        QCOMPARE(actions.applicationEntryPath(), data() + QStringLiteral("/applications/kelvara.desktop"));
        QCOMPARE(actions.dolphinServiceMenuPath(),
                 data() + QStringLiteral("/kio/servicemenus/kelvara-share-link.desktop"));
        const QString exec = XdgAutostartEntry::execValue(command());

        const QString application = actions.applicationEntryPath();
        validateDesktopFile(application);
        QCOMPARE(entryLines(application, QStringLiteral("Exec")),
                 QStringList({exec, exec + QStringLiteral(" -dl %f")}));
        QCOMPARE(entryLines(application, QStringLiteral("Actions")), QStringList{QStringLiteral("share-link;")});
        QCOMPARE(
            entryLines(application, QStringLiteral("Name")),
            QStringList({QStringLiteral("Kelvara desktop app"), QStringLiteral("Share Kelvara desktop app Link")}));
        QCOMPARE(entryLines(application, QStringLiteral("Name[de]")),
                 QStringList{QStringLiteral("Kelvara desktop app Link teilen")});
        QVERIFY(readAll(application).contains(QStringLiteral("\n[Desktop Action share-link]\n")));

        const QString dolphin = actions.dolphinServiceMenuPath();
        QCOMPARE(entryLines(dolphin, QStringLiteral("Exec")), QStringList{exec + QStringLiteral(" -dl %f")});
        QCOMPARE(entryLines(dolphin, QStringLiteral("MimeType")), QStringList{QStringLiteral("all/all;")});
        QCOMPARE(entryLines(dolphin, QStringLiteral("Name")),
                 QStringList{QStringLiteral("Share Kelvara desktop app Link")});
        QCOMPARE(entryLines(dolphin, QStringLiteral("Name[de]")),
                 QStringList{QStringLiteral("Kelvara desktop app Link teilen")});
        QVERIFY(readAll(dolphin).contains(QStringLiteral("\n[Desktop Action shareLink]\n")));
        // Dolphin takes a menu of this folder only when it may run it.
        QVERIFY(QFileInfo(dolphin).isExecutable());
        // Only the user reads them.
        for (const QString &path : {application, dolphin})
            QVERIFY(!(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther)));
    }

    // The Nautilus script bears the action's name and hands the first selected path to the start command.
    void theNautilusScriptAsksForTheFirstSelectedPath()
    {
        ShareLinkActions actions(data(), appName);
        QVERIFY(actions.install(command(), names()));
        const QString script = data() + QStringLiteral("/nautilus/scripts/Share Kelvara desktop app Link");
        QCOMPARE(actions.nautilusScriptPath(names().script), script);
        QVERIFY(QFileInfo(script).isExecutable());
        QCOMPARE(actions.nautilusScripts(), QStringList{script});

        runScript(script, {QStringLiteral("Plan $1 'a'.txt"), QStringLiteral("second.txt")}, QString());
        QCOMPARE(recordedArguments(), QStringList({QStringLiteral("-dl"), QStringLiteral("Plan $1 'a'.txt")}));
        runScript(script, {}, QStringLiteral("/home/u/Team/Plan.txt\n/home/u/Team/second.txt\n"));
        QCOMPARE(recordedArguments(), QStringList({QStringLiteral("-dl"), QStringLiteral("/home/u/Team/Plan.txt")}));
        // Nothing selected: nothing is asked for.
        runScript(script, {}, QString());
        QCOMPARE(recordedArguments(), QStringList());
    }

    // A second start with the same names writes nothing; another language's name takes the place of the script
    // of the earlier one, and scripts of others stay.
    void aRepeatedInstallRewritesOnlyWhatChanged()
    {
        ShareLinkActions actions(data(), appName);
        QVERIFY(actions.install(command(), names()));
        const QString other = data() + QStringLiteral("/nautilus/scripts/Open in Terminal");
        QVERIFY(writeFile(other, "#!/bin/sh\n# Share-link action of someone else\n"));
        const QDateTime written = QFileInfo(actions.applicationEntryPath()).lastModified();
        QTest::qWait(20);
        QVERIFY(actions.install(command(), names()));
        QCOMPARE(QFileInfo(actions.applicationEntryPath()).lastModified(), written);

        QVERIFY(actions.install(command(), names(QStringLiteral("Kelvara desktop app Link teilen"))));
        QCOMPARE(actions.nautilusScripts(),
                 QStringList{actions.nautilusScriptPath(QStringLiteral("Kelvara desktop app Link teilen"))});
        QVERIFY(!QFile::exists(actions.nautilusScriptPath(names().script)));
        QVERIFY(QFile::exists(other));
        // A name that is no file name of the folder does not leave it.
        QVERIFY(!actions.install(command(), names(QStringLiteral(".."))));
    }

    void removeTakesAwayEveryEntryAndOnlyThose()
    {
        ShareLinkActions actions(data(), appName);
        QVERIFY(actions.install(command(), names()));
        const QString other = data() + QStringLiteral("/applications/other.desktop");
        QVERIFY(writeFile(other, "[Desktop Entry]\n"));
        QVERIFY(actions.remove());
        QVERIFY(!QFile::exists(actions.applicationEntryPath()));
        QVERIFY(!QFile::exists(actions.dolphinServiceMenuPath()));
        QVERIFY(actions.nautilusScripts().isEmpty());
        QVERIFY(QFile::exists(other));
        // Nothing there: nothing to fail.
        QVERIFY(actions.remove());
    }

    // The profile removal takes the autostart entry away with the share-link actions, and says so when one of
    // them stays.
    void theProfileRemovalTakesAwayEveryDesktopEntry()
    {
        ShareLinkActions actions(data(), appName);
        XdgAutostartEntry autostart(m_root.filePath(QStringLiteral("config/autostart")), appName);
        QVERIFY(actions.install(command(), names()));
        QVERIFY(autostart.write(command()));
        QVERIFY(DesktopEntries::removeAll(autostart, actions));
        QVERIFY(!autostart.exists());
        QVERIFY(!QFile::exists(actions.applicationEntryPath()));
        QVERIFY(actions.nautilusScripts().isEmpty());

        // An autostart entry that cannot go (a folder in its place) is reported; the others still go.
        QVERIFY(actions.install(command(), names()));
        QVERIFY(QDir().mkpath(autostart.filePath() + QStringLiteral("/in the way")));
        QTest::ignoreMessage(QtWarningMsg, "DesktopEntries::removeAll: the autostart entry could not be removed");
        QVERIFY(!DesktopEntries::removeAll(autostart, actions));
        QVERIFY(!QFile::exists(actions.applicationEntryPath()));
        QVERIFY(QDir(autostart.filePath()).removeRecursively());
    }

    // The running program's entries are those of the user's data folder (the test has its own XDG_DATA_HOME).
    void theRunningProgramUsesTheUsersDataFolder()
    {
        QCoreApplication::setApplicationName(appName);
        ShareLinkActions actions;
        QCOMPARE(actions.applicationEntryPath(), QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                                     QStringLiteral("/applications/kelvara.desktop"));
        QVERIFY(actions.applicationEntryPath().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    }
};

QTEST_GUILESS_MAIN(TestShareLinkActions)
#include "tst_sharelinkactions.moc"
