#include "DirUtil.h"

#include "TestSettingsStore.h"

#include "ClientConfig.h"
#include "ConfigManager.h"
#include "EncryptedDirPath.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class TestDirUtil : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    static void setTemplate(const QString &value)
    {
        ClientConfig::instance()->appConfig()->setValue("app/default_folder_name", value, true);
    }
    static QString home() { return QStandardPaths::writableLocation(QStandardPaths::HomeLocation); }

private slots:
    void initTestCase()
    {
        nameSettingsStore();
        static ConfigManager tree;
        tree.load(QStringLiteral(":/config.json"));
        ClientConfig::create(&tree);
        QCOMPARE(ClientConfig::instance()->localSyncDirName, QStringLiteral("Kelvara"));
    }

    void init()
    {
        clearSettingsStore();
        QVERIFY(m_dir.isValid());
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
    }

    void syncRootDefaultsToBrandFolderInHome()
    {
        DirUtil dirs;
        QTest::ignoreMessage(QtInfoMsg, "DirUtil::getSyncRootPath: Result");
        QCOMPARE(dirs.getSyncRootPath(), home() + "/Kelvara");
    }

    void syncRootFromTemplate_data()
    {
        QTest::addColumn<QString>("pathTemplate");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("fallsBack");
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString fallback = home() + "/Kelvara";
        QTest::newRow("documents") << "${DOCUMENTS}/Safe" << documents + "/Safe" << false;
        QTest::newRow("download and brand")
            << "${DOWNLOAD}/${FOLDER_NAME}"
            << QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/Kelvara" << false;
        QTest::newRow("plain path") << "/srv/sync"
                                    << "/srv/sync" << false;
        QTest::newRow("unknown name stays") << "/x/${NOPE}"
                                            << "/x/${NOPE}" << false;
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
        QTest::newRow("separators and dots") << "a\\b/c:d.e"
                                             << "/root/a_b_c_d_e";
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
        QCOMPARE(dirs.buildFolderPath("My.Safe", QString()), m_dir.path() + "/root/My_Safe");
    }

    void encryptedDirPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << "/data/Private"
                                << "/data/.Private-encrypted/";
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
        EncryptedDirPath::make(path);
        QCOMPARE(path, expected);
    }

    void makeUniquePathPrefersThePathItself()
    {
        QCOMPARE(DirUtil::makeUniquePath(m_dir.filePath("Safe")), m_dir.filePath("Safe"));
    }

    void makeUniquePathSkipsTakenCandidates_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder exists") << QStringList{"Safe"} << "Safe_2";
        QTest::newRow("only storage folder exists") << QStringList{".Safe-encrypted"} << "Safe_2";
        QTest::newRow("second taken too") << QStringList{"Safe", "Safe_2"} << "Safe_3";
        QTest::newRow("storage folder of the second") << QStringList{"Safe", ".Safe_2-encrypted"} << "Safe_3";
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
        QTest::newRow("sibling extending the name") << "/data/Safe"
                                                    << "/data/Safe2" << false;
        QTest::newRow("backslashes and trailing slash") << "C:\\data\\Safe"
                                                        << "C:/data/Safe/" << true;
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
        QCOMPARE(DirUtil::isOverlappingPath(b, a), overlapping);
    }
};

QTEST_GUILESS_MAIN(TestDirUtil)
#include "tst_dirutil.moc"
