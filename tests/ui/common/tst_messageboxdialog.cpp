/*
 * Builds message boxes of several types and button sets and checks what they show and how they
 * end. The helper functions read a box through the object names of its child widgets, so renaming
 * one of these breaks the tests. Boxes run modally are answered in two ways: a MessageBoxAnswers
 * object is given the button texts beforehand, or a timer without delay acts from inside the box's
 * event loop. A run gives 0 after an accepting button; a rejecting or invalid role, closing, or
 * destruction of the box gives 1.
 */
#include <QtTest>

#include "DarkModeHandler.h"
#include "MessageBoxAnswers.h"
#include "MessageBoxDialog.h"
#include "TestApplication.h"

#include "ClientConfig.h"

#include <QBoxLayout>
#include <QLabel>

using Button = IMessageBoxDialog::StandardButton;
using Buttons = IMessageBoxDialog::StandardButtons;

// Makes the set of buttons known to Qt's meta types, so that it can be a column of a test table.
Q_DECLARE_METATYPE(IMessageBoxDialog::StandardButtons)

namespace {
// The texts of the button row from left to right.
QStringList buttonRow(MessageBoxDialog &box)
{
    // Translates each layout item into a word: a button gives its text, a spacer behind the first
    // place "spacer", anything else "?". A spacer in first place is left out, so spacer, Yes, No
    // reads as {"Yes", "No"}, while a stray item further right makes a comparison fail.
    auto *row = box.findChild<QHBoxLayout *>(QStringLiteral("buttonsHorizontalLayout"));
    QStringList texts;
    for (int i = 0; i < row->count(); ++i) {
        // A spacer item has no widget; the cast of the null pointer then gives null and the next
        // branches decide.
        if (auto *button = qobject_cast<PushButton *>(row->itemAt(i)->widget()))
            texts.append(button->text());
        else if (!row->itemAt(i)->spacerItem())
            texts.append(QStringLiteral("?"));
        else if (i != 0)
            texts.append(QStringLiteral("spacer"));
    }
    return texts;
}

QString messageText(MessageBoxDialog &box)
{
    // The text as set on the label, with the breaks and blanks of its Markdown source, not as it
    // is drawn.
    return box.findChild<QLabel *>(QStringLiteral("messageText"))->text();
}

QImage iconImage(MessageBoxDialog &box)
{
    return box.findChild<QLabel *>(QStringLiteral("icon"))->pixmap().toImage();
}
} // namespace

// Most boxes here live on the stack and must not delete themselves on closing. The two on the heap
// are watched through a QPointer, which turns null once the box is gone.
class TestMessageBoxDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { DarkModeHandler::registerResources(ClientConfig::instance()->brand, false); }

    // The buttons form a set of flags, so the order in which a caller writes them is lost and the
    // box decides on its own. Cancel | Continue comes out as Continue, Cancel; UseExisting |
    // CreateNew as Create new, Use existing.
    void placesStandardButtonsAcceptingFirst_data()
    {
        QTest::addColumn<Buttons>("buttons");
        QTest::addColumn<QStringList>("row");
        QTest::newRow("yes no") << Buttons(Button::Yes | Button::No) << QStringList{"Yes", "No"};
        QTest::newRow("cancel continue") << Buttons(Button::Cancel | Button::Continue)
                                         << QStringList{"Continue", "Cancel"};
        QTest::newRow("ok") << Buttons(Button::Ok) << QStringList{"OK"};
        QTest::newRow("use existing, create new")
            << Buttons(Button::UseExisting | Button::CreateNew) << QStringList{"Create new", "Use existing"};
        QTest::newRow("logout close faq")
            << Buttons(Button::ShowFAQ | Button::Logout | Button::Close) << QStringList{"Logout", "Close", "Show FAQs"};
        QTest::newRow("none") << Buttons(Button::NoButton) << QStringList{};
    }

    void placesStandardButtonsAcceptingFirst()
    {
        QFETCH(Buttons, buttons);
        QFETCH(QStringList, row);
        MessageBoxDialog box(IMessageBoxDialog::Type::Information, "Title", "Header", {"Line"}, buttons);
        // The spacer comes first, so the buttons stand at the right end.
        QCOMPARE(buttonRow(box), row);
        for (const QString &text : row) {
            QPointer<PushButton> button = box.buttonByText(text);
            QVERIFY(button);
            QCOMPARE(button->type(), PushButton::ButtonType::Other);
            // Width is only bounded from below, so a long text can widen a button; equal minimum
            // and maximum fix the height at 50.
            QCOMPARE(button->minimumWidth(), 100);
            QCOMPARE(button->minimumHeight(), 50);
            QCOMPARE(button->maximumHeight(), 50);
        }
    }

    void clickingReportsTheRoleAndCloses_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<int>("rejected");
        QTest::newRow("yes") << "Yes" << 1 << 0;
        QTest::newRow("no") << "No" << 0 << 1;
    }

    void clickingReportsTheRoleAndCloses()
    {
        QFETCH(QString, clicked);
        QFETCH(int, accepted);
        QFETCH(int, rejected);
        QPointer<MessageBoxDialog> box =
            MessageBoxDialog::createWarning(nullptr, "Title", "Header", {"Line"}, Button::Yes | Button::No);
        // Makes the box delete itself on closing. It has to be on the heap for that, and its
        // QPointer tells when it is gone.
        box->setDeleteOnClose(true);
        QSignalSpy acceptedSpy(box.data(), &MessageBoxDialog::accepted);
        QSignalSpy rejectedSpy(box.data(), &MessageBoxDialog::rejected);
        box->showModal();
        QVERIFY(box->isModal());
        QVERIFY(box->isVisible());
        QTest::mouseClick(box->buttonByText(clicked), Qt::LeftButton);
        // The click is handled one pass of the event loop later.
        QCOMPARE(acceptedSpy.size(), 0);
        // Runs the event loop until the queued click is handled and the box is deleted. The spies
        // are objects of their own and keep their counts beyond that.
        QTRY_VERIFY(!box);
        QCOMPARE(acceptedSpy.size(), accepted);
        QCOMPARE(rejectedSpy.size(), rejected);
    }

    // Callers can test the result like an exit code: 0 means accepted. An empty answer gives 1,
    // the same as No, so the result alone does not tell the two apart.
    void modalFunctionsReturnZeroOnlyWhenAccepted_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("result");
        QTest::newRow("yes") << "Yes" << 0;
        QTest::newRow("no") << "No" << 1;
        QTest::newRow("unanswered") << "" << 1;
    }

    void modalFunctionsReturnZeroOnlyWhenAccepted()
    {
        QFETCH(QString, answer);
        QFETCH(int, result);
        // One answer for each of the three calls below.
        MessageBoxAnswers answers({answer, answer, answer});
        QCOMPARE(MessageBoxDialog::information(nullptr, "Info", "", {"Line"}, Button::Yes | Button::No), result);
        QCOMPARE(MessageBoxDialog::warning(nullptr, "Warn", "", {"Line"}, Button::Yes | Button::No), result);
        QCOMPARE(MessageBoxDialog::critical(nullptr, "Crit", "", {"Line"}, Button::Yes | Button::No), result);
        // The titles are kept in the order of the calls, which proves that each function did open
        // its own box.
        QCOMPARE(answers.askedTitles(), (QStringList{"Info", "Warn", "Crit"}));
    }

    // Without buttons the user has no way to dismiss the box: Escape does nothing and the title
    // bar has no close button. Only closing it from outside ends it, with 1 and without either
    // signal.
    void boxWithoutButtonsIgnoresEscapeAndHasNoCloseButton()
    {
        MessageBoxDialog box(IMessageBoxDialog::Type::Warning, "Title", "Header", {"Line"}, Button::NoButton);
        QSignalSpy acceptedSpy(&box, &MessageBoxDialog::accepted);
        QSignalSpy rejectedSpy(&box, &MessageBoxDialog::rejected);
        QVERIFY(!box.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!box.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        QVERIFY(box.findChildren<PushButton *>().isEmpty());

        int result = -1;
        // Fires only once exec() runs its event loop, so the lambda finds the box open. With the
        // box as context the call is dropped if the box is gone by then.
        QTimer::singleShot(0, &box, [&] {
            QTest::keyClick(&box, Qt::Key_Escape);
            QVERIFY(box.isVisible());
            // As the window system closes it.
            box.close();
        });
        result = box.exec();
        QCOMPARE(result, 1);
        QCOMPARE(acceptedSpy.size(), 0);
        QCOMPARE(rejectedSpy.size(), 0);
    }

    // An empty header removes the header's layout and hides its label, which still exists as a
    // child. The icon's top margin then grows from 5 to 18.
    void headerDecidesTheMargins()
    {
        MessageBoxDialog without(IMessageBoxDialog::Type::Information, "Title", "", {"Line"}, Button::Ok);
        QVERIFY(!without.findChild<QLayout *>(QStringLiteral("headerTextHorizontalLayout")));
        QVERIFY(without.findChild<QLabel *>(QStringLiteral("headerText"))->isHidden());
        QCOMPARE(without.findChild<QLayout *>(QStringLiteral("iconVerticalLayout"))->contentsMargins().top(), 18);
        QCOMPARE(without.findChild<QLayout *>(QStringLiteral("verticalLayout_2"))->contentsMargins().top(), 5);

        MessageBoxDialog with(IMessageBoxDialog::Type::Information, "Title", "Header", {"Line"}, Button::Ok);
        QVERIFY(with.findChild<QLayout *>(QStringLiteral("headerTextHorizontalLayout")));
        QCOMPARE(with.findChild<QLabel *>(QStringLiteral("headerText"))->text(), QStringLiteral("Header"));
        QVERIFY(with.findChild<QLabel *>(QStringLiteral("headerText"))->styleSheet().contains("font-size: 10pt;"));
        QCOMPARE(with.findChild<QLayout *>(QStringLiteral("iconVerticalLayout"))->contentsMargins().top(), 5);
        // The layout fixes the size of the box to that of its content, so the box follows its text
        // and cannot be resized by hand.
        QCOMPARE(with.layout()->sizeConstraint(), QLayout::SetFixedSize);
        QCOMPARE(with.objectName(), QStringLiteral("MessageBoxDialog"));
    }

    // The icon label itself stays as a hidden child, so looking it up still works; only its layout
    // is gone.
    void noIconTypeHasNoIconColumn()
    {
        MessageBoxDialog box(IMessageBoxDialog::Type::NoIcon, "Title", "", {"Line"}, Button::Ok);
        QVERIFY(!box.findChild<QLayout *>(QStringLiteral("iconVerticalLayout")));
        QVERIFY(box.findChild<QLabel *>(QStringLiteral("icon"))->isHidden());
    }

    // A single line is taken as it is. Of several, each gets two blanks and a newline behind it,
    // the last one too, which is a hard line break in Markdown.
    void joinsMessageLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::newRow("one") << QStringList{"a"} << "a";
        QTest::newRow("two") << QStringList{"a", "b"} << "a  \nb  \n";
        QTest::newRow("none") << QStringList{} << "";
        // A blank after a break would start the next line one space in.
        QTest::newRow("blanks after breaks")
            << QStringList{"a <br />  b <br/> c", "d<BR> e <br />"} << "a <br />b <br/>c  \nd<BR>e <br />  \n";
    }

    void joinsMessageLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        MessageBoxDialog box(IMessageBoxDialog::Type::Information, "Title", "", lines, Button::Ok);
        QCOMPARE(messageText(box), text);
        QCOMPARE(box.findChild<QLabel *>(QStringLiteral("messageText"))->textFormat(), Qt::MarkdownText);
    }

    // Web addresses and mailto count as links, in capitals as well. A text without one gets no
    // text interaction at all.
    void enablesLinksOnlyWhenTheTextHasOne_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("links");
        QTest::newRow("https capitals") << "See HTTPS://help.kelvara.example" << true;
        QTest::newRow("http") << "See [help](http://help.kelvara.example)" << true;
        QTest::newRow("mailto") << "Write to mailto:support@kelvara.example" << true;
        QTest::newRow("plain") << "Nothing to click here" << false;
    }

    void enablesLinksOnlyWhenTheTextHasOne()
    {
        QFETCH(QString, line);
        QFETCH(bool, links);
        MessageBoxDialog box(IMessageBoxDialog::Type::Information, "Title", "", {line}, Button::Ok);
        auto *label = box.findChild<QLabel *>(QStringLiteral("messageText"));
        QCOMPARE(label->openExternalLinks(), links);
        QCOMPARE(label->textInteractionFlags(), links ? Qt::LinksAccessibleByMouse : Qt::NoTextInteraction);
    }

    // With a length of 40, the 30 characters of the first row stay whole, and a line with a break
    // of its own gets no further one. In the long line character 40 falls into "once", so the
    // break replaces the blank after that word; the 22 characters left need no second break.
    void breaksLongLinesWhenAsked_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << "thirty characters of some text"
                               << "thirty characters of some text";
        QTest::newRow("already broken") << "a line that holds a break<br />already and is long enough to break"
                                        << "a line that holds a break<br />already and is long enough to break";
        QTest::newRow("long") << "this line is long enough to be broken once at a blank after forty"
                              << "this line is long enough to be broken once<br />at a blank after forty";
    }

    void breaksLongLinesWhenAsked()
    {
        QFETCH(QString, line);
        QFETCH(QString, text);
        MessageBoxDialog box(IMessageBoxDialog::Type::Information, "Title", "", {line}, true, 40, Button::Ok);
        QCOMPARE(messageText(box), text);
        // Without the switch and the length, the same line arrives unbroken.
        MessageBoxDialog unbroken(IMessageBoxDialog::Type::Information, "Title", "", {line}, Button::Ok);
        QCOMPARE(messageText(unbroken), line);
    }

    // A role that neither accepts nor rejects closes the box with 1 and no signal. It is still
    // recorded, so clickedRoleIs(Invalid) is how a caller learns that such a button was pressed.
    void buttonOfInvalidRoleClosesWithoutSignal()
    {
        MessageBoxDialog box(IMessageBoxDialog::Type::Information, "Title", "", {"Line"}, Button::Ok);
        QPointer<PushButton> odd = box.addButton("Odd", IMessageBoxDialog::Invalid);
        QCOMPARE(buttonRow(box), (QStringList{"OK", "Odd"}));
        QSignalSpy acceptedSpy(&box, &MessageBoxDialog::accepted);
        QSignalSpy rejectedSpy(&box, &MessageBoxDialog::rejected);
        // Has to be in place before exec(), which returns only after the box has been answered.
        MessageBoxAnswers answers({"Odd"});
        QCOMPARE(box.exec(), 1);
        QVERIFY(box.isHidden());
        QCOMPARE(acceptedSpy.size(), 0);
        QCOMPARE(rejectedSpy.size(), 0);
        QVERIFY(!box.clickedRoleIs(IMessageBoxDialog::AcceptRole));
        QVERIFY(!box.clickedRoleIs(IMessageBoxDialog::RejectRole));
        QVERIFY(box.clickedRoleIs(IMessageBoxDialog::Invalid));
    }

    // Equal texts are allowed, but a lookup by text finds the button added last. The answer
    // "Again" therefore presses the rejecting one, and the box returns 1 although the first would
    // accept.
    void freeButtonsWithTheSameTextAreBothShown()
    {
        MessageBoxDialog box(IMessageBoxDialog::Type::Information, "Title", "", {"Line"}, Button::NoButton);
        QPointer<PushButton> first = box.addButton("Again", IMessageBoxDialog::AcceptRole);
        QPointer<PushButton> second = box.addButton("Again", IMessageBoxDialog::RejectRole);
        QCOMPARE(buttonRow(box), (QStringList{"Again", "Again"}));
        QCOMPARE(box.buttonByText("Again"), second);
        QVERIFY(first != second);
        MessageBoxAnswers answers({"Again"});
        QCOMPARE(box.exec(), 1);
    }

    // A button the box does not have, or a text no button carries, gives null. The text of a
    // standard button can be asked for even if the box lacks it, as with ShowFAQ here.
    void looksUpStandardButtons()
    {
        MessageBoxDialog box(IMessageBoxDialog::Type::Information, "Title", "", {"Line"}, Button::Yes | Button::No);
        QVERIFY(!box.button(Button::Ok));
        QCOMPARE(box.button(Button::Yes), box.buttonByText("Yes"));
        QCOMPARE(box.standardButtonText(Button::NoButton), QString());
        QCOMPARE(box.standardButtonText(Button::ShowFAQ), QStringLiteral("Show FAQs"));
        QVERIFY(!box.buttonByText("Maybe"));
    }

    // Before a click the box already answers as rejected, so code that asks too early does not
    // take it for consent.
    void noClickCountsAsRejected()
    {
        MessageBoxDialog box(IMessageBoxDialog::Type::Information, "Title", "", {"Line"}, Button::Ok);
        QVERIFY(box.clickedRoleIs(IMessageBoxDialog::RejectRole));
        QVERIFY(!box.clickedRoleIs(IMessageBoxDialog::AcceptRole));
    }

    void clickFromAnotherButtonClassIsRefused()
    {
        MessageBoxDialog box(IMessageBoxDialog::Type::Information, "Title", "", {"Line"}, Button::Ok);
        QSignalSpy acceptedSpy(&box, &MessageBoxDialog::accepted);
        // Declared after the box, so it is destroyed first and leaves its parent; otherwise the
        // box would try to delete an object on the stack.
        QPushButton foreign(QStringLiteral("Foreign"), &box);
        // The string form of connect finds the slot by name, whatever its access. Queued, so the
        // slot runs one pass of the event loop after the click.
        connect(&foreign, SIGNAL(clicked()), &box, SLOT(on_buttonClicked()), Qt::QueuedConnection);
        // Has to come before the warning. It also makes the warning a requirement: Qt Test fails
        // the test if the message does not appear.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^MessageBoxDialog::on_buttonClicked: Impossible to determine"));
        QTimer::singleShot(0, &foreign, &QPushButton::click);
        // A sender that is not a PushButton has no role to read, so the box ends with 1 and does
        // not report acceptance.
        QCOMPARE(box.exec(), 1);
        QCOMPARE(acceptedSpy.size(), 0);
    }

    // An owner may delete the box while exec() is still running; the call must then return 1
    // without relying on the box any more.
    void boxDestroyedDuringItsLoopReturnsOne()
    {
        auto *box = new MessageBoxDialog(IMessageBoxDialog::Type::Information, "Title", "", {"Line"}, Button::Ok);
        QPointer<MessageBoxDialog> guard(box);
        QTimer::singleShot(0, [box] { box->deleteLater(); });
        // After this call the raw pointer may be dangling, so only the guard is asked from here
        // on.
        QCOMPARE(box->exec(), 1);
        QTRY_VERIFY(!guard);
    }

    void defaultBoxShowsAsCriticalMessage()
    {
        // Built without type, text or buttons: showMessage fills these in through the interface
        // and makes it a critical message.
        MessageBoxDialog box;
        QWidget parent;
        MessageBoxAnswers answers({"Continue"});
        IMessageBoxDialog &asInterface = box;
        QCOMPARE(
            asInterface.showMessage(&parent, "Title", "Header", {"Line"}, Button::Continue | Button::Cancel, false, 0),
            0);
        QCOMPARE(box.type(), IMessageBoxDialog::Type::Critical);
        QCOMPARE(box.parentWidget(), &parent);
        QCOMPARE(box.windowTitle(), QStringLiteral("Title"));
        QCOMPARE(buttonRow(box), (QStringList{"Continue", "Cancel"}));
        // The parent is declared after the box and so destroyed before it. Still being a child,
        // the box would be deleted by the parent although it lives on the stack.
        box.setParent(nullptr);
    }

    void redrawsTheIconWhenTheModeChanges()
    {
        const QString brand = ClientConfig::instance()->brand;
        DarkModeHandler::registerResources(brand, false);
        MessageBoxDialog box(IMessageBoxDialog::Type::Warning, "Title", "Header", {"Line"}, Button::Ok);
        const QImage light = iconImage(box);
        // 50 x 50 logical pixels, scaled by the device pixel ratio of the box.
        QCOMPARE(light.size(), QSize(50, 50) * box.devicePixelRatioF());
        // Drawn, not left transparent.
        QVERIFY(qAlpha(light.pixel(25, 40)) > 0);

        // The bundle comes before the change of mode: the box redraws its icon on that change and
        // takes the picture from the bundle registered at that moment.
        DarkModeHandler::registerResources(brand, true);
        static_cast<TestApplication *>(qApp)->changeColorMode(true);
        const QImage dark = iconImage(box);
        QVERIFY(!dark.isNull());
        QVERIFY(dark != light);

        DarkModeHandler::registerResources(brand, false);
        static_cast<TestApplication *>(qApp)->changeColorMode(false);
        // Back in light mode the icon equals the first one pixel by pixel, and the tests that
        // follow find the light bundle again.
        QCOMPARE(iconImage(box), light);
    }

    void informationAndWarningDrawDifferentIcons()
    {
        MessageBoxDialog info(IMessageBoxDialog::Type::Information, "Title", "", {"Line"}, Button::Ok);
        MessageBoxDialog critical(IMessageBoxDialog::Type::Critical, "Title", "", {"Line"}, Button::Ok);
        MessageBoxDialog warning(IMessageBoxDialog::Type::Warning, "Title", "", {"Line"}, Button::Ok);
        QVERIFY(iconImage(info) != iconImage(warning));
        // Critical has no picture of its own and shares the one of Warning; the two types differ
        // in other ways only.
        QCOMPARE(iconImage(critical), iconImage(warning));
    }

    // The type can also be read as the Qt property "type", where code without access to the class
    // can find it. Both ways must agree, after construction as well as after setType.
    void pushButtonCarriesItsTypeAsProperty()
    {
        PushButton plain;
        QCOMPARE(plain.type(), PushButton::ButtonType::Other);
        QCOMPARE(plain.text(), QString());
        PushButton primary(QStringLiteral("Go"), nullptr, PushButton::ButtonType::Primary);
        QCOMPARE(primary.property("type").value<PushButton::ButtonType>(), PushButton::ButtonType::Primary);
        primary.setType(PushButton::ButtonType::Sync);
        QCOMPARE(primary.type(), PushButton::ButtonType::Sync);
        QCOMPARE(primary.property("type").value<PushButton::ButtonType>(), PushButton::ButtonType::Sync);
    }
};

KELVARA_UI_TEST_MAIN(TestMessageBoxDialog)
#include "tst_messageboxdialog.moc"
