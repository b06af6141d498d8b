/*
 * Provokes refused synchronisations and checks the message box that tells the user about them, in
 * English and German and in light and dark mode. InstalledPresenter registers a SyncNoticeBox as
 * the receiver of sync notices, and BoxReader registers itself as the one who answers message
 * boxes. A box that opens during analyze() is therefore copied into a ShownBox and closed before
 * analyze() returns, and the checks need no waiting. Both helpers must exist before the notice is
 * raised, and both clear their registration when they go out of scope.
 */
#include <QtTest>

#include "ConfigManager.h"
#include "DarkModeHandler.h"
#include "DatabaseTestSupport.h"
#include "MailInSyncUtil.h"
#include "MessageBoxDialog.h"
#include "StringUtil.h"
#include "SyncNoticeBox.h"
#include "SyncherRig.h"
#include "TestApplication.h"

#include <QLabel>
#include <QTextDocument>

namespace {

// What one box showed, read as it opened; then it is closed with its Close button as a user would.
struct ShownBox
{
    QString title;
    QString header;
    QString message;
    QString renderedMessage;
    MessageBoxDialog::Type type = MessageBoxDialog::Type::NoIcon;
    bool hasCloseButton = false;
    QWidget *parent = nullptr;
};

// The destructor clears the answerer rather than putting an earlier one back, so the lifetimes of
// two readers must not overlap.
class BoxReader : public IMessageBoxAnswerer
{
public:
    BoxReader() { MessageBoxDialog::setAnswerer(this); }
    ~BoxReader() override { MessageBoxDialog::setAnswerer(nullptr); }

    // Copies the values out, because the tests look at them after the box has been answered. The
    // answer is the text of a button, and taking it from the box itself makes it fit the current
    // language.
    QString answer(const MessageBoxDialog &box) override
    {
        ShownBox shown;
        shown.title = box.windowTitle();
        const auto *header = box.findChild<QLabel *>(QStringLiteral("headerText"));
        // A missing or hidden header leaves the field empty, so a test that expects a header text
        // fails instead of accepting a label the user cannot see.
        if (header && !header->isHidden())
            shown.header = header->text();
        shown.message = box.findChild<QLabel *>(QStringLiteral("messageText"))->text();
        // Renders the Markdown so that the tests compare what the user reads: an unescaped Q*1*
        // would come out as Q1 here and fail the comparison of lines.
        QTextDocument document;
        document.setMarkdown(shown.message);
        shown.renderedMessage = document.toPlainText();
        shown.type = box.type();
        shown.hasCloseButton = box.button(IMessageBoxDialog::StandardButton::Close) != nullptr;
        shown.parent = box.parentWidget();
        boxes << shown;
        return box.standardButtonText(IMessageBoxDialog::StandardButton::Close);
    }

    QList<ShownBox> boxes;
};

// The program's presenter, installed over a window of its own for the test's lifetime.
class InstalledPresenter
{
public:
    InstalledPresenter() : box([this]() { return &window; }) { ISyncNotices::setPresenter(&box); }
    ~InstalledPresenter() { ISyncNotices::setPresenter(nullptr); }

    // Declared ahead of the box, whose callback hands out this window's address: the window is
    // built first and destroyed last.
    QWidget window;
    SyncNoticeBox box;
};

// The brand values that the translators fill into the texts.
QString brandValue(const QString &name)
{
    // The key is read below "brand/", as in brand/crashReportEmail, so the expected texts follow
    // the built-in configuration instead of repeating its values.
    return TestApplication::loadBuiltInConfiguration()->readString(QStringLiteral("brand/") + name);
}

QString supportEmail()
{
    return brandValue(QStringLiteral("crashReportEmail"));
}

} // namespace

// Language and colour mode outlive a single case. Only the language is reset by init(), so a case
// that switches the colour mode returns to light itself.
class TestSyncNoticeBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        DatabaseTestSupport::createClientConfig(QStringLiteral("kelvara-tst-syncnoticebox"));
        ISyncher::registerMetaTypes();
    }

    // QtTest calls this before each test function and each data row, so a German row does not
    // affect the one after it.
    void init() { TestApplication::useLanguage(QStringLiteral("en")); }

    // The rows hold templates: %1 stands for the safe's label, %2 for its displayed path and %3
    // for the support address. Each list entry is one line of the box, so the rows fix the line
    // breaks as well as the wording.
    void ivListNoticeTexts_data()
    {
        QTest::addColumn<QString>("safeType");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");
        const QStringList english{"The %1 '%2' contains encrypted files", "that block access to the %1.",
                                  "To synchronise this %1, please contact", "our support at %3."};
        QTest::newRow("private, light") << "PRIVATE"
                                        << "en" << false << "Private Safe"
                                        << "Note" << english;
        QTest::newRow("team, dark") << "TEAMSAFE"
                                    << "en" << true << "Team Safe"
                                    << "Note" << english;
        QTest::newRow("private, German") << "PRIVATE"
                                         << "de" << false << "Privat-Safe"
                                         << "Hinweis"
                                         << QStringList{"Der %1 „%2“ enthält verschlüsselte Dateien",
                                                        "die den Zugriff auf den %1 blockieren.",
                                                        "Um diesen %1 zu synchronisieren, wenden Sie sich bitte an",
                                                        "unseren Support unter %3."};
    }

    void ivListNoticeTexts()
    {
        QFETCH(QString, safeType);
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(QString, label);
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        auto *app = static_cast<TestApplication *>(qApp);
        // Mode and language are set before analyze() opens the box, because displayLines() fills
        // in the link colour of the mode that is active when it is called.
        app->switchColorMode(dark);
        TestApplication::useLanguage(language);
        InstalledPresenter presenter;
        BoxReader reader;

        // A folder name that Markdown would otherwise turn into emphasis.
        SyncherRig rig(QStringLiteral("/Q*1*"), safeType);
        rig.fake().addFolder(rig.safeId, "/Q*1*");
        // A local file of this name is what makes the analysis fail and raises the notice.
        rig.writeLocal(".iv_list", "index");
        QVERIFY(!rig.analyze().ok);

        QCOMPARE(reader.boxes.size(), 1);
        const ShownBox shown = reader.boxes.first();
        QCOMPARE(shown.title, title);
        QCOMPARE(shown.header, title);
        QCOMPARE(shown.type, MessageBoxDialog::Type::Critical);
        QVERIFY(shown.hasCloseButton);
        QCOMPARE(shown.parent, &presenter.window);

        // The expected path comes from the stored setting. The check below makes sure that it
        // still holds the asterisks, without which the escaping would go untested.
        const QString path = rig.settings->getSetting(rig.setting.id()).displayRemotePath();
        QVERIFY(path.contains(QLatin1String("Q*1*")));
        QStringList expected;
        // Uses replace() because a line holds only some of the markers: arg(label) on "our support
        // at %3." would put the label where the address belongs, as %3 is the lowest marker there.
        for (const QString &line : lines)
            expected << QString(line).replace("%1", label).replace("%2", path).replace("%3", supportEmail());
        // Each line of the box is a hard break of its Markdown; the document keeps those as line separators.
        const QStringList renderedLines =
            shown.renderedMessage.split(QRegularExpression(QStringLiteral("[\\n\\x{2028}]")), Qt::SkipEmptyParts);
        QCOMPARE(renderedLines, expected);

        const QString linkColor = DarkModeHandler::color(QStringLiteral("HYPERLINK"));
        // With an empty colour the next check would merely look for "color:;".
        QVERIFY(!linkColor.isEmpty());
        // Colour and mail link are looked up in the raw message, since the rendered plain text has
        // lost both.
        QVERIFY2(shown.message.contains(QStringLiteral("color:%1;").arg(linkColor)), qPrintable(shown.message));
        QVERIFY(shown.message.contains(QStringLiteral("mailto:%1").arg(supportEmail())));
        QVERIFY(!shown.message.contains(QLatin1String("${")));
        app->switchColorMode(false);
    }

    void linkColourFollowsTheMode()
    {
        auto *app = static_cast<TestApplication *>(qApp);
        app->switchColorMode(false);
        const QString light = SyncNoticeBox::displayLines({"color:${HYPERLINK_COLOR};"}).constFirst();
        app->switchColorMode(true);
        const QString dark = SyncNoticeBox::displayLines({"color:${HYPERLINK_COLOR};"}).constFirst();
        app->switchColorMode(false);
        // The expected colour is looked up in the current mode, so this comparison depends on the
        // switch back to light just before it.
        QCOMPARE(light, QStringLiteral("color:%1;").arg(DarkModeHandler::color(QStringLiteral("HYPERLINK"))));
        QVERIFY(dark != light);
    }

    // The same file still makes the analysis fail for this type, but silently. The presenter is
    // installed all the same, so that an empty list cannot come from a missing receiver.
    void otherSafeTypesShowNoIvListNotice()
    {
        InstalledPresenter presenter;
        BoxReader reader;
        SyncherRig rig(QStringLiteral("/"), QStringLiteral("SHARED"));
        rig.writeLocal(".iv_list", "index");
        QVERIFY(!rig.analyze().ok);
        QVERIFY(reader.boxes.isEmpty());
    }

    void mailInNoticeTexts()
    {
        InstalledPresenter presenter;
        BoxReader reader;
        // Declared before the rig and so destroyed after it, because the rig's syncher is given
        // this object's address.
        DatabaseTestSupport::MemoryAppConfig config;
        SyncherRig rig(QStringLiteral("/"), QStringLiteral("MAIL_IN"));
        rig.syncher->setAppConfig(&config);
        // One new local file is enough for the refusal.
        rig.writeLocal("added.txt", "new");
        QVERIFY(!rig.analyze().ok);

        QCOMPARE(reader.boxes.size(), 1);
        const ShownBox shown = reader.boxes.first();
        QCOMPARE(shown.title, QStringLiteral("Prohibited operation"));
        QCOMPARE(shown.header, QStringLiteral("Mail-in cannot be synchronised"));
        QCOMPARE(shown.type, MessageBoxDialog::Type::Critical);
        QVERIFY(shown.hasCloseButton);
        QCOMPARE(shown.parent, &presenter.window);
        // Broken into short lines for the box; the words and the filled-in program name stay.
        QVERIFY(shown.message.contains(QLatin1String("<br />")));
        QTextDocument document;
        // Turns the Markdown line breaks into spaces, and simplified() folds the remaining breaks,
        // so the comparison covers the words and not where the lines end.
        document.setHtml(QString(shown.message).replace(QLatin1String("  \n"), QLatin1String(" ")));
        const QString words = document.toPlainText().simplified();
        const QString appName = brandValue(QStringLiteral("appName"));
        QCOMPARE(words,
                 QStringLiteral("Files were added, moved, or renamed in the “Mail-in” email inbox. These changes "
                                "are not currently synchronised with your %1. Please make any changes desired "
                                "in “Mail-in” only via the Web or Mobile App.")
                     .arg(appName));
    }

    // Raises the notice directly, without a rig, as only the translation matters here. The
    // language is switched after init() has set English.
    void mailInNoticeInGerman()
    {
        TestApplication::useLanguage(QStringLiteral("de"));
        InstalledPresenter presenter;
        BoxReader reader;
        MailInSyncUtil::showProhibitedNotice();
        QCOMPARE(reader.boxes.size(), 1);
        QCOMPARE(reader.boxes.first().title, QStringLiteral("Unzulässige Aktion"));
        QCOMPARE(reader.boxes.first().header, QStringLiteral("Mail-in kann nicht synchronisiert werden"));
        QVERIFY(reader.boxes.first().message.contains(QStringLiteral("„Mail-in“")));
        QVERIFY(!reader.boxes.first().message.contains(QLatin1String("${")));
    }
};

// The cases cast qApp to TestApplication without a check, so the main function behind this macro
// has to create one.
KELVARA_UI_TEST_MAIN(TestSyncNoticeBox)
#include "tst_syncnoticebox.moc"
