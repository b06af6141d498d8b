// Start at login through the desktop's autostart entry, mirrored in the setting "app/auto_start".
#include "DesktopFileValidation.h"
#include "IAppConfig.h"
#include "StartOnStartup.h"
#include "platform/ProgramStartCommand.h"
#include "platform/XdgAutostartEntry.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Settings that record every write.
class RecordingSettings : public IAppConfig
{
public:
    // Removals change the values but do not show up in "writes", which lists the setValue calls.
    void remove(const QStringList &keys) override
    {
        for (const QString &key : keys)
            values.remove(key);
    }
    // A key that was not set gives an invalid QVariant; the second argument makes no difference
    // here.
    QVariant value(const QString &key, bool) override { return values.value(key); }
    void setValue(const QString &key, const QVariant &value, bool appWide) override
    {
        writes.append(key);
        values.insert(key, value);
        // The setting must be stored application-wide. A failing QVERIFY returns from this
        // function alone, so it stands last, after the write has been recorded.
        QVERIFY(appWide);
    }
    QVariantMap values;
    // Keys in the order of the calls, repeats included, so a needless second write shows as a
    // second item.
    QStringList writes;
};

// The cases hand StartOnStartup an entry below m_home and settings held in memory, so they can
// inspect both the file and the stored value. The last case calls the overloads without arguments,
// which find their entry by themselves.
class TestStartOnStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

    QString folder() const { return m_home.filePath(QStringLiteral("autostart")); }

    // A file that cannot be opened gives an empty string, so a search for an Exec line in it fails
    // as it should.
    static QString readAll(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }

private slots:
    void init()
    {
        // Takes away the folder, not just the entry in it, so enabling has to create the folder as
        // well. Without this an entry of the previous row would make the first isEnabled() check
        // fail.
        QDir(folder()).removeRecursively();
        QCoreApplication::setApplicationName(QStringLiteral("kelvara"));
    }

    void enablingWritesAValidEntryAndTheSetting_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << QStringLiteral("/opt/kelvara/Kelvara") << QStringLiteral("\"/opt/kelvara/Kelvara\"");
        QTest::newRow("blank") << QStringLiteral("/home/user/My Apps/Kelvara")
                               << QStringLiteral("\"/home/user/My Apps/Kelvara\"");
        // Two layers of escaping apply. Quoting an Exec argument puts a backslash before the
        // quote, the dollar and the backtick; the string rules of desktop files then double each
        // backslash. So a"b ends up as a\\"b in the file.
        QTest::newRow("shell characters")
            << QStringLiteral("/tmp/a\"b$c`d/Kelvara") << QStringLiteral("\"/tmp/a\\\\\"b\\\\$c\\\\`d/Kelvara\"");
        // Both layers double the backslash, so one in the path becomes four in the file.
        QTest::newRow("backslash") << QStringLiteral("/tmp/a\\b/Kelvara")
                                   << QStringLiteral("\"/tmp/a\\\\\\\\b/Kelvara\"");
        // A percent sign starts a field code in Exec, and %f would be replaced by a file name.
        // Doubled, it stands for itself.
        QTest::newRow("field code look-alike")
            << QStringLiteral("/tmp/100%f/Kelvara") << QStringLiteral("\"/tmp/100%%f/Kelvara\"");
    }
    void enablingWritesAValidEntryAndTheSetting()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        XdgAutostartEntry entry(folder(), QStringLiteral("kelvara"));
        RecordingSettings settings;
        QVERIFY(!StartOnStartup::isEnabled(entry, program));
        QVERIFY(StartOnStartup::enable(entry, program, &settings));
        QVERIFY(StartOnStartup::isEnabled(entry, program));
        QCOMPARE(settings.values.value(QStringLiteral("app/auto_start")), QVariant(true));
        QCOMPARE(entry.filePath(), folder() + QStringLiteral("/kelvara.desktop"));
        // The newlines on both sides pin the whole line, so neither a key such as TryExec nor a
        // longer command can match.
        QVERIFY(readAll(entry.filePath()).contains(QStringLiteral("\nExec=") + exec + QLatin1Char('\n')));
        validateDesktopFile(entry.filePath());

        QVERIFY(StartOnStartup::disable(entry, program, &settings));
        // Disabling deletes the file, while the setting stays behind as an explicit false.
        QVERIFY(!QFile::exists(entry.filePath()));
        QVERIFY(!StartOnStartup::isEnabled(entry, program));
        QCOMPARE(settings.values.value(QStringLiteral("app/auto_start")), QVariant(false));
    }

    void unchangedStateWritesNoSetting()
    {
        XdgAutostartEntry entry(folder(), QStringLiteral("kelvara"));
        RecordingSettings settings;
        const QString program = QStringLiteral("/opt/kelvara/Kelvara");
        // Nothing is enabled yet, so disabling changes nothing and must not touch the setting.
        QVERIFY(StartOnStartup::disable(entry, program, &settings));
        QVERIFY(settings.writes.isEmpty());
        QVERIFY(StartOnStartup::enable(entry, program, &settings));
        QVERIFY(StartOnStartup::enable(entry, program, &settings));
        // Two calls to enable() give one write: the setting is stored when the state changes, not
        // on each call.
        QCOMPARE(settings.writes, QStringList{QStringLiteral("app/auto_start")});
    }

    void anEntryForAnotherCopyCountsAsOff_data()
    {
        QTest::addColumn<QString>("other");
        QTest::newRow("another copy") << "/usr/bin/Kelvara";
        // Differs from the program's path in letter case alone, so the comparison has to be
        // case-sensitive.
        QTest::newRow("letter case") << "/opt/Kelvara/kelvara";
    }
    void anEntryForAnotherCopyCountsAsOff()
    {
        QFETCH(QString, other);
        XdgAutostartEntry entry(folder(), QStringLiteral("kelvara"));
        RecordingSettings settings;
        const QString program = QStringLiteral("/opt/kelvara/Kelvara");
        // Written straight through the entry, so the file exists without StartOnStartup having
        // stored a setting.
        QVERIFY(entry.write(other));
        QVERIFY(!StartOnStartup::isEnabled(entry, program));
        // Disabling leaves the other copy's entry alone; enabling takes it over.
        QVERIFY(StartOnStartup::disable(entry, program, &settings));
        QVERIFY(QFile::exists(entry.filePath()));
        QVERIFY(StartOnStartup::enable(entry, program, &settings));
        QVERIFY(StartOnStartup::isEnabled(entry, program));
        // There is one entry file for all copies, so taking it over switches the other copy off.
        QVERIFY(!StartOnStartup::isEnabled(entry, other));
    }

    void anEntryThatCannotBeWrittenIsReportedAndStoresNothing()
    {
        // The autostart folder's place is taken by a file, so the folder cannot be made.
        QFile blocker(folder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        XdgAutostartEntry entry(folder(), QStringLiteral("kelvara"));
        RecordingSettings settings;
        // Has to be announced before the call that logs it. The test also fails if the warning
        // does not come.
        QTest::ignoreMessage(QtWarningMsg, "StartOnStartup::enable: the autostart entry could not be written");
        QVERIFY(!StartOnStartup::enable(entry, QStringLiteral("/opt/kelvara/Kelvara"), &settings));
        QVERIFY(settings.writes.isEmpty());
        // init() clears this path as a folder and would leave a plain file there, which would
        // block the cases that follow.
        QFile::remove(folder());
    }

    // Beside a program that has its start command (the build puts "kelvara-start" there), the entry runs that
    // command, which starts the local service first; a program without one is started itself.
    void theEntryRunsTheStartCommandBesideTheProgram_data()
    {
        // Three rows cover the two flags; a script that is executable but not there cannot exist.
        QTest::addColumn<bool>("scriptThere");
        QTest::addColumn<bool>("scriptExecutable");
        QTest::newRow("start command") << true << true;
        QTest::newRow("no start command") << false << false;
        QTest::newRow("start command not executable") << true << false;
    }
    void theEntryRunsTheStartCommandBesideTheProgram()
    {
        QFETCH(bool, scriptThere);
        QFETCH(bool, scriptExecutable);
        const QString bin = m_home.filePath(QStringLiteral("build/bin"));
        QVERIFY(QDir().mkpath(bin));
        const QString program = bin + QStringLiteral("/Kelvara");
        const QString script = bin + QStringLiteral("/kelvara-start");
        // This folder lies outside the one init() clears, so a script left by the previous row has
        // to go first, or "no start command" would find one.
        QFile::remove(script);
        if (scriptThere) {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner;
            if (scriptExecutable)
                mode |= QFile::ExeOwner;
            // Set explicitly, so that the execute bit follows the row and not the umask.
            QVERIFY(file.setPermissions(mode));
        }
        const QString command = ProgramStartCommand::forProgram(program);
        // The start command is chosen when it is both present and executable; in the other rows
        // the program's own path comes back. The program file itself is not created here, so the
        // choice may not depend on it.
        QCOMPARE(command, scriptThere && scriptExecutable ? script : program);
        XdgAutostartEntry entry(folder(), QStringLiteral("kelvara"));
        RecordingSettings settings;
        QVERIFY(StartOnStartup::enable(entry, command, &settings));
        // The temporary path differs from run to run, so the expected value is built with
        // execValue(), whose escaping is pinned by literal rows in the table further up.
        QVERIFY(readAll(entry.filePath())
                    .contains(QStringLiteral("\nExec=") + XdgAutostartEntry::execValue(command) + QLatin1Char('\n')));
        validateDesktopFile(entry.filePath());
    }

    // An entry that an earlier version wrote for this program alone runs the start command after the next start;
    // an entry of another copy, one that runs the command already, and a missing one stay as they are.
    void anEarlierEntryOfThisProgramIsRenewed()
    {
        const QString program = QStringLiteral("/opt/kelvara/bin/Kelvara");
        const QString command = QStringLiteral("/opt/kelvara/bin/kelvara-start");
        XdgAutostartEntry entry(folder(), QStringLiteral("kelvara"));
        // Without an entry, renewing returns false and creates none: it must not switch on a start
        // at login that the user does not have.
        QVERIFY(!StartOnStartup::renewEntryOfEarlierVersions(entry, program, command));
        QVERIFY(!entry.exists());

        QVERIFY(entry.write(program));
        QVERIFY(StartOnStartup::renewEntryOfEarlierVersions(entry, program, command));
        QVERIFY(StartOnStartup::isEnabled(entry, command));
        // The result tells whether the entry was rewritten. It already runs the command now, so a
        // repeated call at the next start gives false.
        QVERIFY(!StartOnStartup::renewEntryOfEarlierVersions(entry, program, command));
        QVERIFY(StartOnStartup::isEnabled(entry, command));

        // The entry names neither this program nor its command, so it belongs to another copy and
        // must keep its path.
        QVERIFY(entry.write(QStringLiteral("/usr/bin/Kelvara")));
        QVERIFY(!StartOnStartup::renewEntryOfEarlierVersions(entry, program, command));
        QVERIFY(entry.startsProgram(QStringLiteral("/usr/bin/Kelvara")));
        // Without a start command the program itself is what an entry should run.
        QVERIFY(entry.write(program));
        QVERIFY(!StartOnStartup::renewEntryOfEarlierVersions(entry, program, program));
        QVERIFY(entry.startsProgram(program));
    }

    void theRunningProgramUsesTheUsersAutostartFolder()
    {
        // The test runs with its own XDG_CONFIG_HOME.
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/autostart/kelvara.desktop");
        QCOMPARE(XdgAutostartEntry().filePath(), expected);
        QVERIFY(!StartOnStartup::isEnabled());
        // Writes a real entry at the expected path; the disable() below must remove it again.
        QVERIFY(StartOnStartup::enable());
        QVERIFY(StartOnStartup::isEnabled());
        // The entry is expected to run the test binary itself, as for a program without a start
        // command beside it.
        QVERIFY(readAll(expected).contains(XdgAutostartEntry::execValue(QCoreApplication::applicationFilePath())));
        QVERIFY(StartOnStartup::disable());
        QVERIFY(!QFile::exists(expected));
    }
};

QTEST_GUILESS_MAIN(TestStartOnStartup)
#include "tst_startonstartup.moc"
