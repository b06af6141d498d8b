/*
 * Tests the folder logic of DirUtil: the sync root and its path template, cleaned folder names,
 * free names beside taken ones, overlapping paths and unwritable folders, together with the
 * storage names from EncryptedDirPath. The program plays two parts: main normally runs the tests,
 * but with the probe option it answers for one folder and ends. rightsOfAnotherUser relies on
 * that, since it starts the same program again to ask under another user. The configuration is set
 * up once in initTestCase and shared, while init empties the temporary folder before each test.
 * Tests that need a certain sync root set the template before they create their DirUtil.
 */
#include "DirUtil.h"

#include "../UnwritableFolder.h"
#include "TestSettingsStore.h"

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "EncryptedDirPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// Run as a child of this test program under another user: prints whether the folder is unwritable for it.
constexpr char probeOption[] = "--unwritable-probe";
// Used both as user and as group number, for the probe process and for the chown in
// rightsOfAnotherUser. The two places must agree, or the probe would not own the folder it is
// expected to be able to use.
constexpr uid_t unprivileged = 65534;

// What DirUtil::isUnwritableFolder answers for a user without root's rights ("yes" or "no").
QString unwritableForAnotherUser(const QString &path)
{
    // The child is this very executable, so it asks the same DirUtil code as the tests do.
    QProcess probe;
    const QString self = QCoreApplication::applicationFilePath();
    // Root can write nearly anywhere, whatever the rights say, so as root the probe has to give up
    // user, group and supplementary groups through setpriv; a group left over could still grant
    // access. A normal user needs no change and starts the probe directly.
    if (::geteuid() == 0)
        probe.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=%1").arg(unprivileged), QStringLiteral("--regid=%1").arg(unprivileged),
                     QStringLiteral("--clear-groups"), self, QString::fromLatin1(probeOption), path});
    else
        probe.start(self, {QString::fromLatin1(probeOption), path});
    // Also taken when the child could not be started, for example without setpriv. The text
    // returned is neither "yes" nor "no", so the caller's comparison fails and shows it.
    if (!probe.waitForFinished(60000))
        return QStringLiteral("the probe did not finish");
    // The child prints its answer with a line end, which has to go before the text can equal "yes"
    // or "no".
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}
} // namespace

// Rows of the _data functions feed the test of the same name, which fetches the columns by their
// names; a column renamed in one place must be renamed in the other.
class TestDirUtil : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run. Its path stays the same while init renews what is in it.
    QTemporaryDir m_dir;

    static void setTemplate(const QString &value)
    {
        // Goes through the shared ClientConfig, so initTestCase must have created it first.
        ClientConfig::instance()->appConfig()->setValue("app/default_folder_name", value, true);
    }
    static QString home() { return QStandardPaths::writableLocation(QStandardPaths::HomeLocation); }

private slots:
    void initTestCase()
    {
        nameSettingsStore();
        // ClientConfig is handed the address of this object and is used by later tests, so it must
        // outlive this function; hence static.
        static ConfigManager tree;
        tree.load(QStringLiteral(":/config.json"));
        ClientConfig::create(&tree);
        // The expected sync root paths below contain this brand name. Checking it here makes a
        // changed configuration fail at its source and not in each of those tests.
        QCOMPARE(ClientConfig::instance()->localSyncDirName, QStringLiteral("Kelvara"));
    }

    void init()
    {
        clearSettingsStore();
        QVERIFY(m_dir.isValid());
        // This removes the folder itself along with its contents, so it has to be made again
        // before a test can put anything in it.
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
    }

    void syncRootDefaultsToBrandFolderInHome()
    {
        DirUtil dirs;
        // An announced message that does not arrive fails the test, so this line also checks that
        // the result is logged.
        QTest::ignoreMessage(QtInfoMsg, "DirUtil::getSyncRootPath: Result");
        QCOMPARE(dirs.getSyncRootPath(), home() + "/Kelvara");
    }

    void syncRootFromTemplate_data()
    {
        QTest::addColumn<QString>("pathTemplate");
        QTest::addColumn<QString>("expected");
        // True for templates that cannot be resolved and give the default folder, with a warning.
        QTest::addColumn<bool>("fallsBack");
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString fallback = home() + "/Kelvara";
        QTest::newRow("documents") << "${DOCUMENTS}/Safe" << documents + "/Safe" << false;
        QTest::newRow("download and brand")
            << "${DOWNLOAD}/${FOLDER_NAME}"
            << QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/Kelvara" << false;
        QTest::newRow("plain path") << "/srv/sync"
                                    << "/srv/sync" << false;
        // A well-formed placeholder with an unknown name is no error: the text stays as it is and
        // no fallback happens.
        QTest::newRow("unknown name stays") << "/x/${NOPE}"
                                            << "/x/${NOPE}" << false;
        // An opening "${" without its "}" makes the whole template invalid. The next row shows
        // that a resolved placeholder before it does not help: nothing of "${HOME}/" is kept.
        QTest::newRow("unterminated") << "${HOME/sync" << fallback << true;
        QTest::newRow("unterminated after a good one") << "${HOME}/${FOLDER_NAME" << fallback << true;
        QTest::newRow("empty") << "" << fallback << true;
    }
    void syncRootFromTemplate()
    {
        QFETCH(QString, pathTemplate);
        QFETCH(QString, expected);
        QFETCH(bool, fallsBack);
        setTemplate(pathTemplate);
        DirUtil dirs;
        // The warning is checked both ways: rows that fall back must log it, the others must not.
        // The pattern covers this one message, so unrelated warnings do not fail a row.
        if (fallsBack)
            QTest::ignoreMessage(QtWarningMsg, qPrintable("DirUtil::getSyncRootPath: path template '" + pathTemplate +
                                                          "' incorrect, falling back to default location"));
        else
            QTest::failOnWarning(QRegularExpression("^DirUtil::getSyncRootPath: path template"));
        QCOMPARE(dirs.getSyncRootPath(), expected);
    }

    void buildFolderPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Team Safe"
                               << "/root/Team Safe";
        // In C++ source "\\" is a single backslash, so the name is a\b/c:d.e, and its backslash,
        // slash, colon and dot each become one underscore.
        QTest::newRow("separators and dots") << "a\\b/c:d.e"
                                             << "/root/a_b_c_d_e";
        // Five characters, two dots, a backslash, a slash and a colon, give five underscores. Runs
        // are not merged, and the name does not become empty.
        QTest::newRow("only such characters") << "..\\/:"
                                              << "/root/_____";
        QTest::newRow("umlauts stay") << QStringLiteral(u"Büro") << QStringLiteral(u"/root/Büro");
    }
    void buildFolderPath()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        DirUtil dirs;
        QCOMPARE(dirs.buildFolderPath(name, "/root"), expected);
    }

    void buildFolderPathBelowSyncRoot()
    {
        setTemplate(m_dir.path() + "/root");
        DirUtil dirs;
        // With a null base folder the new folder goes below the sync root, here the one from the
        // template just set. The dot in the name is replaced, but the base path is left alone.
        QCOMPARE(dirs.buildFolderPath("My.Safe", QString()), m_dir.path() + "/root/My_Safe");
    }

    void encryptedDirPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << "/data/Private"
                                << "/data/.Private-encrypted/";
        // The separator at the end must not count as the start of an empty last name. The result
        // ends with a separator whether or not the input did.
        QTest::newRow("trailing separator") << "/data/Private/"
                                            << "/data/.Private-encrypted/";
        QTest::newRow("bare name") << "Private"
                                   << ".Private-encrypted/";
    }
    void encryptedDirPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(EncryptedDirPath::of(path), expected);
        // Unlike of, which returns the new path, make changes its argument in place, so it has to
        // come after the comparison that still needs the original.
        EncryptedDirPath::make(path);
        QCOMPARE(path, expected);
    }

    void makeUniquePathPrefersThePathItself()
    {
        // A free path comes back without a suffix; numbers start at 2 only when it is taken.
        QCOMPARE(DirUtil::makeUniquePath(m_dir.filePath("Safe")), m_dir.filePath("Safe"));
    }

    void makeUniquePathSkipsTakenCandidates_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder exists") << QStringList{"Safe"} << "Safe_2";
        // Safe itself is free here, but its storage folder is not. Handing out Safe would pair a
        // new folder with the storage of another one, so both names must be free.
        QTest::newRow("only storage folder exists") << QStringList{".Safe-encrypted"} << "Safe_2";
        QTest::newRow("second taken too") << QStringList{"Safe", "Safe_2"} << "Safe_3";
        // Safe is taken by the folder, Safe_2 by its storage folder alone, so the search goes on
        // to Safe_3.
        QTest::newRow("storage folder of the second") << QStringList{"Safe", ".Safe_2-encrypted"} << "Safe_3";
        // The "file:" mark is for the test only: the loop cuts off its five characters and makes a
        // file in place of a folder.
        QTest::newRow("a file of that name") << QStringList{"file:Safe"} << "Safe_2";
    }
    void makeUniquePathSkipsTakenCandidates()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        for (const QString &name : taken) {
            if (name.startsWith("file:")) {
                QFile file(m_dir.filePath(name.mid(5)));
                QVERIFY(file.open(QIODevice::WriteOnly));
            } else {
                QVERIFY(QDir().mkpath(m_dir.filePath(name)));
            }
        }
        QCOMPARE(DirUtil::makeUniquePath(m_dir.filePath("Safe")), m_dir.filePath(expected));
    }

    void makeUniquePathFailsWhenEverySuffixIsTaken()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath("Safe")));
        // Together with Safe itself, the suffixes 2 to 99 make 99 candidates, which is where the
        // search gives up with an empty path.
        for (int i = 2; i <= 99; ++i)
            QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("Safe_%1").arg(i))));
        QTest::ignoreMessage(QtWarningMsg, "DirUtil::makeUniquePath: every candidate is taken");
        QCOMPARE(DirUtil::makeUniquePath(m_dir.filePath("Safe")), QString());

        // One free place among them is found.
        QVERIFY(QDir(m_dir.filePath("Safe_57")).removeRecursively());
        QCOMPARE(DirUtil::makeUniquePath(m_dir.filePath("Safe")), m_dir.filePath("Safe_57"));
    }

    void makeUniquePathIsAbsolute()
    {
        // The working folder belongs to the whole process. It is set back before the result is
        // compared, because a failed QCOMPARE leaves the function at once.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QVERIFY(QDir().mkpath("Rel"));
        const QString result = DirUtil::makeUniquePath("Rel");
        QDir::setCurrent(previous);
        QCOMPARE(result, m_dir.filePath("Rel_2"));
    }

    void getUniqueFolderPath()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath("Team_Safe")));
        DirUtil dirs;
        // The name is cleaned before the search: Team.Safe becomes Team_Safe, which exists, so the
        // answer is Team_Safe_2. Searching with the raw name would find it free.
        QCOMPARE(dirs.getUniqueFolderPath("Team.Safe", m_dir.path()), m_dir.filePath("Team_Safe_2"));
    }

    void isOverlappingPath_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("overlapping");
        QTest::newRow("equal") << "/data/Safe"
                               << "/data/Safe" << true;
        QTest::newRow("sub-folder") << "/data/Safe"
                                    << "/data/Safe/inner" << true;
        QTest::newRow("parent") << "/data/Safe/inner/"
                                << "/data" << true;
        // "/data/Safe2" starts with the text "/data/Safe" but is no sub-folder of it, so a
        // comparison has to stop at a separator and not at the end of the text.
        QTest::newRow("sibling extending the name") << "/data/Safe"
                                                    << "/data/Safe2" << false;
        QTest::newRow("backslashes and trailing slash") << "C:\\data\\Safe"
                                                        << "C:/data/Safe/" << true;
        // Paths that differ only in case are different folders here.
        QTest::newRow("letter case") << "/data/Safe"
                                     << "/data/safe" << false;
        QTest::newRow("unrelated") << "/a"
                                   << "/b" << false;
    }
    void isOverlappingPath()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, overlapping);
        QCOMPARE(DirUtil::isOverlappingPath(a, b), overlapping);
        // Asked in both orders, since neither path is marked as the outer one.
        QCOMPARE(DirUtil::isOverlappingPath(b, a), overlapping);
    }

    // A folder is unwritable when no file can be made in it, or, not made yet, in the folder it would be made in.
    void unwritableFolders_data()
    {
        QTest::addColumn<QString>("below");
        QTest::addColumn<bool>("unwritable");
        QTest::newRow("the folder itself") << QString() << true;
        QTest::newRow("a folder to be made in it") << QStringLiteral("/new") << true;
        // Neither new nor deeper exists, so the answer must come from the nearest folder that
        // does. The separator at the end must not disturb this.
        QTest::newRow("a folder to be made two levels down") << QStringLiteral("/new/deeper/") << true;
    }
    void unwritableFolders()
    {
        QFETCH(QString, below);
        QFETCH(bool, unwritable);
        UnwritableFolder folder;
        QVERIFY2(folder.isReady(), qPrintable(folder.errorString()));
        QCOMPARE(DirUtil::isUnwritableFolder(folder.path() + below), unwritable);
        // The same path is asked again after only the rights have changed, which shows that the
        // first answer came from them.
        folder.makeWritable();
        QVERIFY(!DirUtil::isUnwritableFolder(folder.path() + below));
    }

    void writableFoldersAndOtherPaths()
    {
        QVERIFY(!DirUtil::isUnwritableFolder(m_dir.path()));
        QVERIFY(!DirUtil::isUnwritableFolder(m_dir.filePath(QStringLiteral("not/made/yet"))));
        // Relative paths count from the working folder.
        QVERIFY(!DirUtil::isUnwritableFolder(QStringLiteral("not made yet")));
        // A file in the way is no folder: making the folder tells of it.
        QFile file(m_dir.filePath(QStringLiteral("a file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Nothing can be made below a file either, but the function answers only for missing
        // rights, so it says no here and also for the empty path.
        QVERIFY(!DirUtil::isUnwritableFolder(file.fileName()));
        QVERIFY(!DirUtil::isUnwritableFolder(file.fileName() + QStringLiteral("/below")));
        QVERIFY(!DirUtil::isUnwritableFolder(QString()));
    }

    // The rights of a folder count for the user who asks: one without write right on it, or without the right to
    // enter it, cannot use it; its owner can.
    void rightsOfAnotherUser()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        // QTemporaryDir makes its folder accessible to the owner alone. Without these rights the
        // probe's user could not reach the three folders inside, and even its own would look
        // unwritable.
        QVERIFY(::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0);
        const QString readOnly = base.filePath(QStringLiteral("read only"));
        const QString locked = base.filePath(QStringLiteral("locked"));
        const QString own = base.filePath(QStringLiteral("own"));
        for (const QString &path : {readOnly, locked, own})
            QVERIFY(QDir().mkpath(path));
        // 0555 lets everyone list and enter the folder but not write. The 0222 below is the
        // reverse: write right without the right to enter, which is not enough to make a file.
        QVERIFY(::chmod(QFile::encodeName(readOnly).constData(), 0555) == 0);
        QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0222) == 0);
        if (::geteuid() == 0) {
            // The probe's user owns this one.
            QVERIFY(::chown(QFile::encodeName(own).constData(), unprivileged, unprivileged) == 0);
        }
        // As root, the probe's user is neither owner nor group of these two, so the last digit of
        // the mode decides. Otherwise the probe runs as the owner, and the first digit does.
        QCOMPARE(unwritableForAnotherUser(readOnly), QStringLiteral("yes"));
        QCOMPARE(unwritableForAnotherUser(readOnly + QStringLiteral("/new")), QStringLiteral("yes"));
        QCOMPARE(unwritableForAnotherUser(locked), QStringLiteral("yes"));
        QCOMPARE(unwritableForAnotherUser(own), QStringLiteral("no"));
        QCOMPARE(unwritableForAnotherUser(own + QStringLiteral("/new")), QStringLiteral("no"));
        for (const QString &path : {readOnly, locked})
            ::chmod(QFile::encodeName(path).constData(), 0755);
    }
};

int main(int argc, char **argv)
{
    // This must come before qExec, which would take the option for one of its own. The three
    // arguments are the program, the option and the folder.
    if (argc == 3 && std::strcmp(argv[1], probeOption) == 0) {
        QCoreApplication app(argc, argv);
        // The answer travels as text on standard output, where unwritableForAnotherUser reads it;
        // the exit code is 0 either way.
        std::puts(DirUtil::isUnwritableFolder(QString::fromLocal8Bit(argv[2])) ? "yes" : "no");
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestDirUtil test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_dirutil.moc"
