/*
 * Checks how VariableExpander replaces ${NAME} placeholders, using small name-to-value maps built
 * inside each test. Table-driven tests cover plain expansion and values that refer to each other;
 * the rest cover the ok flag, lookup, cycles and merging, and the last one runs on the built-in
 * configuration. Expected warnings are announced with QTest::ignoreMessage before the call that
 * logs them, because Qt Test fails a test whose announced message does not arrive. That makes the
 * wording of the warnings part of what is tested.
 */
#include <QtTest>

#include "ConfigManager.h"
#include "VariableExpander.h"

using Values = QMap<QString, QString>;

// Qt Test runs each private slot as a test, except those ending in _data, which fill the table for
// the test of the same name.
class TestVariableExpander : public QObject
{
    Q_OBJECT
private slots:
    // Rows with ok set to true must log nothing. When ok is false, the failing placeholder has to
    // stay in the output exactly as written while the known names around it are still replaced.
    void expandsTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("missingName"); // logged as having no value
        QTest::newRow("no dollar") << "plain text"
                                   << "plain text" << true << QString();
        QTest::newRow("empty") << ""
                               << "" << true << QString();
        QTest::newRow("lone dollar") << "costs $ 5"
                                     << "costs $ 5" << true << QString();
        // A dollar sign starts a placeholder only when an opening brace follows directly, so these
        // are ordinary characters and ok stays true.
        QTest::newRow("dollar and digit") << "$5 and $$"
                                          << "$5 and $$" << true << QString();
        QTest::newRow("ends in dollar") << "${APP}$"
                                        << "Kelvara$" << true << QString();
        QTest::newRow("known names") << "${APP} ${VERSION}!"
                                     << "Kelvara 2.25!" << true << QString();
        QTest::newRow("only placeholder") << "${APP}"
                                          << "Kelvara" << true << QString();
        QTest::newRow("unknown beside known") << "${APP} ${NOPE} ${VERSION}"
                                              << "Kelvara ${NOPE} 2.25" << false << QStringLiteral("NOPE");
        QTest::newRow("empty name") << "a${}b"
                                    << "a${}b" << false << QString("");
        // Without a closing brace there is no name to look up: the rest is copied from "${"
        // onwards and ok becomes false, but no warning about a missing value is expected.
        QTest::newRow("unterminated") << "${APP} and ${VERSION"
                                      << "Kelvara and ${VERSION" << false << QString();
        QTest::newRow("unterminated after dollar") << "${APP}${"
                                                   << "Kelvara${" << false << QString();
        // The name runs from the first "${" to the first "}", which makes it "A${APP". The inner
        // placeholder is therefore not expanded, and the last brace is copied as plain text.
        QTest::newRow("nested") << "${A${APP}}"
                                << "${A${APP}}" << false << QStringLiteral("A${APP");
        QTest::newRow("dollar inside name") << "${$}"
                                            << "${$}" << false << QStringLiteral("$");
    }

    void expandsTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, missingName);
        QFETCH(bool, ok);
        const VariableExpander expander(Values{{"APP", "Kelvara"}, {"VERSION", "2.25"}});
        // A null name means no warning is expected. This is separate from ok, since an
        // unterminated placeholder clears ok without naming a missing value.
        if (!missingName.isNull())
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("Unable to find expansion for '%1'").arg(missingName)));
        bool reported = !ok; // starts out the wrong way, so expand must set it
        // QTEST fetches the "expected" column itself, which is why there is no QFETCH for it
        // above.
        QTEST(expander.expand(text, &reported), "expected");
        QCOMPARE(reported, ok);
    }

    // The first call fails without an ok pointer, which must be accepted. The second starts with
    // ok false and must set it to true, so neither the caller's old value nor an earlier failure
    // carries over.
    void okIsOptionalAndResetEachCall()
    {
        const VariableExpander expander(Values{{"APP", "Kelvara"}});
        QTest::ignoreMessage(QtWarningMsg, "Unable to find expansion for 'X'");
        QCOMPARE(expander.expand(QStringLiteral("${X}")), QStringLiteral("${X}"));
        bool ok = false;
        QCOMPARE(expander.expand(QStringLiteral("no placeholder"), &ok), QStringLiteral("no placeholder"));
        QVERIFY(ok);
    }

    // Unlike expand, lookup takes a bare name and leaves ok alone on success. A caller can thus
    // run several lookups on one flag, provided it sets the flag to true first.
    void lookupAnswersValueOrPlaceholder()
    {
        const VariableExpander expander(Values{{"APP", "Kelvara"}});
        bool ok = false;
        QCOMPARE(expander.lookup(QStringLiteral("APP"), &ok), QStringLiteral("Kelvara"));
        QVERIFY(!ok); // lookup only ever clears it
        ok = true;
        QTest::ignoreMessage(QtWarningMsg, "Unable to find expansion for 'MISSING'");
        QCOMPARE(expander.lookup(QStringLiteral("MISSING"), &ok), QStringLiteral("${MISSING}"));
        QVERIFY(!ok);
    }

    // QMap iterates in key order, so A is reached before B. The two rows put the reference once
    // ahead of its target and once behind it, to show that the result does not depend on that
    // order.
    void valuesReferringToOthersResolve_data()
    {
        QTest::addColumn<Values>("values");
        QTest::newRow("refers to later name") << Values{{"A", "${B}"}, {"B", "plain"}};
        QTest::newRow("refers to earlier name") << Values{{"A", "plain"}, {"B", "${A}"}};
    }

    void valuesReferringToOthersResolve()
    {
        QFETCH(Values, values);
        const VariableExpander expander(values);
        QCOMPARE(expander.expand(QStringLiteral("${A}|${B}")), QStringLiteral("plain|plain"));
    }

    void longChainInReverseOrderResolves()
    {
        // Each entry names the next one in name order, so every level needs another pass.
        Values values;
        // Builds N00 -> ${N01} up to N11 -> ${N12}. Padding to two digits keeps the key order
        // numeric; without it N10 would sort before N2 and the chain would no longer run in name
        // order.
        for (int i = 0; i < 12; ++i)
            values.insert(QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0')),
                          QStringLiteral("${N%1}").arg(i + 1, 2, 10, QLatin1Char('0')));
        values.insert(QStringLiteral("N12"), QStringLiteral("end"));
        const VariableExpander expander(values);
        QCOMPARE(expander.expand(QStringLiteral("${N00}")), QStringLiteral("end"));
    }

    // The constructor already resolves the values, so the warning has to be announced before it.
    // The self-referring value stays unexpanded as a whole, including its harmless ${OTHER} part,
    // while other entries keep working.
    void selfReferringValueIsKeptAsGiven()
    {
        QTest::ignoreMessage(QtWarningMsg, "VariableExpander::resolveValues: 'SELF' refers to itself, kept as given");
        const VariableExpander expander(Values{{"OTHER", "o"}, {"SELF", "x${SELF}${OTHER}"}});
        QCOMPARE(expander.lookup(QStringLiteral("SELF")), QStringLiteral("x${SELF}${OTHER}"));
        QCOMPARE(expander.expand(QStringLiteral("${OTHER}")), QStringLiteral("o"));
    }

    // A leads to B and B leads back to A. Both must be reported and both keep their original text,
    // rather than one being expanded halfway.
    void cycleThroughAnotherValueEnds()
    {
        QTest::ignoreMessage(QtWarningMsg, "VariableExpander::resolveValues: 'A' refers to itself, kept as given");
        QTest::ignoreMessage(QtWarningMsg, "VariableExpander::resolveValues: 'B' refers to itself, kept as given");
        const VariableExpander expander(Values{{"A", "a${B}"}, {"B", "b${A}"}});
        QCOMPARE(expander.lookup(QStringLiteral("A")), QStringLiteral("a${B}"));
        QCOMPARE(expander.lookup(QStringLiteral("B")), QStringLiteral("b${A}"));
    }

    // Values are resolved when they are stored, not when they are used. A merge therefore changes
    // later lookups of NAME, but not the text that GREETING took from the old NAME.
    void mergeKeepsResolvedValues()
    {
        QTest::ignoreMessage(QtWarningMsg, "Unable to find expansion for 'LATER'");
        VariableExpander expander(Values{{"GREETING", "hi ${NAME}"}, {"LATE", "${LATER}"}, {"NAME", "ann"}});
        QCOMPARE(expander.expand(QStringLiteral("${GREETING}")), QStringLiteral("hi ann"));

        expander.merge(Values{{"NAME", "bob"}, {"LATER", "now"}});
        QCOMPARE(expander.expand(QStringLiteral("${NAME}")), QStringLiteral("bob"));
        // Already resolved: keeps the earlier expansion.
        QCOMPARE(expander.expand(QStringLiteral("${GREETING}")), QStringLiteral("hi ann"));
        // Still held a placeholder: resolved now.
        QCOMPARE(expander.expand(QStringLiteral("${LATE}")), QStringLiteral("now"));
    }

    void builtInSubstitutionsExpand()
    {
        ConfigManager config;
        config.load(QStringLiteral(":/config.json"));
        VariableExpander expander(
            Values{{"APP_BASE_URL", config.readString(QStringLiteral("brand/baseUrl"))}, {"LANG", "de"}});
        // The URL_ names used below come only from this merged map, as the constructor was given
        // just APP_BASE_URL and LANG. They are expected to come out with no placeholder left.
        expander.merge(config.subConfig(QStringLiteral("substitutions")).toStringMap());
        bool ok = false;
        QCOMPARE(expander.expand(QStringLiteral("<a href=\"${URL_STATUS}\">"), &ok),
                 QStringLiteral("<a href=\"https://www.kelvara.example/status/\">"));
        QVERIFY(ok);
        QCOMPARE(expander.expand(QStringLiteral("${URL_SUPPORT}"), &ok),
                 QStringLiteral("https://www.kelvara.example/de/support"));
        QCOMPARE(expander.expand(QStringLiteral("${URL_HELP}")), QStringLiteral("https://help.kelvara.example"));
        QVERIFY(ok);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestVariableExpander)
#include "tst_variableexpander.moc"
