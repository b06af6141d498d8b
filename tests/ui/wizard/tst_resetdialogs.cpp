// The reset's dialogs on their own: the rows of their tables, the question before a settings reset, its closing
// notice of the files it kept and the login-not-possible dialog, driven through their widgets.
#include "FileUtil.h"
#include "ForgetCredentialsConfirmationDialog.h"
#include "KeptFilesNotice.h"
#include "MessageBoxDialog.h"
#include "ModalAnswer.h"
#include "PushButton.h"
#include "ResetConfirmationDialogs.h"
#include "ResetDialog.h"
#include "ResetRefusedNotice.h"
#include "SpaceUtil.h"
#include "SyncSetting.h"
#include "TestApplication.h"
#include "UninstallerTableElement.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>

namespace {
// Goes through QImage because images can be compared with ==, by size and pixels, which QPixmap
// doesn't offer. A label without a picture gives a null image.
QImage imageOf(const QLabel *label)
{
    return label->pixmap().toImage();
}

// The picture a label is expected to show: the same file rendered for the label's own rectangle
// and the application's pixel ratio. Both matter, since images of different sizes never compare
// equal.
QImage picture(const QString &path, const QLabel *label)
{
    return FileUtil::svgToPixmap(path, label->rect(), qApp->devicePixelRatio()).toImage();
}

// The encryption value 2 is what makes a row show its padlock and 0 leaves it off, as
// resetDialogListsTheSafesInOrder checks.
SyncSetting setting(const QString &safeId, const QString &name, bool encrypted)
{
    SyncSetting s;
    s.setSafeId(safeId);
    s.setDisplaySafeName(name);
    s.setEncryption(encrypted ? 2 : 0);
    return s;
}

// A Markdown text as the message box shows it, its breaks within long paths left out.
QString shownText(const QString &markdown)
{
    QTextDocument shown;
    shown.setMarkdown(markdown);
    // Removing the breaks joins the pieces with nothing between them, which is right only for
    // breaks put inside a path: "/k/" above "file 1.txt" reads "/k/file 1.txt" again. Where a
    // break took the place of a space, as in resetRefusedNoticeTexts, it has to become a space
    // instead.
    return shown.toPlainText().remove(QChar(0x2028)).remove(QLatin1Char('\n'));
}

void pressEscape(QWidget *dialog)
{
    QTest::keyClick(dialog, Qt::Key_Escape);
}
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows for the test
// of the same name. Language and colour mode belong to the whole application, so a test that
// changes one sets it back to English or light; the tests after it count on that.
class TestResetDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        TestApplication::useLanguage(QStringLiteral("en"));
        static_cast<TestApplication *>(qApp)->switchColorMode(false);
    }

    // setSafeType() and setIconType() write to the same label, so the order of the calls decides
    // what it shows. The test runs them in both orders on one row.
    void lastOfIconTypeAndSafeTypeDecidesThePicture()
    {
        UninstallerTableElement row;
        auto *icon = row.findChild<QLabel *>(QStringLiteral("iconLabel"));
        auto *padlock = row.findChild<QLabel *>(QStringLiteral("padlockIconLabel"));
        QVERIFY(icon && padlock);
        // A fresh row shows no picture and no padlock.
        QVERIFY(icon->pixmap().isNull());
        QVERIFY(!row.isPadlockShown());

        row.setSafeType(QStringLiteral("TEAMSAFE"));
        row.setIconType(UninstallerTableElement::IconType::BULLET);
        QCOMPARE(imageOf(icon), picture(QStringLiteral(":/res/uninstaller/da4015.bullet.svg"), icon));

        row.setSafeType(QStringLiteral("TEAMSAFE"));
        QCOMPARE(imageOf(icon), SpaceUtil::spaceIcon(QStringLiteral("TEAMSAFE"), icon->rect()).toImage());
        // Shows that the two pictures really differ. If they were the same, the comparison above
        // would pass even when setSafeType() had left the bullet in place.
        QVERIFY(imageOf(icon) != picture(QStringLiteral(":/res/uninstaller/da4015.bullet.svg"), icon));

        row.setIconType(UninstallerTableElement::IconType::PRIVATE);
        QCOMPARE(imageOf(icon), picture(QStringLiteral(":/res/space/da4001.person.svg"), icon));
        row.setIconType(UninstallerTableElement::IconType::TICK);
        QCOMPARE(imageOf(icon), picture(QStringLiteral(":/res/space/da4011.check_circle.svg"), icon));
    }

    void anUnknownIconTypeKeepsThePicture()
    {
        UninstallerTableElement row;
        // A known picture comes first, so that keeping it can be told apart from having none.
        row.setIconType(UninstallerTableElement::IconType::TICK);
        // Has to be announced before the call that logs it. The test also fails if this exact
        // message never comes, so the wording and the number 7 are part of what is checked.
        QTest::ignoreMessage(QtCriticalMsg, "UninstallerTableElement::setIconType: unknown icon type: 7");
        row.setIconType(static_cast<UninstallerTableElement::IconType>(7));
        QCOMPARE(row.iconPath(), QStringLiteral(":/res/space/da4011.check_circle.svg"));
    }

    // One row is used for both states, so the second half proves that the suffix and the property
    // are taken away again, not just missing on a new row.
    void expiredMarkComesAndGoes()
    {
        UninstallerTableElement row;
        auto *name = row.findChild<QLabel *>(QStringLiteral("fileSafeName"));
        row.setText(QStringLiteral("Board"), true);
        QCOMPARE(name->text(), QStringLiteral("Board (expired)"));
        QCOMPARE(name->property("expired").toString(), QStringLiteral("expired"));
        row.setText(QStringLiteral("Board"), false);
        QCOMPARE(name->text(), QStringLiteral("Board"));
        // A property that was removed and one set to an empty string both read as an empty string
        // here, so either way of clearing it passes.
        QCOMPARE(name->property("expired").toString(), QString());
    }

    void namesShowAsWritten()
    {
        UninstallerTableElement row;
        auto *name = row.findChild<QLabel *>(QStringLiteral("fileSafeName"));
        row.setText(QStringLiteral("<b>a</b><img src=x>"), false);
        // This is the check that counts: text() returns the raw string in any format, while
        // QLabel's default format would detect the tags and render them.
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QCOMPARE(name->text(), QStringLiteral("<b>a</b><img src=x>"));
    }

    void colourModeRendersBothPicturesAgain()
    {
        UninstallerTableElement row;
        auto *icon = row.findChild<QLabel *>(QStringLiteral("iconLabel"));
        auto *padlock = row.findChild<QLabel *>(QStringLiteral("padlockIconLabel"));
        row.setIconType(UninstallerTableElement::IconType::BULLET);
        // Both pictures are copied in the light mode, before the switch, since the labels hold
        // only their current ones.
        const QImage lightBullet = imageOf(icon);
        const QImage lightPadlock = imageOf(padlock);
        static_cast<TestApplication *>(qApp)->switchColorMode(true);
        // The padlock is drawn anew even while it is hidden.
        QVERIFY(imageOf(icon) != lightBullet);
        QVERIFY(imageOf(padlock) != lightPadlock);
        QVERIFY(!row.isPadlockShown());
        static_cast<TestApplication *>(qApp)->switchColorMode(false);
        // Back in the light mode the picture has to match the first one pixel for pixel, so
        // switching there and back leaves no trace.
        QCOMPARE(imageOf(icon), lightBullet);
    }

    // The result column is what exec() returns: 1 for accepted, 0 for rejected. The tick is
    // combined with refusals too, because the box's state is reported apart from the answer.
    void confirmationAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("result");
        QTest::newRow("yes") << "yes" << false << 1;
        QTest::newRow("yes, files too") << "yes" << true << 1;
        QTest::newRow("no") << "no" << true << 0;
        QTest::newRow("escape") << "escape" << false << 0;
        QTest::newRow("window closed") << "close" << true << 0;
    }

    void confirmationAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, tick);
        QFETCH(int, result);
        // Declared before the confirmation, so it is destroyed after it and the dialog never
        // outlives its parent.
        QWidget parent;
        ResetConfirmationDialogFactory factory;
        std::unique_ptr<IResetConfirmationDialog> confirmation(factory.create(&parent));
        // The cast relies on this factory creating a ResetConfirmation; the interface itself gives
        // no access to the dialog's widgets.
        auto *dialog = static_cast<ResetConfirmation *>(confirmation.get())->dialog();
        auto *checkBox = dialog->findChild<QCheckBox *>(QStringLiteral("checkBox"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QVERIFY(checkBox && buttons);
        // Every question starts with the files kept.
        QVERIFY(!checkBox->isChecked());
        // Must exist before exec(), which blocks until the dialog closes. The polling timer fires
        // inside exec()'s own event loop and runs this action there.
        ModalAnswer answer([&](QWidget *modal) {
            // The click lands 4 pixels from the left edge at half height, on the check mark
            // itself. The middle of a wide check box can lie beyond its text, where a click
            // toggles nothing.
            if (tick)
                QTest::mouseClick(checkBox, Qt::LeftButton, {}, QPoint(4, checkBox->height() / 2));
            if (how == QLatin1String("yes"))
                QTest::mouseClick(buttons->button(QDialogButtonBox::Yes), Qt::LeftButton);
            else if (how == QLatin1String("no"))
                QTest::mouseClick(buttons->button(QDialogButtonBox::No), Qt::LeftButton);
            else if (how == QLatin1String("escape"))
                pressEscape(modal);
            else
                modal->close();
        });
        QCOMPARE(confirmation->exec(), result);
        QCOMPARE(answer.answered(), dialog);
        // Read after the dialog has closed. With "no" and a tick, exec() gives 0 while this is
        // still true, so a caller has to look at the result before acting on the tick.
        QCOMPARE(confirmation->isDeleteLocalDataChecked(), tick);
    }

    void confirmationTexts()
    {
        ForgetCredentialsConfirmationDialog dialog;
        auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Confirm action"));
        QCOMPARE(buttons->button(QDialogButtonBox::Yes)->text(), QStringLiteral("Yes"));
        QCOMPARE(buttons->button(QDialogButtonBox::No)->text(), QStringLiteral("No"));
        const QString question = dialog.findChild<QLabel *>(QStringLiteral("label"))->text();
        // A "${" left in the text would be a placeholder that was never filled in.
        QVERIFY2(!question.contains(QLatin1String("${")), qPrintable(question));
        QVERIFY(question.contains(QLatin1String("settings?")));

        // Switched before the second dialog is built, so that its texts are looked up in German
        // from the start.
        TestApplication::useLanguage(QStringLiteral("de"));
        ForgetCredentialsConfirmationDialog german;
        auto *germanButtons = german.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QCOMPARE(german.windowTitle(), QStringLiteral("Aktion bestätigen"));
        QCOMPARE(germanButtons->button(QDialogButtonBox::Yes)->text(), QStringLiteral("Ja"));
        QCOMPARE(germanButtons->button(QDialogButtonBox::No)->text(), QStringLiteral("Nein"));
        QVERIFY(german.findChild<QCheckBox *>(QStringLiteral("checkBox"))
                    ->text()
                    .startsWith(QStringLiteral("Dateien und Passwörter auf diesem Gerät löschen.")));
        TestApplication::useLanguage(QStringLiteral("en"));
    }

    void resetDialogListsTheSafesInOrder()
    {
        ResetDialog dialog;
        // The two safes differ in encryption and the second name looks like markup, so one list
        // covers order, padlock and names shown as written.
        dialog.setSafes({setting(QStringLiteral("S-1"), QStringLiteral("Vault"), true),
                         setting(QStringLiteral("S-2"), QStringLiteral("<b>x</b>"), false)});
        auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("tableWidget"));
        QVERIFY(table);
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->columnCount(), 1);
        // The list takes no input at all.
        QVERIFY(!table->isEnabled());
        QVERIFY(!table->showGrid());
        // Each row is a widget set on the cell, not a table item, so it is reached through
        // indexWidget(); item() would not give it.
        auto *first = qobject_cast<UninstallerTableElement *>(table->indexWidget(table->model()->index(0, 0)));
        auto *second = qobject_cast<UninstallerTableElement *>(table->indexWidget(table->model()->index(1, 0)));
        QVERIFY(first && second);
        QCOMPARE(first->text(), QStringLiteral("Vault"));
        QCOMPARE(second->text(), QStringLiteral("<b>x</b>"));
        QVERIFY(first->isPadlockShown());
        QVERIFY(!second->isPadlockShown());
        QCOMPARE(first->iconPath(), QStringLiteral(":/res/uninstaller/da4015.bullet.svg"));
        QCOMPARE(second->iconPath(), QStringLiteral(":/res/uninstaller/da4015.bullet.svg"));
    }

    // For the first two rows the value is the object name of the button to click; "escape" and
    // "close" are handled before any button is looked up.
    void resetDialogAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("reset") << "pushButton" << 1;
        QTest::newRow("cancel") << "pushButton_2" << 0;
        QTest::newRow("escape") << "escape" << 0;
        QTest::newRow("window closed") << "close" << 0;
    }

    void resetDialogAnswers()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        ResetDialog dialog;
        // An empty list still offers both buttons.
        dialog.setSafes({});
        QCOMPARE(dialog.findChild<QTableWidget *>(QStringLiteral("tableWidget"))->rowCount(), 0);
        ModalAnswer answer([&](QWidget *modal) {
            if (how == QLatin1String("escape"))
                pressEscape(modal);
            else if (how == QLatin1String("close"))
                modal->close();
            else
                QTest::mouseClick(modal->findChild<PushButton *>(how), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), result);
        // Makes sure the action ran on this dialog and not on some other modal window.
        QCOMPARE(answer.answered(), &dialog);
    }

    // The counts lie around the limit of ten named files: 1 for the singular, 10 for a full list
    // without a remainder, 12 and 13 for a closing line that counts the rest, as 13 - 10 = 3.
    void keptFilesNoticeCountsAndNames_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("one") << 1 << "en"
                             << "1 file was kept because it is not in your online safe:"
                             << "/k/file 1.txt";
        QTest::newRow("as many as are named") << 10 << "en"
                                              << "10 files were kept because they are not in your online safe:"
                                              << "/k/file 10.txt";
        QTest::newRow("more than are named") << 13 << "en"
                                             << "13 files were kept because they are not in your online safe:"
                                             << "and 3 more";
        QTest::newRow("one, German") << 1 << "de"
                                     << "1 Datei wurde behalten, weil sie nicht in Ihrem Online-Safe liegt:"
                                     << "/k/file 1.txt";
        QTest::newRow("more, German") << 12 << "de"
                                      << "12 Dateien wurden behalten, weil sie nicht in Ihrem Online-Safe liegen:"
                                      << "und 2 weitere";
    }

    void keptFilesNoticeCountsAndNames()
    {
        QFETCH(int, files);
        QFETCH(QString, language);
        QFETCH(QString, first);
        QFETCH(QString, last);
        TestApplication::useLanguage(language);
        QStringList kept;
        for (int file = 1; file <= files; ++file)
            kept << QStringLiteral("/k/file %1.txt").arg(file);
        const QStringList lines = KeptFilesNotice::lines(kept);
        // Set back before the checks, because a failing QCOMPARE leaves the function at once and
        // would carry German into the next test. The lines are finished strings by now and don't
        // change.
        TestApplication::useLanguage(QStringLiteral("en"));
        // One heading, the named files, and a closing line when some are left over: 1 file gives 2
        // lines, 10 give 11, and 13 give 1 + 10 + 1 = 12. The literal 10 has to follow namedFiles
        // if that changes.
        QCOMPARE(lines.size(), 1 + std::min(files, KeptFilesNotice::namedFiles) + (files > 10 ? 1 : 0));
        QCOMPARE(shownText(lines.first()), first);
        QCOMPARE(shownText(lines.last()), last);
    }

    // A long path breaks between its folders, not inside a name ("draft." above "md").
    void keptFilesNoticeBreaksPathsBetweenFolders()
    {
        const QStringList lines = KeptFilesNotice::lines({QStringLiteral("/home/alice/Kelvara/Private/Notes/draft.md")});
        QCOMPARE(lines.size(), 2);
        QTextDocument shown;
        shown.setMarkdown(lines.last());
        // The break is kept as a newline here, since its place is what is tested; shownText()
        // would remove it.
        QCOMPARE(shown.toPlainText().replace(QChar(0x2028), QLatin1Char('\n')),
                 QStringLiteral("/home/alice/Kelvara/Private/Notes/\ndraft.md"));
    }

    void keptFilesNoticeShowsNamesAsWritten()
    {
        // A file name is the disk's text: whatever Markdown it looks like, the box shows it as written.
        const QString name = QStringLiteral("/k/[Sign in](https://x.example/) *now* <b>%1</b>.txt");
        // Besides the Markdown and HTML, the name holds "%1", which would be replaced if the name
        // were used as a pattern for arg(). The notice has no parent, so the test deletes it at
        // the end.
        const QPointer<MessageBoxDialog> notice = KeptFilesNotice::create(nullptr, {name});
        QVERIFY(notice);
        const auto *text = notice->findChild<QLabel *>(QStringLiteral("messageText"));
        QVERIFY(text);
        QVERIFY2(shownText(text->text()).contains(name), qPrintable(shownText(text->text())));
        QVERIFY(!text->openExternalLinks());
        QCOMPARE(notice->windowTitle(), QStringLiteral("Files kept on this device"));
        delete notice;
    }

    void resetRefusedNoticeTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("ending");
        QTest::newRow("English") << "en"
                                 << "Settings not reset"
                                 << "The settings were not reset"
                                 << "Nothing was deleted, and your files are still synchronized.";
        QTest::newRow("German") << "de"
                                << "Einstellungen nicht zurückgesetzt"
                                << "Die Einstellungen wurden nicht zurückgesetzt"
                                << "Es wurde nichts gelöscht, und Ihre Dateien werden weiterhin synchronisiert.";
    }

    void resetRefusedNoticeTexts()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, header);
        QFETCH(QString, ending);
        TestApplication::useLanguage(language);
        const QPointer<MessageBoxDialog> notice = ResetRefusedNotice::create(nullptr);
        // The notice was built in the row's language and must keep those texts after the switch
        // back, which comes before the first check that could end the test early.
        TestApplication::useLanguage(QStringLiteral("en"));
        QVERIFY(notice);
        QCOMPARE(notice->windowTitle(), title);
        QCOMPARE(notice->findChild<QLabel *>(QStringLiteral("headerText"))->text(), header);
        // Long lines are broken where a space was.
        QTextDocument document;
        document.setMarkdown(notice->findChild<QLabel *>(QStringLiteral("messageText"))->text());
        // Each break becomes a space, unlike in shownText(), so that a sentence wrapped between
        // two words compares equal to the expected one.
        const QString shown = document.toPlainText()
                                  .replace(QChar(0x2028), QLatin1Char(' '))
                                  .replace(QLatin1Char('\n'), QLatin1Char(' '));
        // Only the ending is compared; the text before it may change without touching this test.
        QVERIFY2(shown.endsWith(ending), qPrintable(shown));
        QCOMPARE(notice->type(), MessageBoxDialog::Type::Warning);
        delete notice;
    }

    void resetDialogTexts()
    {
        TestApplication::useLanguage(QStringLiteral("de"));
        ResetDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Login nicht möglich"));
        QCOMPARE(dialog.findChild<PushButton *>(QStringLiteral("pushButton"))->text(), QStringLiteral("Zurücksetzen"));
        QCOMPARE(dialog.findChild<PushButton *>(QStringLiteral("pushButton_2"))->text(), QStringLiteral("Abbrechen"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("label_3"))->text(),
                 QStringLiteral("Die lokalen Kopien der folgenden Safes werden gelöscht:"));
        QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("label_2"))->pixmap().isNull());
        TestApplication::useLanguage(QStringLiteral("en"));
    }
};

// Q_OBJECT in a .cpp file needs the moc output included after the class, which the next line does.
KELVARA_UI_TEST_MAIN(TestResetDialogs)
#include "tst_resetdialogs.moc"
