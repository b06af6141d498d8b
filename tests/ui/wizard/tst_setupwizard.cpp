// The setup wizard in the real main window, from a new user's first login against the fake service: its page
// sequences, counter, buttons and keys, the pictures of both languages and colour modes, the clean-up of empty
// page content and what Finish writes.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "AspectRatioPixmapLabel.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DarkModeHandler.h"
#include "IAppConfig.h"
#include "LogCapture.h"
#include "LoginController.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "PushButton.h"
#include "StartOnStartup.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"
#include "WizardView.h"
#include "platform/XdgAutostartEntry.h"

namespace {
const QString disabledPagesKey = QStringLiteral("feature/disabledWizardPages");
const QString encryptionKey = QStringLiteral("feature/encryption");

// Answers one text of the wizard with another, before the catalogues do.
class OneTextTranslator : public QTranslator
{
public:
    OneTextTranslator(QString source, QString translation)
        : m_source(std::move(source)), m_translation(std::move(translation))
    {
    }
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "WizardView") == 0 && QString::fromUtf8(source) == m_source)
            return m_translation;
        return QString();
    }

private:
    QString m_source;
    QString m_translation;
};

bool logged(const LogCapture &log, const QString &text)
{
    for (const QString &message : log.messages) {
        if (message.contains(text))
            return true;
    }
    return false;
}

// The seven screenshots, by label, as the wizard loads them.
const QList<QPair<QString, QString>> &screenshots()
{
    static const QList<QPair<QString, QString>> pictures{
        {QStringLiteral("imgLabel1"), QStringLiteral(":/res/wizard/wiz_page1_1")},
        {QStringLiteral("imgLabel3"), QStringLiteral(":/res/wizard/wiz_page2_1")},
        {QStringLiteral("imgLabel4"), QStringLiteral(":/res/wizard/wiz_page2_2")},
        {QStringLiteral("imgLabel5"), QStringLiteral(":/res/wizard/wiz_page3_1")},
        {QStringLiteral("imgLabel8"), QStringLiteral(":/res/wizard/wiz_page5_1")},
        {QStringLiteral("imgLabel6"), QStringLiteral(":/res/wizard/wiz_page6_1")},
        {QStringLiteral("imgLabel7"), QStringLiteral(":/res/wizard/wiz_page6_2")}};
    return pictures;
}
} // namespace

class TestSetupWizard : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;

    MainWindow *window() const { return m_fixture->window(); }
    WizardView *wizard() const { return window()->wizardView(); }
    template <typename T> T *control(const char *name) const
    {
        return wizard() ? wizard()->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    QStackedWidget *stack() const { return control<QStackedWidget>("wizViewStack"); }
    QString counter() const { return control<QLabel>("pageNumLabel")->text(); }
    // The page number (1 to 7) the wizard shows.
    int shownPage() const { return stack()->currentIndex() + 1; }

    static void setDisabledPages(const QList<int> &pages)
    {
        QVariantList list;
        for (int page : pages)
            list << page;
        ClientConfig::instance()->config->writeValue(disabledPagesKey, list);
    }

    // Logs out if needed and logs in again as a user new to this device: the wizard opens.
    bool openWizard(bool encryption = true, const QList<int> &disabled = {})
    {
        if (m_fixture->login()->isLoggedIn() && !m_fixture->logOut())
            return false;
        m_fixture->forgetStoredSafes();
        ClientConfig::instance()->config->writeBool(encryptionKey, encryption);
        setDisabledPages(disabled);
        if (ClientConfig::instance()->disabledWizardPages() != disabled)
            return false;
        if (!m_fixture->logInWithConsent(false))
            return false;
        return m_fixture->waitForPage(2) && wizard();
    }

    void verifyButtonBar(const QList<int> &sequence, int position) const
    {
        const bool first = position == 0;
        const bool last = position == sequence.size() - 1;
        QCOMPARE(shownPage(), sequence.at(position));
        QCOMPARE(wizard()->currentPosition(), position);
        QCOMPARE(counter(), QStringLiteral("%1 of %2").arg(position + 1).arg(sequence.size()));
        QCOMPARE(control<QWidget>("backButton")->isVisible(), !first);
        QCOMPARE(control<QWidget>("nextButton")->isVisible(), !last);
        QCOMPARE(control<QWidget>("finishButton")->isVisible(), last);
        QCOMPARE(control<QWidget>("autoStartCheckBox")->isVisible(), last);
        QCOMPARE(control<QWidget>("pageNumLabel")->isVisible(), true);
        auto *goOn = control<PushButton>(last ? "finishButton" : "nextButton");
        QVERIFY(goOn->isDefault());
        QCOMPARE(wizard()->isFirstPage(), first);
        QCOMPARE(wizard()->isLastPage(), last);
    }

    static bool autostartEntryExists() { return XdgAutostartEntry().exists(); }
    static QVariant autostartSetting()
    {
        return ClientConfig::instance()->appConfig()->value(QStringLiteral("app/auto_start"), true);
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<MainWindowFixture>();
        QVERIFY2(m_fixture->isReady(), qPrintable(m_fixture->errorString()));
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        // The run's own folders, never the user's.
        QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").startsWith(QDir::tempPath()));
    }

    void cleanupTestCase() { m_fixture.reset(); }

    void cleanup()
    {
        TestApplication::useLanguage(QStringLiteral("en"));
        static_cast<TestApplication *>(qApp)->switchColorMode(false);
        setDisabledPages({});
        ClientConfig::instance()->config->writeBool(encryptionKey, true);
    }

    // Next walks every page of the sequence, Back returns; the counter counts shown pages.
    void sequenceWalk_data()
    {
        QTest::addColumn<bool>("encryption");
        QTest::addColumn<QList<int>>("disabled");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("all pages") << true << QList<int>{} << QList<int>{1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("no local encryption") << false << QList<int>{} << QList<int>{1, 2, 4, 5, 6, 7};
        QTest::newRow("folders disabled") << true << QList<int>{4} << QList<int>{1, 2, 3, 5, 6, 7};
        QTest::newRow("last disabled") << true << QList<int>{7} << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("first disabled") << true << QList<int>{1} << QList<int>{2, 3, 4, 5, 6, 7};
        QTest::newRow("unknown numbers") << false << QList<int>{0, 3, 9} << QList<int>{1, 2, 4, 5, 6, 7};
        QTest::newRow("one page left") << true << QList<int>{1, 2, 3, 4, 6, 7} << QList<int>{5};
    }

    void sequenceWalk()
    {
        QFETCH(bool, encryption);
        QFETCH(QList<int>, disabled);
        QFETCH(QList<int>, expected);
        LogCapture log;
        QVERIFY(openWizard(encryption, disabled));
        QCOMPARE(wizard()->sequence(), expected);
        QVERIFY(wizard()->isPageNumberVisible());
        QVERIFY(logged(log, QStringLiteral("WizardView::setSequence after disabled pages removal:")));
        for (int position = 0; position < expected.size(); ++position) {
            verifyButtonBar(expected, position);
            if (position + 1 < expected.size())
                QTest::mouseClick(control<QPushButton>("nextButton"), Qt::LeftButton);
        }
        // On the last page Next is gone; the slot changes nothing there either.
        wizard()->next();
        verifyButtonBar(expected, expected.size() - 1);
        for (int position = expected.size() - 1; position > 0; --position)
            QTest::mouseClick(control<QPushButton>("backButton"), Qt::LeftButton);
        verifyButtonBar(expected, 0);
        wizard()->back();
        verifyButtonBar(expected, 0);
    }

    // Left and Right reaching the view go back and on, and stop at the ends.
    void arrowKeys()
    {
        QVERIFY(openWizard(false));
        const QList<int> sequence = wizard()->sequence();
        QCOMPARE(wizard()->focusPolicy(), Qt::StrongFocus);
        QTest::keyClick(wizard(), Qt::Key_Left);
        verifyButtonBar(sequence, 0);
        QTest::keyClick(wizard(), Qt::Key_Right);
        QTest::keyClick(wizard(), Qt::Key_Right, Qt::ShiftModifier);
        verifyButtonBar(sequence, 2);
        QCOMPARE(shownPage(), 4);
        QTest::keyClick(wizard(), Qt::Key_Left);
        verifyButtonBar(sequence, 1);
        QTest::keyClick(wizard(), Qt::Key_Down);
        QTest::keyClick(wizard(), Qt::Key_Space);
        verifyButtonBar(sequence, 1);
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(wizard(), Qt::Key_Right);
        verifyButtonBar(sequence, sequence.size() - 1);
    }

    // The choices stay while the user goes back and forth.
    void entriesSurviveNavigation()
    {
        QVERIFY(openWizard(true));
        auto *autoSync = control<QCheckBox>("autoSyncCheckBox");
        QVERIFY(autoSync->isChecked());
        QVERIFY(control<QCheckBox>("autoStartCheckBox")->isChecked());
        wizard()->setPageId(3);
        QCOMPARE(shownPage(), 4);
        autoSync->setChecked(false);
        wizard()->next();
        wizard()->back();
        wizard()->back();
        wizard()->next();
        QCOMPARE(shownPage(), 4);
        QVERIFY(!autoSync->isChecked());
    }

    // Finish on the last page writes or removes the autostart entry; without page 7 it leaves it alone.
    void finishSetsTheStartAtLogin_data()
    {
        QTest::addColumn<QList<int>>("disabled");
        QTest::addColumn<bool>("entryBefore");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("entryAfter");
        QTest::newRow("ticked writes") << QList<int>{} << false << true << true;
        QTest::newRow("unticked removes") << QList<int>{} << true << false << false;
        QTest::newRow("without the last page, unticked keeps")
            << QList<int>{7} << true << false << true;
        QTest::newRow("without the last page, ticked does not write")
            << QList<int>{7} << false << true << false;
    }

    void finishSetsTheStartAtLogin()
    {
        QFETCH(QList<int>, disabled);
        QFETCH(bool, entryBefore);
        QFETCH(bool, ticked);
        QFETCH(bool, entryAfter);
        QVERIFY(entryBefore ? StartOnStartup::enable() : StartOnStartup::disable());
        QCOMPARE(autostartEntryExists(), entryBefore);
        const QVariant settingBefore = autostartSetting();

        QVERIFY(openWizard(true, disabled));
        const int last = wizard()->sequence().size() - 1;
        wizard()->setPageId(last);
        auto *autoStart = control<QCheckBox>("autoStartCheckBox");
        QVERIFY(autoStart->isVisible());
        autoStart->setChecked(ticked);
        LogCapture log;
        QSignalSpy finished(wizard(), &WizardView::wizardFinished);
        QTest::mouseClick(control<QPushButton>("finishButton"), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QVERIFY(logged(log, QStringLiteral("WizardView::finish")));
        QCOMPARE(autostartEntryExists(), entryAfter);
        QCOMPARE(StartOnStartup::isEnabled(), entryAfter);
        if (entryAfter != entryBefore)
            QCOMPARE(autostartSetting().toBool(), entryAfter);
        else
            QCOMPARE(autostartSetting(), settingBefore);
        // The main window takes over: the first sync starts, the wizard goes.
        QVERIFY(m_fixture->waitForPage(1));
        QVERIFY(logged(log, QStringLiteral("MultiSyncher::startWizardSync")));
        QTRY_VERIFY(!wizard());
    }

    // Every page disabled: nothing to show, so the wizard ends at once without touching anything.
    void emptySequenceFinishesAtOnce()
    {
        QVERIFY(StartOnStartup::disable());
        const int settingsBefore = m_fixture->syncSettings()->getSettings().size();
        LogCapture log;
        if (m_fixture->login()->isLoggedIn())
            QVERIFY(m_fixture->logOut());
        m_fixture->forgetStoredSafes();
        setDisabledPages({1, 2, 3, 4, 5, 6, 7});
        QVERIFY(m_fixture->logInWithConsent(false));
        QVERIFY(m_fixture->waitForPage(1));
        QVERIFY(logged(log, QStringLiteral("WizardView::setSequence: every page is disabled")));
        QVERIFY(logged(log, QStringLiteral("MultiSyncher::startWizardSync")));
        QTRY_VERIFY(!wizard());
        QCOMPARE(m_fixture->currentPage(), 1);
        QVERIFY(!autostartEntryExists());
        QCOMPARE(m_fixture->syncSettings()->getSettings().size(), settingsBefore);
    }

    // The screenshots of the interface's language, 2500 to 3000 pixels wide, and the drawing of page 7, in both
    // colour modes.
    void picturesOfTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("ending");
        QTest::newRow("English, light") << QStringLiteral("en") << false << QStringLiteral(".png");
        QTest::newRow("English, dark") << QStringLiteral("en") << true << QStringLiteral(".png");
        QTest::newRow("German, light") << QStringLiteral("de") << false << QStringLiteral("_de.png");
        QTest::newRow("German, dark") << QStringLiteral("de") << true << QStringLiteral("_de.png");
    }

    void picturesOfTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(bool, dark);
        QFETCH(QString, ending);
        TestApplication::useLanguage(language);
        static_cast<TestApplication *>(qApp)->switchColorMode(dark);
        QVERIFY(openWizard(true));
        for (const auto &[name, stem] : screenshots()) {
            auto *label = wizard()->findChild<AspectRatioPixmapLabel *>(name);
            QVERIFY2(label, qPrintable(name));
            const QImage expected(stem + ending);
            QVERIFY2(!expected.isNull(), qPrintable(stem + ending));
            QVERIFY2(expected.width() >= 2500 && expected.width() <= 3000, qPrintable(stem + ending));
            QCOMPARE(label->originalPixmap().toImage().convertToFormat(QImage::Format_ARGB32),
                     expected.convertToFormat(QImage::Format_ARGB32));
        }
        // The other language's picture of a window with texts is another one.
        const QString other = ending == QLatin1String(".png") ? QStringLiteral("_de.png") : QStringLiteral(".png");
        const QString mainWindowShot = screenshots().at(1).second;
        QVERIFY(QImage(mainWindowShot + other) != QImage(mainWindowShot + ending));

        auto *drawing = wizard()->findChild<AspectRatioPixmapLabel *>(QStringLiteral("imgLabel9"));
        QVERIFY(drawing);
        QCOMPARE(drawing->originalPixmap().size(), QSize(2970, 981));
        QVERIFY(!drawing->pixmap().isNull());

        const QString back = language == QLatin1String("de") ? QStringLiteral("Zurück") : QStringLiteral("Back");
        QCOMPARE(control<QPushButton>("backButton")->text(), back);
        QCOMPARE(control<QPushButton>("finishButton")->text(),
                 language == QLatin1String("de") ? QStringLiteral("Abschliessen") : QStringLiteral("Finish"));
        const QString autoStart = control<QCheckBox>("autoStartCheckBox")->text();
        QVERIFY2(autoStart.contains(ClientConfig::instance()->appName), qPrintable(autoStart));
        QCOMPARE(counter(), language == QLatin1String("de") ? QStringLiteral("1 von 7") : QStringLiteral("1 of 7"));
        // No text shows a placeholder of the brand or of the form.
        for (const QLabel *label : wizard()->findChildren<QLabel *>()) {
            QVERIFY2(!label->text().contains(QLatin1String("${")), qPrintable(label->text()));
            QVERIFY2(!label->text().startsWith(QLatin1Char('[')), qPrintable(label->text()));
        }
        // Every page keeps its content: no picture failed to load.
        for (const char *name : {"page2ContentLabel3", "imgLabel4", "imgLabel7", "page6ContentLabel2",
                                 "page7ContentLabel2"})
            QVERIFY2(wizard()->findChild<QWidget *>(QString::fromLatin1(name)), name);
    }

    // The FAQ links take the link colour of the current mode, also when the mode changes with the wizard open.
    void linksFollowTheColourMode()
    {
        QVERIFY(openWizard(true));
        auto *app = static_cast<TestApplication *>(qApp);
        for (bool dark : {true, false, true}) {
            app->switchColorMode(dark);
            const QString colour = DarkModeHandler::color(QStringLiteral("HYPERLINK"));
            QVERIFY(!colour.isEmpty());
            for (const char *name : {"page3ContentLabel", "page6ContentLabel"}) {
                const QString text = control<QLabel>(name)->text();
                QVERIFY2(text.contains(QStringLiteral("color:%1;").arg(colour)), qPrintable(text));
                QVERIFY2(text.contains(QLatin1String("href=\"https://")), qPrintable(text));
            }
        }
        const QString biometric = control<QLabel>("page6ContentLabel")->text();
        QVERIFY2(biometric.contains(QCoreApplication::translate("QObject", "BIOMETRIC_LOGIN_NAME")),
                 qPrintable(biometric));
        QVERIFY(!biometric.contains(QLatin1String("%1")) && !biometric.contains(QLatin1String("%4")));
        const Qt::TextInteractionFlags flags = control<QLabel>("page7ContentLabel")->textInteractionFlags();
        QVERIFY(flags.testFlag(Qt::TextSelectableByMouse) && flags.testFlag(Qt::LinksAccessibleByKeyboard));
    }

    // A text translated as one blank takes the rest of its page with it; the other pages stay whole.
    void blankTranslationCutsItsPage()
    {
        const QString secondText = QStringLiteral(
            "<br><p>In the \"Activities\" tab you can see all changes that have been made in synchronized "
            "folders.&nbsp;In the list,&nbsp;you can directly access the files by double-clicking on them.</p><br>");
        OneTextTranslator blank(secondText, QStringLiteral(" "));
        QCoreApplication::installTranslator(&blank);
        const bool opened = openWizard(true);
        QCoreApplication::removeTranslator(&blank);
        QVERIFY(opened);
        QVERIFY(control<QLabel>("page2ContentLabel"));
        QVERIFY(control<QLabel>("imgLabel3"));
        QVERIFY(!control<QLabel>("page2ContentLabel3"));
        QVERIFY(!control<QLabel>("imgLabel4"));
        auto *page2 = control<QWidget>("page2");
        QCOMPARE(page2->layout()->count(), 3);
        QVERIFY(page2->layout()->itemAt(2)->spacerItem());
        QVERIFY(control<QLabel>("imgLabel5"));
        QCOMPARE(wizard()->sequence().size(), 7);
    }

    // The clean-up on pages built here: the first empty widget and every widget after it go, spacers stay.
    void removeEmptyWidgets_data()
    {
        QTest::addColumn<QString>("middle");
        QTest::addColumn<bool>("pictureLoads");
        QTest::addColumn<int>("widgetsLeft");
        QTest::newRow("all filled") << QStringLiteral("text") << true << 4;
        QTest::newRow("blank label") << QStringLiteral(" ") << true << 1;
        QTest::newRow("empty label") << QString() << true << 1;
        QTest::newRow("two blanks stay") << QStringLiteral("  ") << true << 4;
        QTest::newRow("picture that did not load") << QStringLiteral("text") << false << 2;
    }

    void removeEmptyWidgets()
    {
        QFETCH(QString, middle);
        QFETCH(bool, pictureLoads);
        QFETCH(int, widgetsLeft);
        QScrollArea area;
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(new QLabel(QStringLiteral("heading")));
        layout->addWidget(new QLabel(middle));
        auto *picture = new AspectRatioPixmapLabel;
        QPixmap pixmap(40, 20);
        if (pictureLoads)
            picture->setPixmap(pixmap);
        layout->addWidget(picture);
        layout->addSpacerItem(new QSpacerItem(20, 400, QSizePolicy::Expanding, QSizePolicy::Minimum));
        layout->addWidget(new QPushButton(QStringLiteral("after")));
        area.setWidget(content);
        WizardView::removeEmptyWidgets(&area);
        int widgets = 0;
        for (int i = 0; i < layout->count(); ++i)
            widgets += layout->itemAt(i)->widget() ? 1 : 0;
        QCOMPARE(widgets, widgetsLeft);
        QVERIFY(layout->itemAt(layout->count() - 1)->spacerItem() || widgetsLeft == 4);
        QCOMPARE(content->findChildren<QWidget *>().size(), widgetsLeft);
        // Not a page: nothing happens.
        QLabel notAPage;
        WizardView::removeEmptyWidgets(&notAPage);
    }
};

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    MainWindowFixture::prepareProcess();
    TestSetupWizard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_setupwizard.moc"
