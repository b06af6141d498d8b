/*
 * Opens the log viewer on files written into a temporary folder and checks the shown lines, the
 * log level while it is open, and its geometry. New lines reach the view through a polling timer,
 * so the tests append to a file and then wait for the text to change. A dialog deletes itself when
 * closed, and the tests wait for that before they go on, since closing also restores the log level
 * and stores the geometry.
 */
#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "ApplicationLog.h"
#include "ClientConfig.h"
#include "LogDialog.h"
#include "MessageBoxDialog.h"
#include "TestApplication.h"

namespace {
// Appends the numbered lines with both ends included, so 1 to 250 gives 250 lines, and creates the
// file if needed. The text goes out in one write, and the file is closed on return, which makes it
// visible to the dialog.
void appendLines(const QString &path, int from, int to)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append | QIODevice::Text));
    QByteArray text;
    for (int i = from; i <= to; ++i)
        text += "line " + QByteArray::number(i) + " of the log\n";
    file.write(text);
}

// An empty view gives a list with one empty text and not an empty list, so the tests check for
// emptiness on the text itself.
QStringList shownLines(LogDialog *dialog)
{
    return dialog->findChild<QPlainTextEdit *>(QStringLiteral("logText"))->toPlainText().split(QLatin1Char('\n'));
}

// Answers the modal boxes, writing down their messages.
class CountingAnswerer : public IMessageBoxAnswerer
{
public:
    // The answerer is set for the whole program, so boxes are answered only during this object's
    // lifetime and the destructor has to take it out again.
    CountingAnswerer() { MessageBoxDialog::setAnswerer(this); }
    ~CountingAnswerer() override { MessageBoxDialog::setAnswerer(nullptr); }
    QString answer(const MessageBoxDialog &box) override
    {
        // Only the number of boxes is kept. Each one is answered with the caption of its OK
        // button.
        ++boxes;
        return box.standardButtonText(IMessageBoxDialog::StandardButton::Ok);
    }
    int boxes = 0;
};
} // namespace

// The log viewer over a real application log and log files of this test.
class TestLogDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    std::unique_ptr<ApplicationLog> m_log;

    QString logFile(const char *name) const { return m_folder.filePath(QLatin1String(name)); }
    // Opens the dialog as the global actions do; it deletes itself when closed.
    QPointer<LogDialog> open(const QString &path)
    {
        // Nobody else owns the dialog, so it has to be closed to be freed. The guarded pointer
        // returned turns null when that happens.
        auto *dialog = new LogDialog(m_log.get(), nullptr);
        dialog->loadLogFile(path);
        dialog->show();
        return dialog;
    }
    // The deletion may need the event loop, which the waiting macro keeps running. The caller's
    // pointer is null afterwards and can take the next dialog.
    void closeAndWait(QPointer<LogDialog> &dialog)
    {
        dialog->close();
        QTRY_VERIFY(!dialog);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_log = std::make_unique<ApplicationLog>(ClientConfig::instance());
    }

    void cleanupTestCase() { m_log.reset(); }

    void showsTheLastHundredLinesAsTailDoes()
    {
        const QString path = logFile("long.log");
        appendLines(path, 1, 250);
        QPointer<LogDialog> dialog = open(path);
        QProcess tail;
        tail.start(QStringLiteral("tail"), {QStringLiteral("-n"), QStringLiteral("100"), path});
        QVERIFY(tail.waitForFinished(30000));
        // tail ends its output with a newline, while the view has no empty last line, so one
        // character is cut off. Of 250 lines the last hundred are 151 to 250.
        const QString expected = QString::fromUtf8(tail.readAllStandardOutput()).chopped(1);
        QCOMPARE(dialog->findChild<QPlainTextEdit *>(QStringLiteral("logText"))->toPlainText(), expected);
        QCOMPARE(shownLines(dialog).first(), QStringLiteral("line 151 of the log"));
        QCOMPARE(shownLines(dialog).last(), QStringLiteral("line 250 of the log"));
        closeAndWait(dialog);

        // A file with fewer lines than the limit is shown whole.
        const QString shortPath = logFile("short.log");
        appendLines(shortPath, 1, 40);
        dialog = open(shortPath);
        QCOMPARE(shownLines(dialog).size(), 40);
        closeAndWait(dialog);
    }

    void followsNewLinesAndKeepsAtMostAHundred()
    {
        const QString path = logFile("growing.log");
        // Creates the file empty, so that the dialog starts at its beginning and each later line
        // arrives through the timer.
        QFile(path).open(QIODevice::WriteOnly);
        QPointer<LogDialog> dialog = open(path);
        auto *text = dialog->findChild<QPlainTextEdit *>(QStringLiteral("logText"));
        QVERIFY(text->toPlainText().isEmpty());
        QCOMPARE(dialog->findChild<QTimer *>()->interval(), LogDialog::pollIntervalMs);
        appendLines(path, 1, 1);
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("line 1 of the log"));

        // Adds 10000 lines at once, far more than the view keeps. The last line is awaited first;
        // the hundred lines that end with 10001 then begin with 10001 - 99 = 9902.
        appendLines(path, 2, 10001);
        QTRY_COMPARE_WITH_TIMEOUT(shownLines(dialog).last(), QStringLiteral("line 10001 of the log"), 20000);
        QVERIFY(text->blockCount() <= 100);
        QCOMPARE(shownLines(dialog).first(), QStringLiteral("line 9902 of the log"));

        // Clearing keeps the place in the file: the next line is then the only one.
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("clearButton")), Qt::LeftButton);
        QVERIFY(text->toPlainText().isEmpty());
        // The file still holds the 10001 earlier lines. Reading it again from the start would
        // bring them back, so the view has to show this line alone.
        appendLines(path, 10002, 10002);
        QTRY_COMPARE(text->toPlainText(), QStringLiteral("line 10002 of the log"));
        closeAndWait(dialog);
    }

    void missingAndUnreadableFiles()
    {
        CountingAnswerer answerer;
        QPointer<LogDialog> dialog = open(logFile("missing.log"));
        QVERIFY(dialog->findChild<QPlainTextEdit *>(QStringLiteral("logText"))->toPlainText().isEmpty());
        // A file that does not exist yet is no error: the view stays empty and no box appears.
        QCOMPARE(answerer.boxes, 0);
        closeAndWait(dialog);

        // A folder where the file should be cannot be read as a file.
        const QString folder = logFile("folder.log");
        QVERIFY(QDir().mkpath(folder));
        dialog = open(folder);
        // The box is shown and answered inside open(), so the count is already 1 when it returns.
        QCOMPARE(answerer.boxes, 1);
        appendLines(logFile("other.log"), 1, 3);
        // Gives the timer time for about three polls after the failure; the view has to stay empty
        // through them.
        QTest::qWait(3 * LogDialog::pollIntervalMs);
        QVERIFY(dialog->findChild<QPlainTextEdit *>(QStringLiteral("logText"))->toPlainText().isEmpty());
        closeAndWait(dialog);
    }

    void levelIsInfoWhileOpenAndTheOldOneAfter()
    {
        // A level other than INFO, so that both the change on opening and the return on closing
        // can be seen.
        m_log->setLogLevel(ApplicationLog::VERB);
        QPointer<LogDialog> dialog = open(logFile("levels.log"));
        auto *levels = dialog->findChild<QComboBox *>(QStringLiteral("logLevelComboBox"));
        QCOMPARE(levels->currentText(), QStringLiteral("Info"));
        QCOMPARE(m_log->logLevel(), ApplicationLog::INFO);
        levels->setCurrentIndex(1);
        QCOMPARE(m_log->logLevel(), ApplicationLog::DBG);
        levels->setCurrentIndex(2);
        QCOMPARE(m_log->logLevel(), ApplicationLog::WARN);
        // The spy outlives the dialog it listens to, so the count can still be read after the
        // deletion.
        QSignalSpy closed(dialog.data(), &LogDialog::dialogClosed);
        // Escape closes it like the button.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialog);
        QCOMPARE(closed.count(), 1);
        QCOMPARE(m_log->logLevel(), ApplicationLog::VERB);
        m_log->setLogLevel(ApplicationLog::INFO);
    }

    void theLevelLabelReadsInGerman()
    {
        // Set before the dialog is built and put back at the end, as the language applies to the
        // whole program.
        TestApplication::useLanguage(QStringLiteral("de"));
        QPointer<LogDialog> dialog = open(logFile("german.log"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("logLevelLabel"))->text(),
                 QStringLiteral("Protokollstufe:"));
        closeAndWait(dialog);
        TestApplication::useLanguage(QStringLiteral("en"));
    }

    // The level list opens with each of its levels whole in view, under the program's style sheet: it showed
    // half of its second entry.
    void theLevelListShowsEveryLevel()
    {
        static_cast<TestApplication *>(qApp)->changeColorMode(false);
        QPointer<LogDialog> dialog = open(logFile("levels.log"));
        auto *levels = dialog->findChild<QComboBox *>(QStringLiteral("logLevelComboBox"));
        QVERIFY(levels);
        levels->showPopup();
        QAbstractItemView *list = levels->view();
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(levels->count(), 3);
        for (int row = 0; row < levels->count(); ++row) {
            // visualRect is in viewport coordinates, so it is compared with the viewport's
            // rectangle and not the list's. With rows 20 high in a viewport 40 high, the third
            // would lie at 40..59 and fail.
            const QRect item = list->visualRect(levels->model()->index(row, 0));
            QVERIFY2(list->viewport()->rect().contains(item),
                     qPrintable(QStringLiteral("row %1 at %2..%3 in a list %4 high")
                                    .arg(row)
                                    .arg(item.top())
                                    .arg(item.bottom())
                                    .arg(list->viewport()->height())));
        }
        levels->hidePopup();
        closeAndWait(dialog);
    }

    void geometrySurvivesANewDialog()
    {
        QPointer<LogDialog> dialog = open(logFile("geometry.log"));
        dialog->setGeometry(120, 140, 700, 333);
        // A window system may apply the size later, so it is awaited before the dialog is closed
        // and its geometry stored.
        QTRY_COMPARE(dialog->size(), QSize(700, 333));
        closeAndWait(dialog);
        QVERIFY(!ClientConfig::instance()
                     ->appConfig()
                     ->value(QStringLiteral("ui/log_dialog_geometry"), true)
                     .toByteArray()
                     .isEmpty());
        dialog = open(logFile("geometry.log"));
        // Only the size is compared, since a window manager may place the new window elsewhere.
        QCOMPARE(dialog->size(), QSize(700, 333));
        closeAndWait(dialog);
    }
};

KELVARA_UI_TEST_MAIN(TestLogDialog)
#include "tst_logdialog.moc"
