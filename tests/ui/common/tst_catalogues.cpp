// The German catalogue against the texts of the code: lupdate over src/ and app/ (sources and forms)
// into a copy of sync_de.ts must find every text translated, and a text whose source is a key must
// have English words, since the key itself is no text to show.
#include <QtTest>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {
// The build passes the folder in as a string literal. The catalogues are read from the source
// tree, not from resources.
const QString kSourceDir = QStringLiteral(KELVARA_SOURCE_DIR);

// One entry of a .ts file. An entry that is finished carries no type attribute, so an empty type
// is the good case throughout these tests.
struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // "", "unfinished", "vanished" or "obsolete"
};

// Walks through the file and gives each message the last context name seen before it. A message is
// added when its translation element is reached. The failure text is written only when something
// goes wrong, so callers start with an empty one, may pass it to several calls, and check it
// before they rely on the list.
QList<Message> messagesOf(const QString &path, QString *failure)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *failure = QStringLiteral("cannot read %1").arg(path);
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starts afresh, so that nothing of the message before is carried over.
            message = Message{context, QString(), QString(), QString()};
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The attributes have to be read first, because readElementText moves the reader on to
            // the closing tag.
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            // A plural message holds its forms in child elements.
            message.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            messages.append(message);
        }
    }
    // A parse error ends the loop early, and the messages read up to there are still returned.
    if (xml.hasError())
        *failure = QStringLiteral("%1: %2").arg(path, xml.errorString());
    return messages;
}

QString keyOf(const Message &message)
{
    // The separator is a control character that XML 1.0 does not allow, so it cannot occur in
    // either part. Without it, context "ab" with source "c" and context "a" with source "bc" would
    // share a key.
    return message.context + QLatin1Char('\x1f') + message.source;
}

// The finished, non-empty translations of a catalogue, by context and source.
QHash<QString, QString> finishedIn(const QString &path, QString *failure)
{
    QHash<QString, QString> finished;
    // If two messages share context and source, the later one wins. A file that cannot be read
    // gives an empty hash and a failure text.
    for (const Message &message : messagesOf(path, failure))
        if (message.type.isEmpty() && !message.translation.isEmpty())
            finished.insert(keyOf(message), message.translation);
    return finished;
}

QString catalogue(const QString &name)
{
    return kSourceDir + QStringLiteral("/resources/translations/") + name;
}

bool isKey(const QString &source)
{
    // Capitals and digits with at least one underscore between them: "OS_NAME" is a key, "OK" and
    // "photoTAN" are not.
    static const QRegularExpression key(QStringLiteral("^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$"));
    return key.match(source).hasMatch();
}

QString shown(const Message &message)
{
    // Cut to 80 characters, which keeps a list of many findings readable.
    return QStringLiteral("%1: \"%2\"").arg(message.context, message.source.left(80));
}
} // namespace

// Works on two views of the German texts: m_updated, the catalogue brought up to date with the
// code, for the tests of completeness, and germanMessages(), the files as they are, for the tests
// of wording.
class TestCatalogues : public QObject
{
    Q_OBJECT

    // The finished translations of the German catalogue as shipped.
    QList<Message> germanMessages() const
    {
        QString failure;
        QList<Message> finished;
        for (const Message &message : messagesOf(catalogue(QStringLiteral("sync_de.ts")), &failure))
            if (message.type.isEmpty() && !message.translation.isEmpty())
                finished.append(message);
        for (const Message &message : messagesOf(catalogue(QStringLiteral("win_de.ts")), &failure))
            finished.append(message);
        // A helper that returns a list cannot use QVERIFY, which returns nothing. Ending the
        // program keeps a test from passing on a list that was only partly read.
        if (!failure.isEmpty())
            qFatal("%s", qPrintable(failure));
        return finished;
    }

private slots:
    // Runs once before the tests. If it fails, QtTest skips them, so they can count on m_updated
    // being filled.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        const QString copy = m_folder.filePath(QStringLiteral("sync_de.ts"));
        // lupdate writes into the catalogue it is given, so it gets a copy and the source tree
        // stays as it is.
        QVERIFY(QFile::copy(catalogue(QStringLiteral("sync_de.ts")), copy));
        QProcess lupdate;
        // The folders "src" and "app" in the arguments are relative to this one.
        lupdate.setWorkingDirectory(kSourceDir);
        // Puts error output into the same channel, so that readAll() below can show it when
        // lupdate fails.
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(KELVARA_LUPDATE),
                      {QStringLiteral("-silent"), QStringLiteral("-recursive"), QStringLiteral("src"),
                       QStringLiteral("app"), QStringLiteral("-ts"), copy});
        // Waits up to four minutes, since the default of 30 seconds may be short for reading all
        // the sources.
        QVERIFY2(lupdate.waitForFinished(240000), "lupdate did not end");
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
                 lupdate.readAll().constData());
        QString failure;
        // Texts new in the code are now in the copy as unfinished, and those the code no longer
        // has are marked vanished or obsolete.
        m_updated = messagesOf(copy, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Guards against a run that found hardly any texts, with which the tests below would pass
        // without having checked much.
        QVERIFY(m_updated.size() > 500);
    }

    // The platform catalogue answers its own words (the biometric method's and the system's name):
    // sync_de.ts leaves them open so the platform file's words are the ones shown.
    void everyTextOfTheCodeHasGerman()
    {
        QString failure;
        const QHash<QString, QString> platform = finishedIn(catalogue(QStringLiteral("win_de.ts")), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QStringList open;
        for (const Message &message : std::as_const(m_updated)) {
            // The code no longer uses these texts, so they need no translation.
            if (message.type == QLatin1String("vanished") || message.type == QLatin1String("obsolete"))
                continue;
            const bool finished = message.type.isEmpty() && !message.translation.isEmpty();
            // A text open in sync_de.ts still counts as translated if the platform file has it
            // under the same context and source.
            if (!finished && !platform.contains(keyOf(message)))
                open.append(shown(message));
        }
        // The findings are gathered first, so one run names them all and not just the first.
        QVERIFY2(open.isEmpty(), qPrintable(QStringLiteral("%1 texts without German:\n").arg(open.size()) +
                                            open.join(QLatin1Char('\n'))));
    }

    void everyKeyHasEnglishAndGermanWords()
    {
        QString failure;
        QHash<QString, QString> english = finishedIn(catalogue(QStringLiteral("sync_en.ts")), &failure);
        // Inserted second, so the platform file's words replace those of sync_en.ts where both
        // have the same key.
        english.insert(finishedIn(catalogue(QStringLiteral("win_en.ts")), &failure));
        QHash<QString, QString> german = finishedIn(catalogue(QStringLiteral("win_de.ts")), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QStringList wordless;
        int keys = 0;
        for (const Message &message : std::as_const(m_updated)) {
            if (message.type == QLatin1String("vanished") || message.type == QLatin1String("obsolete") ||
                !isKey(message.source))
                continue;
            ++keys;
            const QString words = english.value(keyOf(message));
            // The main catalogue's finished words come first, and the platform file is asked only
            // if there are none.
            const QString germanWords = message.type.isEmpty() && !message.translation.isEmpty()
                                            ? message.translation
                                            : german.value(keyOf(message));
            // A key without an entry gives an empty string here. Words that look like a key
            // themselves count as missing too, as when "OS_NAME" is translated by "OS_NAME".
            if (words.isEmpty() || isKey(words))
                wordless.append(shown(message) + QStringLiteral(" has no English words"));
            if (germanWords.isEmpty() || isKey(germanWords))
                wordless.append(shown(message) + QStringLiteral(" has no German words"));
        }
        QVERIFY2(keys > 0, "no key-like text found: the pattern no longer matches the code's keys");
        QVERIFY2(wordless.isEmpty(), qPrintable(wordless.join(QLatin1Char('\n'))));
    }

    // A translation that loses or adds an argument marker shows a raw "%1" or drops a value.
    void translationsKeepTheArgumentMarkers()
    {
        static const QRegularExpression marker(QStringLiteral("%(\\d)"));
        QStringList broken;
        for (const Message &message : std::as_const(m_updated)) {
            // Open texts have no markers to compare yet; everyTextOfTheCodeHasGerman reports them.
            if (!message.type.isEmpty() || message.translation.isEmpty())
                continue;
            QSet<QString> inSource;
            QSet<QString> inTranslation;
            for (const QRegularExpressionMatch &match : marker.globalMatch(message.source))
                inSource.insert(match.captured(1));
            for (const QRegularExpressionMatch &match : marker.globalMatch(message.translation))
                inTranslation.insert(match.captured(1));
            // Sets ignore order and repetition: "%1 of %2" may become "%2 von %1", but a
            // translation without %2 is reported. The plural marker %n is no digit and is not
            // compared.
            if (inSource != inTranslation)
                broken.append(shown(message));
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    }

    // One German throughout: ß where German German writes it, not the Swiss "ss" beside it, and no compound
    // written apart or misspelt.
    void germanIsWrittenOneWay_data()
    {
        // The pattern is the spelling to be found and reported; the row's name is the right one.
        QTest::addColumn<QString>("pattern");
        QTest::newRow("schließen") << QStringLiteral("schliess");
        // Both forms are needed, since "gross" does not match the umlaut in "grösse".
        QTest::newRow("groß") << QStringLiteral("gross|grösse");
        QTest::newRow("gemäß") << QStringLiteral("gemäss");
        QTest::newRow("außer") << QStringLiteral("ausser");
        QTest::newRow("heißt") << QStringLiteral("heisst");
        QTest::newRow("Straße") << QStringLiteral("strasse");
        QTest::newRow("Maßnahme") << QStringLiteral("massnahme");
        // The word boundary keeps words that merely end in "log", such as "Katalog Datei", out of
        // this row.
        QTest::newRow("Protokolldatei") << QStringLiteral("\\bLog Datei");
        QTest::newRow("detailliert") << QStringLiteral("detailiert");
    }
    void germanIsWrittenOneWay()
    {
        QFETCH(QString, pattern);
        // Matches inside words and in either case, so "schliess" also finds "Schliessen" and
        // "abschliessen".
        const QRegularExpression wrong(pattern, QRegularExpression::CaseInsensitiveOption);
        QStringList found;
        for (const Message &message : germanMessages())
            if (wrong.match(message.translation).hasMatch())
                found.append(shown(message) + QStringLiteral(" -> ") + message.translation.left(120));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // German quotes open with „ and close with “; the French «…», the English “…”, the single ‚…‘ and straight quotes
    // around words do not stand in German texts. Quotes inside markup (attribute values) are markup, not text.
    void germanQuotesAreGerman()
    {
        static const QRegularExpression tag(QStringLiteral("<[^<>]*>"));
        // A straight quote directly followed by a character that is no blank, up to the next quote
        // of the same kind: 'Projekte' is found, while the single apostrophe in "geht's" is not.
        static const QRegularExpression pairedStraight(QStringLiteral("([\"'])[^\"'\\s][^\"']*\\1"));
        QStringList found;
        for (const Message &message : germanMessages()) {
            QString text = message.translation;
            // The tags go first, taking the quotes of their attributes with them. Then escaped
            // quotes are turned into plain ones, so the pattern sees them too.
            text.remove(tag).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            bool open = false;
            // U+201C is not among these: it opens a quotation in English but closes one in German,
            // so its place decides, which the loop below checks.
            bool wrong = text.contains(QChar(0x00AB)) || text.contains(QChar(0x00BB)) || text.contains(QChar(0x201D)) ||
                         text.contains(QChar(0x201A)) || text.contains(QChar(0x2018)) ||
                         pairedStraight.match(text).hasMatch();
            for (const QChar c : std::as_const(text)) {
                if (c == QChar(0x201E)) {
                    // A second opening quote before the first is closed is wrong.
                    wrong |= open;
                    open = true;
                } else if (c == QChar(0x201C)) {
                    // A closing mark with nothing open is the English opening quote or a stray
                    // one.
                    wrong |= !open;
                    open = false;
                }
            }
            // A quotation still open at the end of the text lacks its closing mark.
            if (wrong || open)
                found.append(shown(message) + QStringLiteral(" -> ") + text.left(160));
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // A German text equal to its English source is English left standing, unless German writes the word the
    // same way, or the text is no word at all (a placeholder, markup, a number) or never shown as text (a
    // form's name, a file name's template).
    void noEnglishLeftInGerman()
    {
        // Compared with the whole source text, in its exact case, which is why "OK" and "Ok" both
        // stand here.
        static const QSet<QString> sameInGerman{QStringLiteral("OK"),
                                                QStringLiteral("Ok"),
                                                QStringLiteral("Info"),
                                                QStringLiteral("Status"),
                                                QStringLiteral("Safe"),
                                                QStringLiteral("Login"),
                                                QStringLiteral("Name"),
                                                QStringLiteral("Server:"),
                                                QStringLiteral("URL:"),
                                                QStringLiteral("photoTAN"),
                                                QStringLiteral("Administrator"),
                                                QStringLiteral("Dialog")};
        static const QSet<QString> formNames{QStringLiteral("Frame"), QStringLiteral("TextLabel"),
                                             QStringLiteral("safeName"), QStringLiteral("dummyCategoryViewLabel"),
                                             QStringLiteral("[errortext]"), QStringLiteral("[local encryption]"),
                                             QStringLiteral("[biometric login]"),
                                             // A file name's template, no text.
                                             QStringLiteral("%1/~$$%2_XXXXXX.${APP_NAME_INTERNAL}")};
        // Two letters in a row make a word, so a single letter or a number left over is not
        // reported.
        static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
        static const QRegularExpression placeholders(QStringLiteral("\\$\\{[A-Z_]+\\}|<[^<>]*>|%\\d"));
        QStringList found;
        for (const Message &message : germanMessages()) {
            if (message.translation != message.source || sameInGerman.contains(message.source) ||
                formNames.contains(message.source))
                continue;
            QString words = message.source;
            // Taken out before the search for words, or the names inside placeholders and tags
            // would count: "<b>${APP_NAME}</b> %1" leaves just a blank and passes.
            words.remove(placeholders);
            if (word.match(words).hasMatch())
                found.append(shown(message));
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // The platform words name this system and its key login, in every catalogue that carries them.
    void platformWordsNameThisSystem_data()
    {
        QTest::addColumn<QString>("file");
        // One row for each file, so a failure names the catalogue it was found in.
        for (const char *file : {"win_en.ts", "win_de.ts", "sync_de.ts", "sync_en.ts"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }
    void platformWordsNameThisSystem()
    {
        QFETCH(QString, file);
        // The blank is optional, so both "Touch ID" and "TouchID" are found.
        static const QRegularExpression otherSystem(QStringLiteral("Windows|Hello|Touch ?ID|macOS"));
        QString failure;
        QStringList found;
        const QList<Message> messages = messagesOf(catalogue(file), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Looks at translations whatever their type, unfinished ones included. The source texts
        // are not searched.
        for (const Message &message : messages)
            if (otherSystem.match(message.translation).hasMatch())
                found.append(shown(message) + QStringLiteral(" -> ") + message.translation.left(120));
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

private:
    // Holds lupdate's copy and is removed together with the test object.
    QTemporaryDir m_folder;
    QList<Message> m_updated;
};

// The tests read files and run a process, for which a QCoreApplication is enough, so no display is
// needed.
QTEST_GUILESS_MAIN(TestCatalogues)
#include "tst_catalogues.moc"
