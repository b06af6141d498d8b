// The share-link dialog and its rows through their real widgets: the rows and texts for a file and a folder,
// the link each button copies, the notice over the main window, and what Cancel, Escape and closing leave.
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "DeepLinkCopyFrame.h"
#include "DeepLinkDialog.h"
#include "DeepLinkResultTO.h"
#include "DeepLinks.h"
#include "MessageBoxDialog.h"
#include "DravoSession.h"
#include "ServerEntry.h"
#include "TestApplication.h"
#include "WhenDeepLinkDialogOpens.h"

namespace {

// Checks the dialog at two levels: some cases build it without showing it and read its labels,
// others run it modally over a shown main window and act on it from inside its loop. The modal
// cases go through runDialog and then look at the clipboard and at m_notice, which is filled only
// by a copy. Since the cases share the window, clipboard, server, language and colour mode, init()
// restores the first three things a case may touch, and cases that change language or mode set
// them back themselves.
const QString clipboardBefore = QStringLiteral("held before");

ServerEntry withHostname(QStringLiteral("p"), QStringLiteral("g"), QStringLiteral("With web base"),
                         QStringLiteral("https://api.example.test"), QStringLiteral("https://app.example.test"),
                         true);
// The web address is left empty, so links must be built on the first address, port 8443 included.
ServerEntry withoutHostname(QStringLiteral("p"), QStringLiteral("g"), QStringLiteral("Without web base"),
                            QStringLiteral("https://files.example.test:8443"), QString(), true);

// Lists the titles from top to bottom as the frames were created, in the language that was active
// when the dialog was built.
QStringList rowTitles(const DeepLinkDialog &dialog)
{
    QStringList titles;
    for (DeepLinkCopyFrame *frame : dialog.findChildren<DeepLinkCopyFrame *>())
        titles.append(frame->findChild<QLabel *>(QStringLiteral("descriptionLabel_header"))->text());
    return titles;
}

} // namespace

class TestDeepLinkDialog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_file;
    QMainWindow m_window;
    // Has to stay below m_window. Members are destroyed in reverse order, so the notice is gone
    // before the window deletes its children; otherwise it would be deleted twice.
    std::unique_ptr<QWidget> m_notice;

    // Arms the action, then blocks until the dialog closes. The action runs once only, so it has
    // to end the dialog itself, by a copy, Cancel, Escape or close; otherwise this call would not
    // return.
    void runDialog(const QString &path, const QString &id, std::function<void(QDialog *)> action)
    {
        whenDeepLinkDialogOpens(action);
        DeepLinkDialog::showDeepLinkDialog(&m_window, m_notice, path, DeepLinkResultTO(id));
    }
    // Rows count from 0: a file has open, preview and download at 0, 1 and 2, a folder has open
    // and download at 0 and 1. An index past the last row is an assertion failure in at().
    static void clickCopy(QDialog *dialog, int row)
    {
        const QList<DeepLinkCopyFrame *> frames = dialog->findChildren<DeepLinkCopyFrame *>();
        QTest::mouseClick(frames.at(row)->copyLinkButton(), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_file = m_folder.filePath(QStringLiteral("report.pdf"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Later cases rely on starting in the light mode; the colour mode case takes its first
        // pictures without setting it.
        static_cast<TestApplication *>(qApp)->switchColorMode(false);
        DravoSession::instance()->setServer(&withHostname);
        m_window.resize(1000, 700);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    // Qt Test calls this before each case and before each data row. Dropping the notice removes it
    // from m_window too, so a case that finds one knows that it made it. The server is set again
    // because the last row of the link case leaves the entry without a web address behind.
    void init()
    {
        m_notice.reset();
        QGuiApplication::clipboard()->setText(clipboardBefore);
        DravoSession::instance()->setServer(&withHostname);
    }

    void rowsAndTexts_data()
    {
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("headers");
        QTest::newRow("file") << true
                              << QStringList{"Display file in the team safe", "Open file in file viewer",
                                             "Download file from the team safe"}
                              << QStringList{"Share link", "Selected file: report.pdf",
                                             "You can send a link to members of this team safe.",
                                             "Clicking the created link will lead the team safe member directly to "
                                             "the desired file."};
        // The temporary folder has a random name, so the expected header takes the last part of
        // its path. There is no viewer row for a folder, which leaves two titles.
        QTest::newRow("folder") << false
                                << QStringList{"Display folder in the team safe", "Download folder from the team safe"}
                                << QStringList{"Share link", "Selected folder: " + QFileInfo(m_folder.path()).fileName(),
                                               "You can send a link to members of this team safe.",
                                               "Clicking the created link will lead the team safe member directly "
                                               "to the desired folder."};
    }
    void rowsAndTexts()
    {
        QFETCH(bool, isFile);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, headers);
        // The dialog is never shown here: its texts and pictures must be complete once the
        // constructor returns.
        DeepLinkDialog dialog(isFile ? m_file : m_folder.path(), DeepLinkResultTO(QStringLiteral("id")), nullptr);
        QCOMPARE(rowTitles(dialog), titles);
        // The labels are named headerLabel_0 to headerLabel_3, and the number is also the index
        // into the expected headers.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("headerLabel_%1").arg(i))->text(), headers.at(i));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Share link"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        for (DeepLinkCopyFrame *frame : dialog.findChildren<DeepLinkCopyFrame *>()) {
            QCOMPARE(frame->copyLinkButton()->text(), QStringLiteral("Copy link"));
            QVERIFY(!frame->findChild<QLabel *>(QStringLiteral("icon"))->pixmap().isNull());
        }
        QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("infoDeepLinkIcon"))->pixmap().isNull());
    }

    // A file removed since the link was made counts as a folder.
    void vanishedFileIsShownAsFolder()
    {
        // The path is never created. The name in the header comes from the path alone, while the
        // choice between file and folder looks at the disk.
        DeepLinkDialog dialog(m_folder.filePath(QStringLiteral("gone.txt")), DeepLinkResultTO(QStringLiteral("i")),
                              nullptr);
        QCOMPARE(rowTitles(dialog).size(), 2);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("headerLabel_1"))->text(),
                 QStringLiteral("Selected folder: gone.txt"));
    }

    void namesFromTheDiskShowAsWritten_data()
    {
        QTest::addColumn<QString>("name");
        // A name cannot hold "/", so no closing tag.
        QTest::newRow("markup") << QStringLiteral("<b>x.txt");
        // Read as rich text, this name would appear as a&b.txt.
        QTest::newRow("entity") << QStringLiteral("a&amp;b.txt");
    }
    void namesFromTheDiskShowAsWritten()
    {
        QFETCH(QString, name);
        const QString path = m_folder.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        DeepLinkDialog dialog(path, DeepLinkResultTO(QStringLiteral("i")), nullptr);
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("headerLabel_1"));
        QCOMPARE(label->text(), QStringLiteral("Selected file: ") + name);
        // text() returns the raw string whatever the format, so the comparison above would pass
        // even if the label drew markup. This check makes sure that it does not.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void copyButtonsLeaveTheirLink_data()
    {
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("hostname");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file, open") << true << 0 << true << "https://app.example.test/r/#/deep-link/L7?action=open";
        QTest::newRow("file, preview") << true << 1 << true
                                       << "https://app.example.test/r/#/deep-link/L7?action=preview";
        QTest::newRow("file, download") << true << 2 << true
                                        << "https://app.example.test/r/#/deep-link/L7?action=download";
        // Download is row 1 here but row 2 for a file, because a folder has no preview row.
        QTest::newRow("folder, download") << false << 1 << true
                                          << "https://app.example.test/r/#/deep-link/L7?action=download";
        QTest::newRow("no web base: url, port as written")
            << true << 0 << false << "https://files.example.test:8443/r/#/deep-link/L7?action=open";
    }
    void copyButtonsLeaveTheirLink()
    {
        QFETCH(bool, isFile);
        QFETCH(int, row);
        QFETCH(bool, hostname);
        QFETCH(QString, expected);
        // Set before the dialog runs, since the link is made from the session's server.
        DravoSession::instance()->setServer(hostname ? &withHostname : &withoutHostname);
        runDialog(isFile ? m_file : m_folder.path(), QStringLiteral("L7"),
                  [row](QDialog *dialog) { clickCopy(dialog, row); });
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QVERIFY(m_notice);
        QCOMPARE(m_notice->parentWidget(), &m_window);
        QVERIFY(m_notice->isVisible());
        QCOMPARE(m_notice->findChild<QLabel *>()->text(), QStringLiteral("Link copied to clipboard"));
        // The margin depends on the screen, so it is computed and not written as a number. At 96
        // dots per inch, 720 / 96 is 7.5, rounded to 8; in the window 1000 wide the notice then
        // starts at x = 1000 - 337 - 8 = 655 and y = 8.
        const int margin = qRound(10.0 * 72.0 / QGuiApplication::primaryScreen()->physicalDotsPerInch());
        // The notice is a child widget, so its geometry counts from the window's top left corner
        // and not from the screen's.
        QCOMPARE(m_notice->geometry(), QRect(m_window.width() - 337 - margin, margin, 337, 48));
    }

    void noticeHidesAfterFourSeconds()
    {
        runDialog(m_file, QStringLiteral("L8"), [](QDialog *dialog) { clickCopy(dialog, 0); });
        // The clock starts only after runDialog has returned, a little later than the notice
        // appeared. The measured time is therefore somewhat short of the real one, and the lower
        // limit of 3700 ms leaves room for that.
        QElapsedTimer shown;
        shown.start();
        QVERIFY(m_notice && m_notice->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!m_notice->isVisible(), 10000);
        QVERIFY2(shown.elapsed() >= 3700, qPrintable(QString::number(shown.elapsed())));
        // Hidden, not deleted: the slot keeps it until the next notice.
        QVERIFY(m_notice);
    }

    void twoCopiesLeaveOneNotice()
    {
        runDialog(m_file, QStringLiteral("A"), [](QDialog *dialog) { clickCopy(dialog, 0); });
        // A QPointer turns null when its widget is deleted, which tells a replaced notice from one
        // that was merely hidden.
        QPointer<QWidget> first = m_notice.get();
        runDialog(m_file, QStringLiteral("B"), [](QDialog *dialog) { clickCopy(dialog, 2); });
        QVERIFY(first.isNull());
        QVERIFY(m_notice->isVisible());
        // Counts hidden children as well, so an old notice left behind in the window would make
        // this 2.
        QCOMPARE(m_window.findChildren<QWidget *>(QStringLiteral("deepLinkNotice"), Qt::FindDirectChildrenOnly).size(),
                 1);
    }

    void leavingWithoutCopyLeavesTheClipboard_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("closing the window") << "close";
    }
    void leavingWithoutCopyLeavesTheClipboard()
    {
        QFETCH(QString, how);
        runDialog(m_file, QStringLiteral("C"), [how](QDialog *dialog) {
            if (how == "cancel")
                QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
            else if (how == "escape")
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                dialog->close();
        });
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboardBefore);
        // init() emptied the slot before this row, so a notice here could only come from this
        // dialog.
        QVERIFY(!m_notice);
        QVERIFY(m_window.findChildren<QWidget *>(QStringLiteral("deepLinkNotice")).isEmpty());
    }

    void frameWithoutTextsForFolderPreview()
    {
        // The dialog offers no such row for a folder, so the frame is built directly. The pair has
        // no texts and must give empty labels, yet it still has a picture.
        DeepLinkCopyFrame frame(DeepLinkDialog::fsObjectType::Folder, DeepLinkDialog::actionType::Show, nullptr);
        QCOMPARE(frame.findChild<QLabel *>(QStringLiteral("descriptionLabel_header"))->text(), QString());
        QCOMPARE(frame.findChild<QLabel *>(QStringLiteral("descriptionLabel"))->text(), QString());
        QVERIFY(!frame.findChild<QLabel *>(QStringLiteral("icon"))->pixmap().isNull());
    }

    // Every text of the screens has its German form.
    void germanScreens()
    {
        // Switched before the dialog is built, so that its widgets take their texts in German from
        // the start.
        TestApplication::useLanguage(QStringLiteral("de"));
        {
            DeepLinkDialog dialog(m_file, DeepLinkResultTO(QStringLiteral("i")), nullptr);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Link teilen"));
            QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("headerLabel_1"))->text(),
                     QStringLiteral("Ausgewählte Datei: report.pdf"));
            QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("cancelButton"))->text(),
                     QStringLiteral("Abbrechen"));
            QCOMPARE(rowTitles(dialog), (QStringList{"Datei im Team-Safe anzeigen", "Datei in der Dateivorschau öffnen",
                                                     "Datei aus dem Team-Safe herunterladen"}));
            QCOMPARE(dialog.findChildren<DeepLinkCopyFrame *>().constFirst()->copyLinkButton()->text(),
                     QStringLiteral("Link kopieren"));
            QVERIFY(dialog.findChild<QLabel *>(QStringLiteral("infoDeepLinkLabel"))->text().startsWith("Klicken Sie"));
        }
        DeepLinks::showBuildError(DeepLinks::DLErrorCode::TEAM_SAFE_NOT_AVAILABLE_FOR_USER);
        auto *box = m_window.findChild<MessageBoxDialog *>(QStringLiteral("deepLinkMessageBox"));
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Link teilen"));
        // The label's text is the Markdown source, so the heading marks are part of it.
        QVERIFY(box->findChild<QLabel *>(QStringLiteral("messageText"))->text().startsWith("## Zugriff"));
        // Deleting the box also takes it out of the window's children, so a later search by name
        // cannot find it.
        delete box;
        TestApplication::useLanguage(QStringLiteral("en"));
    }

    // A change of colour mode draws the pictures anew from the bundle of the new mode; the texts stay.
    void colourModeChangeRedrawsThePictures()
    {
        DeepLinkDialog dialog(m_file, DeepLinkResultTO(QStringLiteral("i")), nullptr);
        auto *icon = dialog.findChildren<DeepLinkCopyFrame *>().constFirst()->findChild<QLabel *>("icon");
        auto *info = dialog.findChild<QLabel *>(QStringLiteral("infoDeepLinkIcon"));
        // Copied out as an image now, because the label will hold another picture after the
        // switch. Images also compare by their pixels, which shows a real difference in what is
        // drawn.
        const QImage lightIcon = icon->pixmap().toImage();
        const QImage lightInfo = info->pixmap().toImage();
        const QStringList titles = rowTitles(dialog);
        static_cast<TestApplication *>(qApp)->switchColorMode(true);
        // Read through the same label pointers as before: the switch must change the existing
        // widgets in place and not replace them.
        const QImage darkIcon = icon->pixmap().toImage();
        const QImage darkInfo = info->pixmap().toImage();
        // Back to light before the checks, because a failed QVERIFY leaves the function at once
        // and would otherwise leave the dark mode to whatever runs next.
        static_cast<TestApplication *>(qApp)->switchColorMode(false);
        QVERIFY(lightIcon != darkIcon);
        QVERIFY(lightInfo != darkInfo);
        QCOMPARE(rowTitles(dialog), titles);
    }
};

KELVARA_UI_TEST_MAIN(TestDeepLinkDialog)
#include "tst_deeplinkdialog.moc"
