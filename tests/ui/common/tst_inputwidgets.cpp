// The search field, the line edit with its Caps Lock icon and the Caps Lock query.
#include "AppConfig.h"
#include "CapsLock.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DarkModeHandler.h"
#include "LineEditWithCapslockIndicator.h"
#include "SearchField.h"
#include "TestApplication.h"
#include "platform/ICapsLockState.h"
#include "platform/X11CapsLockState.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// A Caps Lock key the test toggles; installed for its own lifetime.
class FakeCapsLock : public ICapsLockState
{
public:
    // Installs itself as the state that isCapsLockOn() asks. There is one such place, so a test
    // must hold only one of these at a time: the destructor of either would empty it for both.
    // Declare it before the widget under test, so that the widget is destroyed first.
    FakeCapsLock() { setCapsLockState(this); }
    // Takes the pointer back before the object is gone; otherwise later queries would reach a
    // destroyed state.
    ~FakeCapsLock() override { setCapsLockState(nullptr); }
    bool isOn() const override { return on; }
    bool on = false;
};

class TestInputWidgets : public QObject
{
    Q_OBJECT

    static QColor placeholderColour(bool dark)
    {
        // Reads the expected colour from the client's own configuration, so the tests hold for
        // whatever colours a brand sets.
        return QColor::fromString(ClientConfig::instance()
                                      ->config->subConfig(QStringLiteral("colors"))
                                      .subConfig(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                      .readString(QStringLiteral("PLACEHOLDER_TEXT")));
    }

private slots:
    void initTestCase() { DarkModeHandler::registerResources(ClientConfig::instance()->brand, false); }

    void searchFieldForwardsEveryTextChange()
    {
        SearchField field;
        QSignalSpy changes(&field, &SearchField::searchTextChanged);
        field.show();
        field.findChild<QLineEdit *>(QStringLiteral("searchEdit"))->setFocus();
        // Three keys give three signals, each with the text so far, so the last carries "abc".
        QTest::keyClicks(field.findChild<QLineEdit *>(QStringLiteral("searchEdit")), QStringLiteral("abc"));
        QCOMPARE(changes.size(), 3);
        QCOMPARE(changes.last().first().toString(), QStringLiteral("abc"));
        field.setText(QStringLiteral("xyz"));
        field.setText(QStringLiteral("xyz"));
        field.clear();
        // Two more than before: one for "xyz" and one for clear(). Setting "xyz" a second time
        // changes nothing and sends nothing.
        QCOMPARE(changes.size(), 5);
        QCOMPARE(field.text(), QString());
        QCOMPARE(field.placeholderText(), QStringLiteral("Search files, folders or safes"));
    }

    // The button only reports its click. Whoever owns the field has to connect to the signal and
    // empty the text.
    void clearButtonLeavesTheTextToItsOwner()
    {
        SearchField field;
        field.setText(QStringLiteral("report"));
        QSignalSpy clicks(&field, &SearchField::clearButtonClicked);
        field.show();
        QTest::mouseClick(field.findChild<QPushButton *>(QStringLiteral("searchReset")), Qt::LeftButton);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(clicks.first().first().toBool(), false);
        QCOMPARE(field.text(), QStringLiteral("report"));
    }

    void searchFieldStartsInTheStoredModeAndFollowsUpdates()
    {
        AppConfig *settings = ClientConfig::instance()->appConfig();
        settings->setValue(QStringLiteral("app/dark_mode_last"), QStringLiteral("true"), true);
        SearchField field;
        // Stored only after the field was built: the field must keep the dark colour it read in
        // its constructor and change at the signal alone.
        settings->setValue(QStringLiteral("app/dark_mode_last"), QStringLiteral("false"), true);
        QCOMPARE(field.placeholderColor(), placeholderColour(true));
        emit static_cast<TestApplication *>(qApp)->styleUpdate(false);
        QCOMPARE(field.placeholderColor(), placeholderColour(false));
        // Guards the two comparisons above: with equal colours, or with both missing from the
        // configuration, they would prove nothing.
        QVERIFY(placeholderColour(true) != placeholderColour(false));
    }

    // Polling runs only while the widget is shown. The icon follows the key at the next poll, not
    // at once, hence the waits of up to a second.
    void capsLockIconFollowsTheKeyWhileShown()
    {
        FakeCapsLock key;
        LineEditWithCapslockIndicator edit;
        QVERIFY(!edit.isCapsLockIconShown());
        QVERIFY(!edit.isPolling());
        edit.show();
        QVERIFY(edit.isPolling());
        key.on = true;
        QTRY_VERIFY_WITH_TIMEOUT(edit.isCapsLockIconShown(), 1000);
        key.on = false;
        QTRY_VERIFY_WITH_TIMEOUT(!edit.isCapsLockIconShown(), 1000);
        edit.hide();
        QVERIFY(!edit.isPolling());
    }

    // The constructor asks for the state once. Without a show no polling follows, so the icon
    // keeps that first answer.
    void aWidgetNeverShownKeepsItsFirstState()
    {
        FakeCapsLock key;
        key.on = true;
        LineEditWithCapslockIndicator edit;
        QVERIFY(edit.isCapsLockIconShown());
        key.on = false;
        // Three intervals, long enough for a timer running by mistake to have changed the icon.
        QTest::qWait(3 * LineEditWithCapslockIndicator::kPollIntervalMs);
        QVERIFY(edit.isCapsLockIconShown());
        QVERIFY(!edit.isPolling());
    }

    void capsLockQueryAnswersTheInstalledState()
    {
        FakeCapsLock key;
        key.on = true;
        QVERIFY(isCapsLockOn());
        key.on = false;
        QVERIFY(!isCapsLockOn());
    }

    void withoutAnXDisplayCapsLockReadsOff()
    {
        // The tests run on the offscreen platform, which has no X display to ask.
        QVERIFY(!X11CapsLockState().isOn());
    }
};

KELVARA_UI_TEST_MAIN(TestInputWidgets)
#include "tst_inputwidgets.moc"
