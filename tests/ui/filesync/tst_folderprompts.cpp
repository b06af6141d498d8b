// The folder dialog of the sync settings views: Qt's own chooser, with its dates in the language of the texts.
#include "FolderPrompts.h"
#include "TestApplication.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

namespace {
// The chooser's column of the modification dates.
constexpr int dateColumn = 3;
} // namespace

class TestFolderPrompts : public QObject
{
    Q_OBJECT

private slots:
    // The dates of the chooser's list follow the language of the texts: Qt's file model wrote them in the
    // system locale's, "28 Dec 2026 07:53:25" under "Änderungsdatum" on a desktop without a language.
    void theChoosersDatesSpeakTheLanguageOfTheTexts_data()
    {
        // Each row pairs the language code given to the application with the locale language that
        // must result; the enum is passed as an int so it needs no metatype of its own.
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("localeLanguage");
        QTest::newRow("German") << "de" << int(QLocale::German);
        QTest::newRow("English") << "en" << int(QLocale::English);
    }
    void theChoosersDatesSpeakTheLanguageOfTheTexts()
    {
        QFETCH(QString, language);
        QFETCH(int, localeLanguage);
        TestApplication::useLanguage(language);
        // A failed QCOMPARE or QVERIFY returns from the function, so the language is reset by a
        // scope guard and not by a last line that might be skipped.
        const auto english = qScopeGuard([] { TestApplication::useLanguage(QStringLiteral("en")); });
        // Qt reports the C locale as a language of its own, although its texts are English, so it
        // is counted as English here.
        const QLocale::Language spoken = QLocale().language() == QLocale::C ? QLocale::English : QLocale().language();
        QCOMPARE(int(spoken), localeLanguage);

        QTemporaryDir base;
        QVERIFY(base.isValid());
        QFile notes(base.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        const QDateTime modified(QDate(2026, 12, 28), QTime(7, 53, 25));
        QVERIFY(notes.setFileTime(modified, QFileDevice::FileModificationTime));
        notes.close();

        QString shown;
        QString header;
        // Queued before chooseFolders(), which blocks in the modal dialog; the lambda runs in the
        // dialog's event loop.
        QTimer::singleShot(0, [&] {
            auto *chooser = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!chooser)
                return;
            chooser->setDirectory(base.path());
            auto *list = chooser->findChild<QTreeView *>(QStringLiteral("treeView"));
            // The file model fills in the background and may reorder its rows, so the file is
            // looked up by name each time instead of keeping a row number.
            auto rowOfNotes = [list]() -> QModelIndex {
                const QAbstractItemModel *model = list->model();
                const QModelIndex root = list->rootIndex();
                for (int row = 0; row < model->rowCount(root); ++row) {
                    const QModelIndex name = model->index(row, 0, root);
                    if (name.data().toString() == QLatin1String("notes.txt"))
                        return name;
                }
                return QModelIndex();
            };
            if (list && QTest::qWaitFor([&] { return rowOfNotes().isValid(); }, 10000)) {
                const QModelIndex name = rowOfNotes();
                shown = name.siblingAtColumn(dateColumn).data().toString();
                header = list->model()->headerData(dateColumn, Qt::Horizontal).toString();
            }
            // Rejecting runs even when the file was never listed; otherwise chooseFolders() would
            // not return. The cancelled dialog then gives no value.
            chooser->reject();
        });
        QVERIFY(!FolderPrompts::chooseFolders(nullptr, QStringLiteral("Choose")).has_value());
        // Empty text means the chooser, its list or the file was not found, which is told apart
        // from a date in the wrong format.
        QVERIFY2(!shown.isEmpty(), "the chooser did not list the file");
        QCOMPARE(shown, QLocale().toString(modified, QLocale::ShortFormat));
        if (localeLanguage == QLocale::German) {
            QCOMPARE(header, QStringLiteral("Änderungsdatum"));
            QVERIFY2(!shown.contains(QStringLiteral("Dec")), qPrintable(shown));
        }
    }
};

KELVARA_UI_TEST_MAIN(TestFolderPrompts)
#include "tst_folderprompts.moc"
