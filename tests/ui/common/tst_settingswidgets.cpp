// The settings frame, the sliders that ignore the wheel and the on/off switch.
#include "OnOffSlider.h"
#include "SettingsFrame.h"
#include "SettingsSlider.h"
#include "TestApplication.h"
#include "ToolButton.h"

#include <QSignalSpy>
#include <QtTest>

// An on/off switch as the sync settings view sets it up, shown 48 x 20.
class SwitchOnScreen : public OnOffSlider
{
public:
    // With the default minimum of 0, a maximum of 1 leaves just the two values 0 and 1.
    SwitchOnScreen()
    {
        setOrientation(Qt::Horizontal);
        setMaximum(1);
        setPageStep(1);
        resize(48, 20);
        show();
    }
};

class TestSettingsWidgets : public QObject
{
    Q_OBJECT

    // True when the event stays accepted. Qt offers an ignored wheel event from the window system to the
    // parent widgets in turn, which is how the enclosing page scrolls.
    static bool turnWheel(QWidget *target)
    {
        const QPointF local(target->width() / 2.0, target->height() / 2.0);
        // An angle delta of -120 is one notch of an ordinary wheel, in eighths of a degree, turned
        // towards the user.
        QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // sendEvent() delivers at once and the event does not count as one from the window system,
        // so the accepted flag read next is the target's own decision.
        QApplication::sendEvent(target, &wheel);
        return wheel.isAccepted();
    }

private slots:
    void wheelOverASliderInAFrameGoesToThePage()
    {
        SettingsFrame frame;
        auto *slider = new SettingsSlider(&frame);
        slider->setOrientation(Qt::Horizontal);
        slider->setRange(1, 96);
        slider->setPageStep(5);
        slider->setValue(10);
        frame.show();
        // Both halves matter: the event is left for the page, and the value stays at 10.
        QVERIFY(!turnWheel(slider));
        QCOMPARE(slider->value(), 10);
    }

    void wheelElsewhereStopsAtTheSlider()
    {
        QWidget parent;
        auto *slider = new SettingsSlider(&parent);
        slider->setOrientation(Qt::Horizontal);
        slider->setRange(6, 32);
        slider->setValue(12);
        parent.show();
        // Asks for focus first, so that the unchanged value cannot be put down to the slider
        // lacking it.
        slider->setFocus();
        QVERIFY(turnWheel(slider));
        QCOMPARE(slider->value(), 12);

        // A frame further up does not count: only the direct parent is asked.
        SettingsFrame frame;
        // This plain widget sits between frame and slider, which makes the frame a grandparent
        // only.
        auto *inner = new QWidget(&frame);
        auto *deep = new SettingsSlider(inner);
        deep->setValue(3);
        QVERIFY(turnWheel(deep));
        QCOMPARE(deep->value(), 3);
    }

    void aPlainSliderWouldMove()
    {
        // The fixture's wheel event does move a standard slider, so the two tests above can fail.
        QSlider plain(Qt::Horizontal);
        plain.setRange(1, 96);
        plain.setValue(10);
        // The distance depends on the desktop's wheel-scroll-lines setting, so the test asks only
        // that the value changes.
        turnWheel(&plain);
        QVERIFY(plain.value() != 10);
    }

    void keyboardStillMovesTheSliders()
    {
        SettingsSlider slider;
        slider.setOrientation(Qt::Horizontal);
        slider.setRange(1, 96);
        slider.setPageStep(5);
        slider.setValue(10);
        QTest::keyClick(&slider, Qt::Key_Right);
        // The default single step of 1 takes 10 to 11, then the page step of 5 takes 11 to 16.
        QCOMPARE(slider.value(), 11);
        QTest::keyClick(&slider, Qt::Key_PageUp);
        QCOMPARE(slider.value(), 16);

        OnOffSlider toggle;
        toggle.setOrientation(Qt::Horizontal);
        toggle.setMaximum(1);
        toggle.setPageStep(1);
        QTest::keyClick(&toggle, Qt::Key_Right);
        QCOMPARE(toggle.value(), 1);
    }

    void anyPressFlipsTheSwitch_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("x");
        // The two points lie near opposite ends of the 48 pixel width, so neither the button nor
        // the place of the press may decide the outcome.
        QTest::newRow("left at the start") << int(Qt::LeftButton) << 2;
        QTest::newRow("right at the end") << int(Qt::RightButton) << 45;
    }
    void anyPressFlipsTheSwitch()
    {
        QFETCH(int, button);
        QFETCH(int, x);
        SwitchOnScreen toggle;
        QSignalSpy changes(&toggle, &QSlider::valueChanged);
        QTest::mouseClick(&toggle, Qt::MouseButton(button), {}, QPoint(x, 10));
        QCOMPARE(toggle.value(), 1);
        QTest::mouseClick(&toggle, Qt::MouseButton(button), {}, QPoint(x, 10));
        QCOMPARE(toggle.value(), 0);
        // One signal for each click, 0 to 1 and back to 0; a switch that also reacted to the
        // release would send more.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.first().first().toInt(), 1);
    }

    void aDoubleClickFlipsTwice()
    {
        SwitchOnScreen toggle;
        QSignalSpy changes(&toggle, &QSlider::valueChanged);
        // What the window system delivers for a double click: press, release, double click, release.
        const QPointF at(10, 10);
        const QPointF global = toggle.mapToGlobal(at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            // On a release the left button is no longer held, so the set of pressed buttons is
            // empty although the left one is still named as the cause.
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, at, global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&toggle, &event);
        }
        // The press gives 1 and the double-click event gives 0, while the two releases change
        // nothing.
        QCOMPARE(toggle.value(), 0);
        QCOMPARE(changes.size(), 2);
    }

    void theHandleCannotBeDragged()
    {
        SwitchOnScreen toggle;
        QTest::mousePress(&toggle, Qt::LeftButton, {}, QPoint(2, 10));
        // The value has flipped before the release, so the press alone does it.
        QCOMPARE(toggle.value(), 1);
        QTest::mouseMove(&toggle, QPoint(46, 10));
        QTest::mouseMove(&toggle, QPoint(2, 10));
        QTest::mouseRelease(&toggle, Qt::LeftButton, {}, QPoint(2, 10));
        // The pointer went to the far end and back to the start; a handle that followed it would
        // now be at 0.
        QCOMPARE(toggle.value(), 1);
        QVERIFY(!toggle.isSliderDown());
    }

    void styleSheetsAddressTheToolButtonByItsClass()
    {
        QWidget parent;
        // A type selector is matched against the class name in the meta-object, which a subclass
        // has of its own only with Q_OBJECT. Without it ToolButton would count as a QToolButton
        // and miss this rule.
        parent.setStyleSheet(QStringLiteral("ToolButton { color: #123456; }"));
        ToolButton ours(&parent);
        QToolButton plain(&parent);
        // Applies the style sheet without showing the widgets; the palettes read below would
        // otherwise not have the rule's colour yet.
        ours.ensurePolished();
        plain.ensurePolished();
        QCOMPARE(ours.palette().color(QPalette::ButtonText), QColor(0x12, 0x34, 0x56));
        QVERIFY(plain.palette().color(QPalette::ButtonText) != QColor(0x12, 0x34, 0x56));
    }
};

KELVARA_UI_TEST_MAIN(TestSettingsWidgets)
#include "tst_settingswidgets.moc"
