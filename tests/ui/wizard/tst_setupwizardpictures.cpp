// The setup wizard's pictures and texts, from a new user's first login against the fake service: the screenshots
// of both languages and colour modes, the drawing of the last page and the clean-up of empty page content.
#include "SetupWizardSteps.h"

#include <QImageReader>

class TestSetupWizardPictures : public QObject, protected SetupWizardSteps
{
    Q_OBJECT

private slots:
    void initTestCase() { startFixture(); }
    void cleanupTestCase() { m_fixture.reset(); }
    void cleanup() { resetConfiguration(); }

    // The screenshots of the interface's language, 2500 to 3000 pixels wide, and the drawing of page 7, in both
    // colour modes.
    void picturesOfTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("ending");
        // The other two pairings differ from these only by the bundle, which the colour mode test switches.
        QTest::newRow("English, light") << QStringLiteral("en") << false << QStringLiteral(".png");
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
                 language == QLatin1String("de") ? QStringLiteral("Abschließen") : QStringLiteral("Finish"));
        const QString autoStart = control<QCheckBox>("autoStartCheckBox")->text();
        // The German catalogue gives the product name its German form.
        const QString productName =
            language == QLatin1String("de") ? QStringLiteral("Kelvara Desktop-App") : ClientConfig::instance()->appName;
        QVERIFY2(autoStart.contains(productName), qPrintable(autoStart));
        // The key login and the system are named for what they are here.
        const QString biometric = control<QLabel>("page6ContentLabel")->text();
        QVERIFY2(biometric.contains(language == QLatin1String("de")
                                        ? QStringLiteral("Als Linux-Nutzer können Sie sich mit Ihrem Schlüssel im "
                                                         "Schlüsselbund einloggen.")
                                        : QStringLiteral("As a Linux user,&nbsp;you can log in with your key in the "
                                                         "keyring.")),
                 qPrintable(biometric));
        QCOMPARE(counter(), language == QLatin1String("de") ? QStringLiteral("1 von 7") : QStringLiteral("1 of 7"));
        // No text shows a placeholder of the brand or of the form.
        for (const QLabel *label : wizard()->findChildren<QLabel *>()) {
            QVERIFY2(!label->text().contains(QLatin1String("${")), qPrintable(label->text()));
            QVERIFY2(!label->text().startsWith(QLatin1Char('[')), qPrintable(label->text()));
        }
        // Every page keeps its content: no picture failed to load.
        for (const char *name :
             {"page2ContentLabel3", "imgLabel4", "imgLabel7", "page6ContentLabel2", "page7ContentLabel2"})
            QVERIFY2(wizard()->findChild<QWidget *>(QString::fromLatin1(name)), name);
    }

    // Every screenshot is there in both bundles and both languages, a PNG 2500 to 3000 pixels wide (its header
    // read; the pictures of the wizard's own language are decoded whole by the test above).
    void everyPictureOfBothBundles()
    {
        auto *app = static_cast<TestApplication *>(qApp);
        for (bool dark : {false, true}) {
            app->switchColorMode(dark);
            for (const auto &[name, stem] : screenshots()) {
                for (const char *ending : {".png", "_de.png"}) {
                    const QString path = stem + QLatin1String(ending);
                    QImageReader reader(path);
                    const QSize size = reader.size();
                    QVERIFY2(size.width() >= 2500 && size.width() <= 3000, qPrintable(path));
                    QVERIFY2(reader.canRead() && reader.format() == "png", qPrintable(path + reader.errorString()));
                }
            }
            QVERIFY(!QImage(QStringLiteral(":/res/wizard/da8005.wiz_page7_client_apps.svg")).isNull());
        }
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
    TestSetupWizardPictures test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_setupwizardpictures.moc"
