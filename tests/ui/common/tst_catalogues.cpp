// The German catalogue against the texts of the code: lupdate over src/ and app/ (sources and forms)
// into a copy of sync_de.ts must find every text translated, and a text whose source is a key must
// have English words, since the key itself is no text to show.
#include <QtTest>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {
const QString kSourceDir = QStringLiteral(KELVARA_SOURCE_DIR);

struct Message
{
    QString context;
    QString source;
    QString translation;
    QString type; // "", "unfinished", "vanished" or "obsolete"
};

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
            message = Message{context, QString(), QString(), QString()};
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            message.type = xml.attributes().value(QLatin1String("type")).toString();
            // A plural message holds its forms in child elements.
            message.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
            messages.append(message);
        }
    }
    if (xml.hasError())
        *failure = QStringLiteral("%1: %2").arg(path, xml.errorString());
    return messages;
}

QString keyOf(const Message &message)
{
    return message.context + QLatin1Char('\x1f') + message.source;
}

// The finished, non-empty translations of a catalogue, by context and source.
QHash<QString, QString> finishedIn(const QString &path, QString *failure)
{
    QHash<QString, QString> finished;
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
    static const QRegularExpression key(QStringLiteral("^[A-Z][A-Z0-9]*(_[A-Z0-9]+)+$"));
    return key.match(source).hasMatch();
}

QString shown(const Message &message)
{
    return QStringLiteral("%1: \"%2\"").arg(message.context, message.source.left(80));
}
} // namespace

class TestCatalogues : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        const QString copy = m_folder.filePath(QStringLiteral("sync_de.ts"));
        QVERIFY(QFile::copy(catalogue(QStringLiteral("sync_de.ts")), copy));
        QProcess lupdate;
        lupdate.setWorkingDirectory(kSourceDir);
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(KELVARA_LUPDATE),
                      {QStringLiteral("-silent"), QStringLiteral("-recursive"), QStringLiteral("src"),
                       QStringLiteral("app"), QStringLiteral("-ts"), copy});
        QVERIFY2(lupdate.waitForFinished(240000), "lupdate did not end");
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
                 lupdate.readAll().constData());
        QString failure;
        m_updated = messagesOf(copy, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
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
            if (message.type == QLatin1String("vanished") || message.type == QLatin1String("obsolete"))
                continue;
            const bool finished = message.type.isEmpty() && !message.translation.isEmpty();
            if (!finished && !platform.contains(keyOf(message)))
                open.append(shown(message));
        }
        QVERIFY2(open.isEmpty(), qPrintable(QStringLiteral("%1 texts without German:\n").arg(open.size()) +
                                            open.join(QLatin1Char('\n'))));
    }

    void everyKeyHasEnglishAndGermanWords()
    {
        QString failure;
        QHash<QString, QString> english = finishedIn(catalogue(QStringLiteral("sync_en.ts")), &failure);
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
            const QString germanWords =
                message.type.isEmpty() && !message.translation.isEmpty() ? message.translation
                                                                           : german.value(keyOf(message));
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
            if (!message.type.isEmpty() || message.translation.isEmpty())
                continue;
            QSet<QString> inSource;
            QSet<QString> inTranslation;
            for (const QRegularExpressionMatch &match : marker.globalMatch(message.source))
                inSource.insert(match.captured(1));
            for (const QRegularExpressionMatch &match : marker.globalMatch(message.translation))
                inTranslation.insert(match.captured(1));
            if (inSource != inTranslation)
                broken.append(shown(message));
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    }

private:
    QTemporaryDir m_folder;
    QList<Message> m_updated;
};

QTEST_GUILESS_MAIN(TestCatalogues)
#include "tst_catalogues.moc"
