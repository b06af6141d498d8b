#include <QPointer>
#include <QWidget>
#include <QtTest>

#include <memory>

#include "Factory.h"

namespace {
class IRow : public QWidget
{
public:
    using QWidget::QWidget;
    virtual QString describe() const = 0;
};

// Writes down what it was made with: two captured values, then the call's own argument and the parent.
class Row : public IRow
{
public:
    Row(int number, QString text, QPointer<QObject> guarded, const QString &callArgument, QWidget *parent)
        : IRow(parent), m_number(number), m_text(std::move(text)), m_guardedAlive(!guarded.isNull()),
          m_callArgument(callArgument)
    {
    }
    QString describe() const override
    {
        return QStringLiteral("%1/%2/%3/%4")
            .arg(m_number)
            .arg(m_text, m_guardedAlive ? "alive" : "gone", m_callArgument);
    }

private:
    int m_number;
    QString m_text;
    bool m_guardedAlive;
    QString m_callArgument;
};
} // namespace

class TestFactory : public QObject
{
    Q_OBJECT

private slots:
    // Captured values come first, then the call's arguments, the parent last.
    void createsFromCapturedValuesAndCallArguments_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first") << 3 << QStringLiteral("team") << QStringLiteral("row a")
                               << QStringLiteral("3/team/alive/row a");
        QTest::newRow("second") << -1 << QString() << QStringLiteral("row b") << QStringLiteral("-1//alive/row b");
    }

    void createsFromCapturedValuesAndCallArguments()
    {
        QFETCH(int, number);
        QFETCH(QString, text);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QObject guarded;
        QWidget parent;
        const Factory<IRow, const QString &> factory(Impl<Row>(), number, text, QPointer<QObject>(&guarded));
        QVERIFY(factory.isSet());
        IRow *row = factory(argument, &parent);
        QCOMPARE(row->describe(), expected);
        QCOMPARE(row->parentWidget(), &parent);
    }

    // Each call makes a new object; a copy of the factory makes the same; values captured are copies taken at
    // construction, and a guarded pointer is read at each call.
    void copiesShareOnlyTheCapturedValues()
    {
        auto guarded = std::make_unique<QObject>();
        QString text = QStringLiteral("before");
        QWidget parent;
        const Factory<IRow, const QString &> factory(Impl<Row>(), 1, text, QPointer<QObject>(guarded.get()));
        text = QStringLiteral("after");
        const Factory<IRow, const QString &> copy = factory;
        IRow *first = factory(QStringLiteral("x"), &parent);
        IRow *second = copy(QStringLiteral("y"), &parent);
        QVERIFY(first != second);
        QCOMPARE(first->describe(), QStringLiteral("1/before/alive/x"));
        QCOMPARE(second->describe(), QStringLiteral("1/before/alive/y"));
        guarded.reset();
        QCOMPARE(copy(QStringLiteral("z"), &parent)->describe(), QStringLiteral("1/before/gone/z"));
        QCOMPARE(parent.findChildren<IRow *>().size(), 3);
    }

    void factoryWithoutClassIsNotSet()
    {
        const Factory<IRow, const QString &> empty;
        QVERIFY(!empty.isSet());
    }
};

QTEST_MAIN(TestFactory)
#include "tst_factory.moc"
