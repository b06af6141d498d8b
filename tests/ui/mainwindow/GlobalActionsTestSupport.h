#pragma once

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <functional>

#include "GlobalActions.h"
#include "LogCapture.h"
#include "MainWindow.h"
#include "MessageBoxDialog.h"

// What the tests of the global actions share: the actions by name, the program's own event loop run until
// the quit ends it, and the boxes as the user reads them.
namespace GlobalActionsTestSupport {

// exec() of a loop that nothing ended in time.
constexpr int loopTimedOut = 99;

inline QAction *action(GlobalActions *actions, const char *name)
{
    return actions->findChild<QAction *>(QLatin1String(name));
}

inline bool logged(const LogCapture &log, const QString &text)
{
    return !log.messages.filter(text).isEmpty();
}

// The timers of the steps below; those left when a loop ends go with it, so that no step outlives the test.
inline const QString stepTimerName = QStringLiteral("testStep");

// Calls the step once the condition holds, looking every few milliseconds from the event loop.
inline void when(const std::function<bool()> &condition, const std::function<void()> &step)
{
    auto *poll = new QTimer(qApp);
    poll->setObjectName(stepTimerName);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, condition, step]() {
        if (!condition())
            return;
        poll->stop();
        poll->deleteLater();
        step();
    });
    poll->start(5);
}

// Calls the step once, that many milliseconds from now.
inline void after(int milliseconds, const std::function<void()> &step)
{
    auto *timer = new QTimer(qApp);
    timer->setObjectName(stepTimerName);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step]() {
        timer->deleteLater();
        step();
    });
    timer->start(milliseconds);
}

// Runs the application's own event loop, as the program does, with the first step taken from inside it;
// returns what exec() returned: 0 once a quit has ended it.
inline int runEventLoop(const std::function<void()> &firstStep, int timeoutMs = 60000)
{
    after(0, firstStep);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, qApp, []() { QCoreApplication::exit(loopTimedOut); });
    watchdog.start(timeoutMs);
    const int result = QApplication::exec();
    qDeleteAll(qApp->findChildren<QTimer *>(stepTimerName, Qt::FindDirectChildrenOnly));
    return result;
}

inline MessageBoxDialog *visibleBox(MainWindow *window, const char *name)
{
    auto *box = window->findChild<MessageBoxDialog *>(QLatin1String(name));
    return box && box->isVisible() ? box : nullptr;
}

// One line of a box's message as it is drawn.
struct ShownLine
{
    QString text;
    bool bold = false;
};

// The message of a box (Markdown) as it is drawn: one entry per line, bold when all of its text is bold.
inline QList<ShownLine> shownLines(const QString &markdown)
{
    QTextDocument document;
    document.setMarkdown(markdown);
    QList<ShownLine> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        ShownLine line;
        line.bold = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QStringList pieces = fragment.text().split(QChar::LineSeparator);
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                if (i > 0) {
                    lines.append(line);
                    line = ShownLine();
                    line.bold = true;
                }
                line.text += pieces.at(i);
                if (!pieces.at(i).isEmpty() && fragment.charFormat().fontWeight() < QFont::Bold)
                    line.bold = false;
            }
        }
        lines.append(line);
    }
    return lines;
}

// Answers the modal boxes with OK and writes down how each one read.
class ReadingAnswerer : public IMessageBoxAnswerer
{
public:
    ReadingAnswerer() { MessageBoxDialog::setAnswerer(this); }
    ~ReadingAnswerer() override { MessageBoxDialog::setAnswerer(nullptr); }

    QString answer(const MessageBoxDialog &box) override
    {
        titles.append(box.windowTitle());
        headers.append(box.findChild<QLabel *>(QStringLiteral("headerText"))->text());
        messages.append(box.findChild<QLabel *>(QStringLiteral("messageText"))->text());
        types.append(box.type());
        parents.append(box.parentWidget());
        withOk.append(box.button(IMessageBoxDialog::StandardButton::Ok) != nullptr);
        if (onAnswer)
            onAnswer();
        return box.standardButtonText(IMessageBoxDialog::StandardButton::Ok);
    }

    QStringList titles;
    QStringList headers;
    QStringList messages;
    QList<MessageBoxDialog::Type> types;
    QList<QWidget *> parents;
    // Whether the box had an OK button to answer with.
    QList<bool> withOk;
    // Runs while the box is open, before it is answered.
    std::function<void()> onAnswer;
};

} // namespace GlobalActionsTestSupport
