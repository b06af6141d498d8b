/*
 * Drives the password generator dialog through its real widgets, found by object name, and reads
 * the result from its line edit. The dialog has two modes: a memorizable password of fixed shape,
 * and a random one shaped by a length slider and three check boxes. Signal spies on the line edit
 * count how often a new password is drawn. The application state and language are shared by all
 * tests, so they are set again before each one, and changing the state to 1 is what closes an open
 * dialog.
 */
#include "ComboBox.h"
#include "LogCapture.h"
#include "PasswordStrengthIndicator.h"
#include "PushButton.h"
#include "SettingsSlider.h"
#include "SuggestPasswordDialog.h"
#include "TestApplication.h"

#include <QtTest>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>

namespace {

// One capital, five small letters, two digits, four small letters and one symbol: 13 characters,
// for example "Abcdef12ghij$". The hyphen stands last in its brackets, so it is a literal and not
// a range.
const QRegularExpression
    memorizableShape(QStringLiteral("^[A-Z][a-z][a-z][a-z][a-z][a-z][0-9][0-9][a-z][a-z][a-z][a-z][$!%&+*-]$"));

// The cast is unchecked, so the running application object must be a TestApplication.
TestApplication *application()
{
    return static_cast<TestApplication *>(qApp);
}

// Finds a child at any depth by both type and object name. A miss ends the whole run through
// qFatal, because callers use the pointer without a check; renaming a widget in the dialog
// therefore has to be matched here.
template <typename Widget> Widget *part(const QDialog &dialog, const char *name)
{
    Widget *widget = dialog.findChild<Widget *>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no %s in the dialog", name);
    return widget;
}

QString shown(const QDialog &dialog)
{
    return part<QLineEdit>(dialog, "pwdLineEdit")->text();
}

} // namespace

class TestSuggestPasswordDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void opensWithARatedMemorizablePassword();
    void randomPasswordsFollowTheOptions();
    void everySliderStepDrawsOfTheNewLength();
    void refreshAndEveryOptionDrawAgain();
    void switchingBackDrawsAMemorizablePassword();
    void okHandsBackTheShownPassword();
    void cancelEscapeAndLogoutCloseWithoutResult_data();
    void cancelEscapeAndLogoutCloseWithoutResult();
    void otherStatesLeaveItOpen();
    void destructionBlanksTheField();
    void germanTexts();
};

// QtTest runs this before every test, which undoes the German language and the state 1 that some
// tests leave behind.
void TestSuggestPasswordDialog::init()
{
    TestApplication::useLanguage(QStringLiteral("en"));
    application()->setAppState(2);
}

void TestSuggestPasswordDialog::opensWithARatedMemorizablePassword()
{
    // The capture has to exist before the dialog, since the first strength estimate is started for
    // the password the dialog opens with.
    LogCapture log;
    SuggestPasswordDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Generate Password"));
    auto *type = part<ComboBox>(dialog, "typeComboBox");
    QCOMPARE(type->count(), 2);
    QCOMPARE(type->currentIndex(), 0);
    QCOMPARE(type->itemText(0), QStringLiteral("Memorizable Password"));
    QCOMPARE(type->itemText(1), QStringLiteral("Random Password"));
    QVERIFY(part<QWidget>(dialog, "settingsContainerWidget")->isHidden());
    QVERIFY2(memorizableShape.match(shown(dialog)).hasMatch(), qPrintable(shown(dialog)));
    QVERIFY(part<QLineEdit>(dialog, "pwdLineEdit")->isReadOnly());
    QCOMPARE(part<QLabel>(dialog, "pwdLengthLabel")->text(), QStringLiteral("12"));
    // In a check box text a single & marks a shortcut key, so the ampersand in the list is written
    // twice and displays as one.
    QCOMPARE(part<QCheckBox>(dialog, "specialCharsCheckBox")->text(),
             QStringLiteral("Use special characters:  \\!@#$%&&*()=+{}[]><.,:;/-"));
    QVERIFY(part<PushButton>(dialog, "okButton")->isDefault());
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));

    // The indicator rates the first password: one estimate, whose result shows.
    QTRY_COMPARE(log.messages.filter(QStringLiteral("Computation finished")).size(), 1);
    // Counted after the wait for the finished message, so a second estimate started in the
    // meantime would be noticed as well.
    QCOMPARE(log.messages.filter(QStringLiteral("Computing score")).size(), 1);
    QVERIFY(part<QLabel>(dialog, "strengthValueLabel")->text() != QStringLiteral("placeholder"));
}

void TestSuggestPasswordDialog::randomPasswordsFollowTheOptions()
{
    SuggestPasswordDialog dialog;
    part<ComboBox>(dialog, "typeComboBox")->setCurrentIndex(1);
    QVERIFY(!part<QWidget>(dialog, "settingsContainerWidget")->isHidden());
    // With no option ticked, letters of both cases are drawn at the starting length of 12, without
    // digits or symbols.
    QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z]{12}$")).match(shown(dialog)).hasMatch(),
             qPrintable(shown(dialog)));

    part<QCheckBox>(dialog, "lowercaseCheckBox")->setChecked(true);
    part<SettingsSlider>(dialog, "pwdLengthSlider")->setValue(6);
    QVERIFY2(QRegularExpression(QStringLiteral("^[a-z]{6}$")).match(shown(dialog)).hasMatch(),
             qPrintable(shown(dialog)));
    QCOMPARE(part<QLabel>(dialog, "pwdLengthLabel")->text(), QStringLiteral("6"));

    part<QCheckBox>(dialog, "numbersCheckBox")->setChecked(true);
    part<QCheckBox>(dialog, "specialCharsCheckBox")->setChecked(true);
    part<SettingsSlider>(dialog, "pwdLengthSlider")->setValue(32);
    // The lowercase box is still ticked from above, so capitals are missing from this set. Only
    // membership is checked, because a random draw need not contain a digit or a symbol.
    const QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyz1234567890\\!@#$%&*()=+{}[]><.,:;/-");
    QCOMPARE(shown(dialog).size(), 32);
    for (QChar c : shown(dialog))
        QVERIFY2(allowed.contains(c), qPrintable(shown(dialog)));
}

void TestSuggestPasswordDialog::everySliderStepDrawsOfTheNewLength()
{
    SuggestPasswordDialog dialog;
    part<ComboBox>(dialog, "typeComboBox")->setCurrentIndex(1);
    auto *slider = part<SettingsSlider>(dialog, "pwdLengthSlider");
    // The spy is attached after the switch to random mode, so the draw caused by the switch is not
    // counted.
    QSignalSpy drawn(part<QLineEdit>(dialog, "pwdLineEdit"), &QLineEdit::textChanged);
    // The slider already stands at 12 and setting the same value again changes nothing, so that
    // step is left out. From 6 to 32 there are 27 lengths, which leaves 26 draws. Neighbouring
    // draws differ in length, so each one is sure to emit textChanged.
    for (int length = 6; length <= 32; ++length) {
        if (length == 12)
            continue;
        slider->setValue(length);
        QCOMPARE(shown(dialog).size(), length);
        QCOMPARE(part<QLabel>(dialog, "pwdLengthLabel")->text(), QString::number(length));
    }
    QCOMPARE(drawn.size(), 26);
    // Values outside the range are clamped to its ends: 40 becomes 32 and 1 becomes 6.
    slider->setValue(40);
    QCOMPARE(shown(dialog).size(), 32);
    slider->setValue(1);
    QCOMPARE(shown(dialog).size(), 6);
}

void TestSuggestPasswordDialog::refreshAndEveryOptionDrawAgain()
{
    SuggestPasswordDialog dialog;
    QSignalSpy drawn(part<QLineEdit>(dialog, "pwdLineEdit"), &QLineEdit::textChanged);
    part<PushButton>(dialog, "refreshBtn")->click();
    QCOMPARE(drawn.size(), 1);
    QVERIFY(memorizableShape.match(shown(dialog)).hasMatch());
    part<ComboBox>(dialog, "typeComboBox")->setCurrentIndex(1);
    part<QCheckBox>(dialog, "lowercaseCheckBox")->click();
    part<QCheckBox>(dialog, "numbersCheckBox")->click();
    part<QCheckBox>(dialog, "specialCharsCheckBox")->click();
    part<PushButton>(dialog, "refreshBtn")->click();
    // Six draws: the refresh, the switch to random mode, three option clicks and the second
    // refresh. QLineEdit emits textChanged only when the text differs, so the count relies on no
    // draw repeating the one before it.
    QCOMPARE(drawn.size(), 6);
}

void TestSuggestPasswordDialog::switchingBackDrawsAMemorizablePassword()
{
    SuggestPasswordDialog dialog;
    auto *type = part<ComboBox>(dialog, "typeComboBox");
    type->setCurrentIndex(1);
    // Options set for random mode must not leak into the memorizable password: a length of 30
    // would break the 13-character shape.
    part<QCheckBox>(dialog, "lowercaseCheckBox")->setChecked(true);
    part<SettingsSlider>(dialog, "pwdLengthSlider")->setValue(30);
    type->setCurrentIndex(0);
    QVERIFY(part<QWidget>(dialog, "settingsContainerWidget")->isHidden());
    QVERIFY2(memorizableShape.match(shown(dialog)).hasMatch(), qPrintable(shown(dialog)));
}

void TestSuggestPasswordDialog::okHandsBackTheShownPassword()
{
    SuggestPasswordDialog dialog;
    const QString offered = shown(dialog);
    // exec() blocks in its own event loop, so the click is queued beforehand and runs once that
    // loop turns.
    QTimer::singleShot(0, &dialog, [&] { part<PushButton>(dialog, "okButton")->click(); });
    QCOMPARE(dialog.exec(), 1);
    QCOMPARE(dialog.password(), offered);
}

void TestSuggestPasswordDialog::cancelEscapeAndLogoutCloseWithoutResult_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << QStringLiteral("cancel");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("logout") << QStringLiteral("logout");
}

void TestSuggestPasswordDialog::cancelEscapeAndLogoutCloseWithoutResult()
{
    QFETCH(QString, how);
    SuggestPasswordDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
        if (how == QLatin1String("cancel"))
            part<PushButton>(dialog, "cancelButton")->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            application()->setAppState(1);
    });
    // A fallback for a close path that does nothing: after five seconds exec() returns 99 and the
    // comparison fails, where it would otherwise hang.
    QTimer::singleShot(5000, &dialog, [&] { dialog.done(99); });
    QCOMPARE(dialog.exec(), 0);
}

void TestSuggestPasswordDialog::otherStatesLeaveItOpen()
{
    // Starting in state 1 shows that the dialog reacts to a change of state and not to the state
    // it was opened in. Moving to 2 leaves it open; only the move back to 1 closes it, with result
    // 0.
    application()->setAppState(1);
    SuggestPasswordDialog dialog;
    dialog.show();
    application()->setAppState(2);
    QVERIFY(dialog.isVisible());
    application()->setAppState(1);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
}

void TestSuggestPasswordDialog::destructionBlanksTheField()
{
    auto *dialog = new SuggestPasswordDialog;
    part<ComboBox>(*dialog, "typeComboBox")->setCurrentIndex(1);
    // A length other than the initial 12 proves that the blanking follows the actual text.
    part<SettingsSlider>(*dialog, "pwdLengthSlider")->setValue(27);
    const QString offered = shown(*dialog);
    QCOMPARE(offered.size(), 27);
    QString lastText;
    // The last textChanged arrives while the dialog is being destroyed. The receiver is the test
    // object, which outlives the dialog, and lastText is a local that still exists at that point.
    connect(part<QLineEdit>(*dialog, "pwdLineEdit"), &QLineEdit::textChanged, this,
            [&lastText](const QString &text) { lastText = text; });
    delete dialog;
    QCOMPARE(lastText, QString(27, QLatin1Char(' ')));
}

void TestSuggestPasswordDialog::germanTexts()
{
    // The language is switched before the dialog is built, so its texts are already German when it
    // is constructed.
    TestApplication::useLanguage(QStringLiteral("de"));
    SuggestPasswordDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Passwort generieren"));
    QCOMPARE(part<ComboBox>(dialog, "typeComboBox")->itemText(0), QStringLiteral("Einprägsames Passwort"));
    QCOMPARE(part<ComboBox>(dialog, "typeComboBox")->itemText(1), QStringLiteral("Zufälliges Passwort"));
    QCOMPARE(part<PushButton>(dialog, "refreshBtn")->text(), QStringLiteral("Aktualisieren"));
    QCOMPARE(part<QLabel>(dialog, "pwdLengthTitle")->text(), QStringLiteral("Länge"));
    QCOMPARE(part<QCheckBox>(dialog, "lowercaseCheckBox")->text(), QStringLiteral("Nur Kleinbuchstaben"));
    QCOMPARE(part<QCheckBox>(dialog, "numbersCheckBox")->text(), QStringLiteral("Mit Zahlen"));
    QVERIFY(
        part<QCheckBox>(dialog, "specialCharsCheckBox")->text().startsWith(QStringLiteral("Mit Sonderzeichen:  \\")));
    QCOMPARE(part<PushButton>(dialog, "cancelButton")->text(), QStringLiteral("Abbrechen"));
    QCOMPARE(part<PushButton>(dialog, "okButton")->text(), QStringLiteral("OK"));
}

KELVARA_UI_TEST_MAIN(TestSuggestPasswordDialog)
#include "tst_suggestpassworddialog.moc"
