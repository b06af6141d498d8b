/*
 * Tests the texts SyncAction gives for action types and statuses: short names, descriptions, help
 * links and the plain enumerator form. A recording translator first collects the texts the class
 * asks for, and the German catalogue must hold a finished translation for each of them. The other
 * tests then compare single texts, in the source language or with a translator installed. Two
 * things are shared between tests: the translators installed in the application, which are removed
 * after each test, and the table of short status names, which keeps the language of its first use.
 */
#include "BrandingTranslator.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "SyncAction.h"
#include "TestApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaEnum>
#include <QSet>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

using ContextText = QPair<QString, QString>;

// Answers no text, but notes every text it is asked for, so the test learns the exact source texts.
class RecordingTranslator : public QTranslator
{
public:
    // A null string makes Qt go on to the next translator or, if there is none, to the source
    // text, so recording changes no result. The set is mutable because this function is const.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        asked.insert({QString::fromUtf8(context), QString::fromUtf8(sourceText)});
        return QString();
    }
    // No catalogue is loaded here, so the base class would report an empty translator.
    bool isEmpty() const override { return false; }

    mutable QSet<ContextText> asked;
};

// The finished translations of the German catalogue, by context and source text.
QHash<ContextText, QString> germanCatalogue()
{
    QHash<ContextText, QString> catalogue;
    QFile file(QStringLiteral(KELVARA_TRANSLATIONS_TS));
    // An unreadable file gives an empty catalogue, which the first test rejects on its own before
    // it looks for missing texts.
    if (!file.open(QIODevice::ReadOnly))
        return catalogue;
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    // In the catalogue a context's name comes before its messages, and each source before its
    // translation, so the two variables hold what belongs to the translation being read. The loop
    // also ends on a parse error, with the entries read so far.
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attribute has to be read first, because readElementText moves the reader on to
            // the closing tag.
            const bool unfinished = xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
            // A plural message holds its forms in child elements.
            const QString translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (!unfinished && !translation.isEmpty())
                catalogue.insert({context, source}, translation);
        }
    }
    return catalogue;
}

ConfigManager *builtInConfiguration()
{
    return TestApplication::loadBuiltInConfiguration();
}

// Deleting a QTranslator also uninstalls it. Only direct children of the application are found, so
// a test that installs its own translator must make the application its parent, or the translator
// stays active in later tests.
void removeTranslators()
{
    qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly));
}

QList<int> enumValues(const QMetaEnum &enumeration)
{
    QList<int> values;
    for (int i = 0; i < enumeration.keyCount(); ++i)
        values.append(enumeration.value(i));
    return values;
}

// The results are dropped; the calls only make SyncAction ask the recorder for its texts. The
// values 55 and 7000 are no enumerators and bring up the fallback texts as well.
void askForEveryText()
{
    for (int type : enumValues(QMetaEnum::fromType<SyncAction::ActionType>()))
        SyncAction::actionTypeToString(type, false);
    SyncAction::actionTypeToString(55, false);
    SyncAction::statusNames();
    QList<int> statuses = enumValues(QMetaEnum::fromType<SyncAction::ActionStatus>());
    statuses << 7000;
    for (int status : statuses) {
        SyncAction::statusToString(status, false);
        SyncAction::statusDescription(status);
        SyncAction::statusHelpUrl(status);
    }
}

} // namespace

class TestSyncActionTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { builtInConfiguration(); }
    // Qt Test calls this after each test function and each data row, also after a failure, so
    // German from one test cannot reach the next.
    void cleanup() { removeTranslators(); }

    // Must stay first: it fills the status table, which a process fills only once.
    void everySourceTextHasItsGermanTranslation();
    void statusTableKeepsItsFirstLanguage();
    void enumeratorForm_data();
    void enumeratorForm();
    void actionTypeTexts_data();
    void actionTypeTexts();
    void statusShortTexts_data();
    void statusShortTexts();
    void statusNamesListSixtyPairsInOrder();
    void statusDescriptions_data();
    void statusDescriptions();
    void helpLinksAreExpanded();
};

void TestSyncActionTexts::everySourceTextHasItsGermanTranslation()
{
    auto *recorder = new RecordingTranslator;
    recorder->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(recorder);
    askForEveryText();
    // The copy is needed because removeTranslators() deletes the recorder.
    QSet<ContextText> asked = recorder->asked;
    removeTranslators();

    // These two checks show that the recorder was really asked, in both contexts. With an empty
    // set nothing would be missing and the test would pass without testing anything.
    QVERIFY(asked.contains({QStringLiteral("SyncAction"), QStringLiteral("Backup then download")}));
    QVERIFY(asked.contains({QStringLiteral("QObject"), QStringLiteral("Unexpected error [code: %1]")}));
    const QHash<ContextText, QString> catalogue = germanCatalogue();
    QVERIFY(!catalogue.isEmpty());
    // Collects all missing texts before failing, so that one run names every gap.
    QStringList missing;
    for (const ContextText &text : asked) {
        if (!catalogue.contains(text))
            missing << text.first + QLatin1String(": ") + text.second;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
    // Placeholders survive translation, so the numbers can still be filled in.
    for (auto it = catalogue.constBegin(); it != catalogue.constEnd(); ++it) {
        // The catalogue may hold texts that were not asked for here; those are skipped. If a
        // translation lost its "%1", arg() would have no place for the number.
        if (asked.contains(it.key()) && it.key().second.contains(QLatin1String("%1")))
            QVERIFY2(it.value().contains(QLatin1String("%1")), qPrintable(it.key().second));
    }
}

// The short status names come from a table that is filled once, while descriptions and type names
// follow the current translator. After German is installed "To do" therefore stays, but the
// download type becomes "Herunterladen".
void TestSyncActionTexts::statusTableKeepsItsFirstLanguage()
{
    // If this test is run alone, this call fills the table before German is installed, so the
    // result does not depend on the first test.
    QCOMPARE(SyncAction::statusToString(SyncAction::STATUS_TODO, false), QStringLiteral("To do"));
    BrandingTranslator::installForLanguageList(builtInConfiguration(), {QStringLiteral("de")});
    QCOMPARE(SyncAction::statusToString(SyncAction::STATUS_TODO, false), QStringLiteral("To do"));
    QCOMPARE(SyncAction::statusNames().at(2).first, QStringLiteral("To do"));
    QCOMPARE(SyncAction::statusDescription(SyncAction::STATUS_TODO),
             QStringLiteral("Diese Datei bzw. dieser Ordner muss synchronisiert werden."));
    QCOMPARE(SyncAction::actionTypeToString(SyncAction::DownloadFile, false), QStringLiteral("Herunterladen"));
    QCOMPARE(SyncAction::actionTypeToString(SyncAction::UpdateLocalFile, false), QStringLiteral("Ungültig [7]"));
    QCOMPARE(SyncAction::statusDescription(SyncAction::WARN_FILE_TOO_BIG),
             QStringLiteral("Die Datei ist zu groß für die Synchronisierung. Die maximale Größe beträgt 2048 MB."));
    QCOMPARE(SyncAction::statusDescription(SyncAction::STATUS_UNDEFINED),
             QStringLiteral("The syncronization status of this file or folder is undefined."));
    // ERR_START has no description of its own and gets the general text with its number filled in,
    // here 100.
    QCOMPARE(SyncAction::statusDescription(SyncAction::ERR_START), QStringLiteral("Unerwarteter Fehler [Code: 100]"));
}

void TestSyncActionTexts::enumeratorForm_data()
{
    QTest::addColumn<bool>("isType");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("download") << true << 6 << "DownloadFile[6]";
    QTest::newRow("update local") << true << 7 << "UpdateLocalFile[7]";
    QTest::newRow("undefined type") << true << -1 << "ActionUndefined[-1]";
    QTest::newRow("unknown type") << true << 55 << "UnknownEnumValue[55]";
    QTest::newRow("quota") << false << 400 << "ERR_QUOTA_EXCEEDED[400]";
    QTest::newRow("unknown status") << false << 55 << "UnknownEnumValue[55]";
    QTest::newRow("far status") << false << 7000 << "UnknownEnumValue[7000]";
}

// German is installed to show that the enumerator form is not translated. The same number is set
// as type and as status, and isType selects which of them is checked, both through the static
// function and through the member.
void TestSyncActionTexts::enumeratorForm()
{
    QFETCH(bool, isType);
    QFETCH(int, value);
    BrandingTranslator::installForLanguageList(builtInConfiguration(), {QStringLiteral("de")});
    QTEST(isType ? SyncAction::actionTypeToString(value, true) : SyncAction::statusToString(value, true), "text");
    SyncAction action;
    action.actionType = static_cast<SyncAction::ActionType>(value);
    action.status = static_cast<SyncAction::ActionStatus>(value);
    QTEST(isType ? action.actionTypeText(true) : action.statusText(true), "text");
}

// The expected texts are in the source language, as cleanup() leaves no translator behind. Types
// can share a text: 0, 1 and 2 give "-", and 8 and 9 both give "Upload", so a type cannot be found
// again from its text.
void TestSyncActionTexts::actionTypeTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("undefined") << -1 << "Undefined";
    QTest::newRow("no action") << 0 << "-";
    QTest::newRow("update state") << 1 << "-";
    QTest::newRow("remove state") << 2 << "-";
    QTest::newRow("resolve") << 3 << "Resolve";
    QTest::newRow("create local") << 4 << "Create local folder";
    QTest::newRow("create remote") << 5 << "Create remote folder";
    QTest::newRow("download") << 6 << "Download";
    // Type 7 has an enumerator, "UpdateLocalFile[7]", but no readable text, so it gets the same
    // fallback as 19, which lies past the last type.
    QTest::newRow("update local") << 7 << "Invalid [7]";
    QTest::newRow("upload") << 8 << "Upload";
    QTest::newRow("update remote") << 9 << "Upload";
    QTest::newRow("delete local file") << 10 << "Delete local file";
    QTest::newRow("delete remote file") << 11 << "Delete remote file";
    QTest::newRow("delete local dir") << 12 << "Delete local folder";
    QTest::newRow("delete remote dir") << 13 << "Delete remote folder";
    QTest::newRow("backup") << 14 << "Backup then download";
    QTest::newRow("move remote dir") << 15 << "Move remote folder";
    QTest::newRow("move local dir") << 16 << "Move local folder";
    QTest::newRow("move remote file") << 17 << "Move remote file";
    QTest::newRow("move local file") << 18 << "Move local file";
    QTest::newRow("outside") << 19 << "Invalid [19]";
}

void TestSyncActionTexts::actionTypeTexts()
{
    QFETCH(int, type);
    QTEST(SyncAction::actionTypeToString(type, false), "text");
}

// The source language is expected although an earlier test installs German, because the table was
// filled before that. A process that filled it under German would fail these rows.
void TestSyncActionTexts::statusShortTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("undefined") << -1 << "Undefined";
    QTest::newRow("ok") << 1 << "Ok";
    QTest::newRow("in progress") << 11 << "Syncing";
    // 12, 141, 142 and 311 have no pair in statusNames(); like the unknown 7000 they fall back to
    // "Error".
    QTest::newRow("to be removed") << 12 << "Error";
    QTest::newRow("warning") << 20 << "Warning";
    QTest::newRow("postbox") << 43 << "Skipped";
    QTest::newRow("path too long") << 27 << "Skipped";
    QTest::newRow("resolved") << 31 << "Resolved";
    QTest::newRow("no remote checksum") << 41 << "Checksum error";
    QTest::newRow("no local checksum") << 121 << "Checksum error";
    QTest::newRow("err start") << 100 << "Error";
    QTest::newRow("internal") << 101 << "Internal error";
    QTest::newRow("mismatch") << 120 << "Type mismatch";
    QTest::newRow("bad folder name") << 124 << "Invalid name";
    QTest::newRow("no remote mtime") << 128 << "Attribute error";
    QTest::newRow("conflict") << 129 << "Attribute conflict";
    QTest::newRow("dir name") << 131 << "Name too long";
    QTest::newRow("not in base") << 140 << "Settings Error";
    QTest::newRow("too big error") << 141 << "Error";
    QTest::newRow("empty error") << 142 << "Error";
    QTest::newRow("dir create") << 200 << "Failed";
    QTest::newRow("remote dir delete") << 206 << "Failed";
    QTest::newRow("move file") << 310 << "Failed";
    QTest::newRow("move dir") << 311 << "Error";
    QTest::newRow("quota") << 400 << "Quota exceeded";
    QTest::newRow("no module") << 401 << "Failed";
    QTest::newRow("denied") << 503 << "Not allowed";
    QTest::newRow("move denied") << 506 << "Failed";
    QTest::newRow("listing") << 910 << "Error";
    QTest::newRow("network") << 980 << "Network error";
    QTest::newRow("generic") << 999 << "Error";
    QTest::newRow("outside") << 7000 << "Error";
}

void TestSyncActionTexts::statusShortTexts()
{
    QFETCH(int, status);
    QTEST(SyncAction::statusToString(status, false), "text");
    SyncAction action;
    action.status = static_cast<SyncAction::ActionStatus>(status);
    QTEST(action.statusText(false), "text");
}

// Fixes the list as a whole: 60 pairs in ascending order of the status number, from -1 to 999. A
// new status with a short name changes the count here.
void TestSyncActionTexts::statusNamesListSixtyPairsInOrder()
{
    const QList<QPair<QString, int>> names = SyncAction::statusNames();
    QCOMPARE(names.size(), 60);
    QCOMPARE(names.first(), qMakePair(QStringLiteral("Undefined"), -1));
    QCOMPARE(names.at(1), qMakePair(QStringLiteral("Ok"), 1));
    QCOMPARE(names.last(), qMakePair(QStringLiteral("Error"), 999));
    QList<int> statuses;
    for (const auto &pair : names)
        statuses << pair.second;
    // These statuses exist in the short text rows above but must not be offered in the list.
    for (int missing : {12, 141, 142, 311})
        QVERIFY(!statuses.contains(missing));
    QList<int> sorted = statuses;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(statuses, sorted);
}

// Descriptions do not depend on the table of short names: 20 has the short text "Warning" but only
// the general description, while 141 is missing from the table and has a description of its own.
void TestSyncActionTexts::statusDescriptions_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("err start") << 100 << "Unexpected error [code: 100]";
    QTest::newRow("to be removed") << 12 << "Unexpected error [code: 12]";
    QTest::newRow("warn start") << 20 << "Unexpected error [code: 20]";
    // The limit is part of the expected text, so changing the 128 characters or the 2048 MB in the
    // built-in configuration or in the code breaks these rows.
    QTest::newRow("file name") << 25
                               << "The file will not be synchronized because its name is too long. Maximum length "
                                  "is 128 characters.";
    QTest::newRow("dir name error") << 131 << "The folder name is too long. Maximum length is 128 characters.";
    QTest::newRow("too big") << 141 << "File is too big to synchronize. Maximum size is 2048 MB.";
    QTest::newRow("empty") << 42 << "File is empty and will not be synchronized.";
    QTest::newRow("move denied") << 506
                                 << "A folder or file of a safe on your computer has been renamed or moved.\nPlease "
                                    "undo the changes or restore the original state of the safe from a backup.";
    QTest::newRow("network") << 980 << "An network error has occurred.";
}

void TestSyncActionTexts::statusDescriptions()
{
    QFETCH(int, status);
    QTEST(SyncAction::statusDescription(status), "text");
    SyncAction action;
    action.status = static_cast<SyncAction::ActionStatus>(status);
    QTEST(action.statusDescription(), "text");
}

// With the English translator installed, links must come out complete, with no "${" placeholder
// left. The statuses 22, 25, 26 and 27 lead to the same help page, 400 leads to the one about
// upgrading.
void TestSyncActionTexts::helpLinksAreExpanded()
{
    auto *english = BrandingTranslator::createEnglish(builtInConfiguration());
    // createEnglish() returns a translator that this test installs itself; the parent lets
    // cleanup() find and delete it.
    english->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(english);
    for (int status : {22, 25, 26, 27}) {
        const QString link = SyncAction::statusHelpUrl(status);
        QVERIFY2(link.startsWith(QLatin1String("https://")) && link.endsWith(QLatin1String("/faq/not-syncing")),
                 qPrintable(link));
        QVERIFY(!link.contains(QLatin1String("${")));
    }
    QVERIFY(SyncAction::statusHelpUrl(400).endsWith(QLatin1String("/faq/upgrade")));
    // A status without a help page gives an empty string, so callers can test for that before they
    // show a link.
    QVERIFY(SyncAction::statusHelpUrl(130).isEmpty());
    SyncAction action;
    action.status = SyncAction::WARN_DIR_NAME_TOO_LONG;
    // The member has to give the same link as the static function does for the number of its
    // status, 26.
    QCOMPARE(action.statusHelpUrl(), SyncAction::statusHelpUrl(26));
}

QTEST_GUILESS_MAIN(TestSyncActionTexts)
#include "tst_syncactiontexts.moc"
