/*
 * Installs translators for different language lists over the built-in configuration and compares
 * what the application then answers: texts, placeholders, key names, dates and log lines. Some
 * tests ask the application, where all installed translators take part, and others ask a single
 * translator directly to see what it answers alone. They share the configuration tree, the
 * installed translators and the default locale, which cleanup() resets between them. Expected log
 * lines are announced before the call that writes them.
 */
#include <QKeySequence>
#include <QLocale>
#include <QtTest>

#include "BrandingTranslator.h"
#include "TestApplication.h"

#include "ClientConfig.h"
#include "ConfigManager.h"

namespace {
// The tree that main() loaded, reached through ClientConfig, which therefore has to exist first.
// It is shared by all tests, so a value written here stays until it is put back.
ConfigManager *tree()
{
    return ClientConfig::instance()->config;
}

void removeTranslators()
{
    // The installed translators are direct children of the application. A file translator wrapped
    // by one of them is its child and goes with it.
    qDeleteAll(qApp->findChildren<BrandingTranslator *>(Qt::FindDirectChildrenOnly));
}

// Asks the installed translators, the latest first, and returns the source text itself when none
// of them answers.
QString translated(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}

// In English the source is also the answer. What shows that an English file was loaded are the
// platform words, whose sources are keys such as OS_NAME and would otherwise appear as they stand.
const char kTestSentence[] = "This sentence is in English.";
const char kGermanSentence[] = "Dieser Satz ist in deutscher Sprache.";
} // namespace

class TestBrandingTranslator : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, also after a failed comparison, so the next
    // one starts without translators or a language setting.
    void cleanup()
    {
        removeTranslators();
        tree()->deleteValue(QStringLiteral("ui/language"));
        // Installing a language also sets the default locale, which would otherwise reach the next
        // test's dates.
        QLocale::setDefault(QLocale::system());
    }

    void picksTheCatalogueForTheLanguages_data()
    {
        QTest::addColumn<QStringList>("languages");
        // Each entry is "prefix/language" and becomes one expected log line: "win_/de" stands for
        // :/trl/win_de.qm.
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("keyLogin");
        QTest::addColumn<QString>("yes");
        QTest::newRow("de") << QStringList{"de"} << QStringList{"win_/de", "sync_/de"} << kGermanSentence
                            << "Anmeldeschlüssel"
                            << "Ja";
        // Qt's own fall-back cuts file names only at "_" and ".", so de-CH alone would find nothing.
        QTest::newRow("de-CH en-US") << QStringList{"de-CH", "en-US"} << QStringList{"win_/de", "sync_/de"}
                                     << kGermanSentence << "Anmeldeschlüssel"
                                     << "Ja";
        // The search ends at en, so German listed later is not used.
        QTest::newRow("en-US de-DE") << QStringList{"en-US", "de-DE"} << QStringList{"win_/en"} << kTestSentence
                                     << "Keyring Key"
                                     << "Yes";
        // A language without a file of its own keeps the English texts, and its platform words are English
        // too, not their keys.
        QTest::newRow("fr-FR") << QStringList{"fr-FR"} << QStringList{"win_/en"} << kTestSentence << "Keyring Key"
                               << "Yes";
        // The system locale of a session without a language.
        QTest::newRow("C") << QStringList{"C"} << QStringList{"win_/en"} << kTestSentence << "Keyring Key"
                           << "Yes";
    }

    void picksTheCatalogueForTheLanguages()
    {
        QFETCH(QStringList, languages);
        QFETCH(QStringList, loaded);
        QFETCH(QString, sentence);
        QFETCH(QString, keyLogin);
        QFETCH(QString, yes);
        for (const QString &file : loaded) {
            const QString prefix = file.section('/', 0, 0);
            const QString lang = file.section('/', 1, 1);
            // A message announced here and then not logged fails the test, so these lines check
            // that the files were loaded. They have to come before the install call.
            QTest::ignoreMessage(QtInfoMsg,
                                 QRegularExpression(QStringLiteral("^BrandingTranslator::install: lang=%1: translation "
                                                                   "loaded: ':/trl'/':/trl/%2%1.qm'$")
                                                        .arg(lang, prefix)));
        }
        // The install has to log the test sentence too, already in the language it has just put in
        // place.
        QTest::ignoreMessage(QtInfoMsg, qPrintable("Translation test: " + sentence));
        BrandingTranslator::installForLanguageList(tree(), languages);
        QCOMPARE(translated("BrandingTranslator", kTestSentence), sentence);
        // A key answered by the platform file. It is the same word in each row, while the key
        // login's name below changes with the language.
        QCOMPARE(translated("QObject", "OS_NAME"), QStringLiteral("Linux"));
        QCOMPARE(translated("QObject", "BIOMETRIC_LOGIN_NAME"), keyLogin);
        QCOMPARE(translated("MessageBoxDialog", "Yes"), yes);
    }

    // Qt's own dialogs and key names come from Qt's catalogue of the language (Debian's qt6-translations-l10n):
    // the folder chooser and the menus' shortcuts were English in a German program.
    void qtsOwnTextsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("lookIn");
        QTest::addColumn<QString>("choose");
        QTest::addColumn<QString>("quitKeys");
        QTest::newRow("de") << "de"
                            << "Suchen in:"
                            << "&Auswählen"
                            << "Strg+Q";
        QTest::newRow("en") << "en"
                            << "Look in:"
                            << "&Choose"
                            << "Ctrl+Q";
    }
    void qtsOwnTextsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, lookIn);
        QFETCH(QString, choose);
        QFETCH(QString, quitKeys);
        BrandingTranslator::installForLanguageList(tree(), {language});
        QCOMPARE(translated("QFileDialog", "Look in:"), lookIn);
        QCOMPARE(translated("QFileDialog", "&Choose"), choose);
        // NativeText runs the modifier names through the translators, so "Strg" shows that Qt's
        // own catalogue is installed. PortableText would give "Ctrl+Q" in any language.
        QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_Q).toString(QKeySequence::NativeText), quitKeys);
    }

    void settingsLanguageWins()
    {
        // Goes through install(), which reads the setting, where the other tests hand their list
        // to installForLanguageList().
        tree()->writeString(QStringLiteral("ui/language"), QStringLiteral("de"));
        QTest::ignoreMessage(QtInfoMsg, "BrandingTranslator::install: Set language by settings: de");
        QTest::ignoreMessage(QtInfoMsg, "BrandingTranslator::initTranslations: ui languages: de");
        BrandingTranslator::install(tree());
        QCOMPARE(translated("BrandingTranslator", kTestSentence), QString::fromUtf8(kGermanSentence));
        // The property does not follow the setting: it is expected to be "C" while the texts are
        // German.
        QCOMPARE(qApp->property("ui_lang").toString(), QStringLiteral("C"));
    }

    void fillsBrandPlaceholders()
    {
        BrandingTranslator::installForLanguageList(tree(), {"de"});
        // Translated by the German file and expanded with its language.
        const QString notice = translated(
            "ApplicationLog", "You are currently using ${APP_NAME} in extended analysis mode.<br />This allows "
                              "us to respond faster to your support requests.<br />Please note that in extended "
                              "analysis mode, file or folder names may be<br />visible in the log file.<br /><br "
                              "/>Do you want to exit the extended analysis mode?");
        // Comparing the beginning is enough, as it holds both the German wording and the expanded
        // product name.
        QVERIFY2(notice.startsWith(QStringLiteral("Sie verwenden Kelvara Desktop-App derzeit")), qPrintable(notice));
        // Not in any file: the English instance expands the source text with its own language.
        QCOMPARE(translated("Anywhere", "Help: ${URL_HELP}"), QStringLiteral("Help: https://help.kelvara.example"));
        // German is installed, yet the address has "/en/", because the text is in no German file
        // and the English instance answers it.
        QCOMPARE(translated("Anywhere", "${URL_DOWNLOAD}"), QStringLiteral("https://www.kelvara.example/en/downloads"));
        // A dollar sign without a brace after it starts no placeholder and has to come through
        // unchanged.
        QCOMPARE(translated("Anywhere", "Costs $5 a month"), QStringLiteral("Costs $5 a month"));
        QCOMPARE(translated("Anywhere", "No placeholder"), QStringLiteral("No placeholder"));
    }

    void theProductNameTakesTheCataloguesForm_data()
    {
        QTest::addColumn<QStringList>("languages");
        // The name to put into the tree for the install. Empty leaves the configured one.
        QTest::addColumn<QString>("appName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("German") << QStringList{"de"} << QString() << QStringLiteral("Kelvara Desktop-App");
        QTest::newRow("English") << QStringList{"en"} << QString() << QStringLiteral("Kelvara desktop app");
        // A brand whose name the catalogue has no form for keeps the name its brand file gives.
        QTest::newRow("German, other brand")
            << QStringList{"de"} << QStringLiteral("Ostmark Safe Client") << QStringLiteral("Ostmark Safe Client");
    }

    void theProductNameTakesTheCataloguesForm()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, appName);
        QFETCH(QString, shown);
        const QString key = QStringLiteral("brand/appName");
        const QString brandName = tree()->readString(key);
        // The rows count on this name. If an earlier test had left another one in the tree, it
        // would show here and not as a puzzling difference further down.
        QCOMPARE(brandName, QStringLiteral("Kelvara desktop app"));
        if (!appName.isEmpty())
            tree()->writeString(key, appName);
        BrandingTranslator::installForLanguageList(tree(), languages);
        // Put back before the first comparison, since a failing one returns at once and would
        // leave the row's name to later tests. The checks below still expect that name, so the
        // translators have to keep what they read at the install.
        tree()->writeString(key, brandName);
        const bool german = languages.first() == QLatin1String("de");
        // A text of the German file, a text of no file (the English instance answers it) and a form's title.
        const QString notice = translated(
            "ApplicationLog", "You are currently using ${APP_NAME} in extended analysis mode.<br />This allows "
                              "us to respond faster to your support requests.<br />Please note that in extended "
                              "analysis mode, file or folder names may be<br />visible in the log file.<br /><br "
                              "/>Do you want to exit the extended analysis mode?");
        // The shown name is filled in afterwards: the first row has to begin with "Sie verwenden
        // Kelvara Desktop-App derzeit".
        const QString start =
            german ? QStringLiteral("Sie verwenden %1 derzeit") : QStringLiteral("You are currently using %1 in");
        QVERIFY2(notice.startsWith(start.arg(shown)), qPrintable(notice));
        QCOMPARE(translated("AboutDialog", "About ${APP_NAME}"),
                 (german ? QStringLiteral("Über %1") : QStringLiteral("About %1")).arg(shown));
        // A text of no file gets the name as the brand gives it, without the catalogue's form: the
        // German row expects "Kelvara desktop app" here, not "Kelvara Desktop-App".
        QCOMPARE(translated("Anywhere", "${APP_NAME}"), appName.isEmpty() ? brandName : appName);
    }

    void languageValuesFollowTheTag_data()
    {
        QTest::addColumn<QString>("language");
        // Two expansions with a bar between them. The second is empty for "de", and otherwise an
        // underscore and the whole tag, as in "_de-CH".
        QTest::addColumn<QString>("expanded");
        QTest::newRow("de") << "de"
                            << "https://www.kelvara.example/de/downloads|";
        QTest::newRow("de-CH") << "de-CH"
                               << "https://www.kelvara.example/de-CH/downloads|_de-CH";
        QTest::newRow("en") << "en"
                            << "https://www.kelvara.example/en/downloads|_en";
    }

    void languageValuesFollowTheTag()
    {
        QFETCH(QString, language);
        QFETCH(QString, expanded);
        // Neither installed nor given a file translator, so the answer comes from this object's
        // own expansion for the tag.
        const BrandingTranslator translator(tree(), language, nullptr);
        QCOMPARE(translator.translate("Any", "${URL_DOWNLOAD}|${BRISEL_URL_LANG}"), expanded);
    }

    void englishInstanceAnswersOnlyTextsWithPlaceholders()
    {
        std::unique_ptr<BrandingTranslator> english(BrandingTranslator::createEnglish(tree()));
        // QCoreApplication::installTranslator reports failure for a translator that calls itself
        // empty.
        QVERIFY(!english->isEmpty());
        // The answer has to be null: Qt goes on to the next translator only then, while a text
        // that is empty but not null would be shown.
        QVERIFY(english->translate("Any", "Plain text").isNull());
        // The expected values are written out, so a new version or a changed brand value has to be
        // carried over to these comparisons.
        QCOMPARE(english->translate("Any", "${APP_NAME} ${SERVICE_NAME} ${APP_VERSION} ${EXECUTABLE_NAME}"),
                 QStringLiteral("Kelvara desktop app Kelvara 2.25.1 Kelvara"));
        QCOMPARE(english->translate("Any", "${ORG_NAME}/${ORG_NAME_SHORT}/${CRASH_REPORT_EMAIL}/${APP_DEVSTAGE}"),
                 QStringLiteral("Halvorn AG/Halvorn/crashreports@kelvara.example/RC1"));
        QCOMPARE(english->translate("Any", "${URL_SUPPORT}"), QStringLiteral("https://www.kelvara.example/en/support"));
        // An unknown name stays as it was.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unable to find expansion for 'NO_SUCH_NAME'"));
        // Besides the warning, the placeholder has to come back with its braces, neither emptied
        // nor cut.
        QCOMPARE(english->translate("Any", "${NO_SUCH_NAME}"), QStringLiteral("${NO_SUCH_NAME}"));
    }

    void buildDateAndTimeHaveTheirFixedForms()
    {
        std::unique_ptr<BrandingTranslator> english(BrandingTranslator::createEnglish(tree()));
        // The real date changes with the build, so only its shape is checked: three letters, a
        // blank, the day padded to two places with a blank, and the year. "Dec  8 2026" fits with
        // its two blanks.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Z][a-z]{2} [ 1-3]\\d \\d{4}$"))
                    .match(english->translate("Any", "${BUILD_DATE}"))
                    .hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$"))
                    .match(english->translate("Any", "${BUILD_TIME}"))
                    .hasMatch());
    }

    // The build date names its month in the language of the texts, in the compiler's order and widths: the
    // German about box read "Erstellt: Dec 28 2026".
    void theBuildDateNamesItsMonthInTheLanguage_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        // A day of one digit takes a second blank, which keeps the date the same width throughout
        // the month.
        QTest::newRow("December, German") << QDate(2026, 12, 8) << "de" << QStringLiteral("Dez  8 2026");
        // The month keeps to three letters in German as well, with no dot after it.
        QTest::newRow("March, German") << QDate(2026, 3, 28) << "de" << QStringLiteral("M\u00e4r 28 2026");
        QTest::newRow("October, German") << QDate(2027, 10, 15) << "de" << QStringLiteral("Okt 15 2027");
        QTest::newRow("December, English") << QDate(2026, 12, 8) << "en" << QStringLiteral("Dec  8 2026");
    }
    void theBuildDateNamesItsMonthInTheLanguage()
    {
        QFETCH(QDate, date);
        QFETCH(QString, language);
        QFETCH(QString, expected);
        // Date and locale are handed in, so the expected texts do not depend on the day of the
        // build.
        QCOMPARE(BrandingTranslator::buildDate(date, QLocale(language)), expected);
    }

    // Qt writes dates and numbers by the default locale, the program's and those of its own dialogs: it follows
    // the language of the texts, where it was the system's (English on a desktop without a language).
    void theDefaultLocaleSpeaksTheLanguageOfTheTexts_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("december");
        QTest::newRow("de") << QStringList{"de"} << QStringLiteral("Dez.");
        QTest::newRow("de-CH en-US") << QStringList{"de-CH", "en-US"} << QStringLiteral("Dez.");
        QTest::newRow("en-US de-DE") << QStringList{"en-US", "de-DE"} << QStringLiteral("Dec");
        // English texts, since no catalogue speaks French.
        QTest::newRow("fr-FR") << QStringList{"fr-FR"} << QStringLiteral("Dec");
    }
    void theDefaultLocaleSpeaksTheLanguageOfTheTexts()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, december);
        BrandingTranslator::installForLanguageList(tree(), languages);
        // A QLocale without arguments is the default locale, the one the install has to have
        // changed.
        QCOMPARE(QLocale().monthName(12, QLocale::ShortFormat), december);
        // The standalone name has no dot: "Dez." is cut to "Dez", while "Dec" is three letters
        // already.
        QCOMPARE(QLocale().standaloneMonthName(12, QLocale::ShortFormat), december.left(3));
    }

    // The desktop's own forms stay where its locale speaks the language of the texts.
    void theSystemsFormsStayInItsOwnLanguage()
    {
        const QLocale system = QLocale::system();
        // The C locale is asked for as English, any other system locale by its own tag.
        const QString own = system.language() == QLocale::C ? QStringLiteral("en") : system.bcp47Name();
        // Compares the whole locale, not just its language, so the country's forms have to be kept
        // too.
        QCOMPARE(BrandingTranslator::interfaceLocale(own), system);
        // Picks a language the system does not speak: English on a German system, German on any
        // other.
        const QString other = system.language() == QLocale::German ? QStringLiteral("en") : QStringLiteral("de");
        QCOMPARE(BrandingTranslator::interfaceLocale(other).language(), QLocale(other).language());
        QVERIFY(BrandingTranslator::interfaceLocale(other) != system);
    }

    void wrappedTranslatorIsOwned()
    {
        auto *plain = new QTranslator;
        QPointer<QTranslator> guard(plain);
        {
            // The wrapped translator has loaded no file. With one given, a text it lacks gets no
            // answer even if it holds a placeholder; with nullptr, as in
            // languageValuesFollowTheTag, the source text itself is expanded.
            BrandingTranslator translator(tree(), QStringLiteral("de"), plain);
            QCOMPARE(plain->parent(), &translator);
            // A file without the text gives no answer, so the next translator is asked.
            QVERIFY(translator.translate("Any", "${APP_NAME}").isNull());
        }
        // The block's end destroyed the wrapper. The QPointer is null only if the wrapped
        // translator was deleted with it.
        QVERIFY(!guard);
    }

    void candidatesKeepOrderAndDuplicates()
    {
        // A tag with a region is followed by its bare language: "de-CH" gives "de-CH", "de" and
        // "en-US" gives "en-US", "en". The later "de" stays in its place although it is already
        // listed.
        QCOMPARE(BrandingTranslator::candidateLanguages({"de-CH", "en-US", "de", "fr"}),
                 (QStringList{"de-CH", "de", "en-US", "en", "de", "fr"}));
    }

    void logsAtMostFiveLanguages_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("logged");
        // The first five are named, then the dots and the full count. A list of three is written
        // out whole.
        QTest::newRow("seven") << QStringList{"fr", "it", "es", "pt", "nl", "pl", "cs"}
                               << "fr,it,es,pt,nl,... (7 languages)";
        QTest::newRow("three") << QStringList{"fr", "it", "es"} << "fr,it,es";
    }

    void logsAtMostFiveLanguages()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, logged);
        // Given as plain text, the message has to match in full, so a sixth language or a missing
        // count fails the row.
        QTest::ignoreMessage(QtInfoMsg, qPrintable("BrandingTranslator::initTranslations: ui languages: " + logged));
        BrandingTranslator::installForLanguageList(tree(), languages);
    }
};

// Creates the application and the configuration before the test object, which tree() and qApp rely
// on.
KELVARA_UI_TEST_MAIN(TestBrandingTranslator)
#include "tst_brandingtranslator.moc"
