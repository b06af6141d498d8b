#pragma once

// A person at the desktop in front of one program: what its windows show, read from the accessibility tree
// (AccessibleDesktop), and what the person does there with mouse and keyboard, through the X server (xdotool).
// Every wait polls and ends early when the program is gone. With KELVARA_JOURNEY_SHOTS=FOLDER a test keeps
// pictures of the screen there (the test program's "--grab FILE", grabScreen).
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>

#include "AccessibleDesktop.h"
#include "DesktopSession.h"

namespace desktopsession {

// What to look for among the objects that show: a role, and a name or tool tip (trimmed), optionally only in the
// window of that title.
struct Wanted
{
    QString role;
    QString name;
    QString window;
    bool byTip = false;
    // The name only opens the text (a heading above the page's text, in one label).
    bool opening = false;

    bool matches(const AccessibleNode &node) const
    {
        const QString &said = byTip ? node.description : node.name;
        return node.role == role && (opening ? said.startsWith(name) : said == name) &&
               (window.isEmpty() || node.window == window);
    }
};

inline Wanted button(const QString &name, const QString &window = QString())
{
    return {QStringLiteral("push button"), name, window};
}
inline Wanted label(const QString &name, const QString &window = QString())
{
    return {QStringLiteral("label"), name, window};
}

// Saves the screen of the display as a PNG: a test program's main runs this for "--grab FILE", a small X client
// of its own.
inline int grabScreen(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    return argc == 3 && screen && screen->grabWindow(0).save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}

class DesktopUser
{
public:
    static constexpr int defaultWaitMs = 60000;

    // Switches accessibility on for the session; empty, or why it failed.
    QString switchOn() { return m_desktop.switchOn(); }
    // The program in front of the person: its process, 0 for none.
    void lookAt(qint64 pid) { m_program = pid; }
    qint64 program() const { return m_program; }
    bool programRuns() const { return isRunning(m_program); }

    // ---- What the person sees ----

    QList<AccessibleNode> showing() { return m_program > 0 ? m_desktop.showing(m_program) : QList<AccessibleNode>(); }
    std::optional<AccessibleNode> find(const Wanted &wanted, int index = 0)
    {
        int seen = 0;
        for (const AccessibleNode &node : showing()) {
            if (wanted.matches(node) && seen++ == index)
                return node;
        }
        return std::nullopt;
    }
    bool shows(const Wanted &wanted) { return find(wanted).has_value(); }
    // Polls the condition until it holds, or the time is up, or the program is gone.
    bool waitWhileRunning(const std::function<bool()> &condition, int timeoutMs = defaultWaitMs)
    {
        bool holds = false;
        (void)QTest::qWaitFor([&] { return (holds = condition()) || !programRuns(); }, timeoutMs);
        return holds;
    }
    // Waits until it shows (and, unless told otherwise, takes clicks); nothing when it does not come.
    std::optional<AccessibleNode> waitFor(const Wanted &wanted, int timeoutMs = defaultWaitMs, bool enabled = true)
    {
        std::optional<AccessibleNode> node;
        const bool came = waitWhileRunning(
            [&] {
                node = find(wanted);
                return node && (!enabled || node->isEnabled());
            },
            timeoutMs);
        return came ? node : std::nullopt;
    }
    bool waitUntilGone(const Wanted &wanted, int timeoutMs = defaultWaitMs)
    {
        return waitWhileRunning([&] { return !shows(wanted); }, timeoutMs);
    }
    // The text fields of a window, top to bottom.
    QList<AccessibleNode> textFields(const QString &window)
    {
        QList<AccessibleNode> fields;
        for (const AccessibleNode &node : showing()) {
            if (node.role == QLatin1String("text") && node.window == window)
                fields << node;
        }
        std::stable_sort(fields.begin(), fields.end(), [](const AccessibleNode &a, const AccessibleNode &b) {
            return a.extents.y() < b.extents.y();
        });
        return fields;
    }
    // Everything that shows and says something, one object a line, for a failure's message.
    QString screenText()
    {
        QStringList lines;
        for (const AccessibleNode &node : showing()) {
            if (!node.name.isEmpty() || !node.text.isEmpty() || !node.description.isEmpty())
                lines << node.toString();
        }
        return lines.join(QLatin1Char('\n'));
    }

    // ---- What the person does ----

    static bool clickAt(const QPoint &at)
    {
        bool ok = false;
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("1")},
                &ok);
        return ok;
    }
    static bool click(const AccessibleNode &node) { return clickAt(node.centre()); }
    // Clicks it once it shows and takes clicks.
    bool clickWhenThere(const Wanted &wanted, int timeoutMs = defaultWaitMs)
    {
        const std::optional<AccessibleNode> node = waitFor(wanted, timeoutMs);
        return node && click(*node);
    }
    static bool type(const QString &text)
    {
        bool ok = false;
        xdotool({QStringLiteral("type"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                 QStringLiteral("40"), QStringLiteral("--"), text},
                &ok);
        return ok;
    }
    // Clicks into the window's field of that index (top to bottom) and types the text, until the field holds it;
    // a password field keeps what it holds to itself, so what follows tells whether it took the password.
    bool typeInto(const QString &window, int fieldIndex, const QString &text, bool secret = false)
    {
        const QList<AccessibleNode> fields = textFields(window);
        if (fieldIndex >= fields.size() || !click(fields[fieldIndex]) || !type(text))
            return false;
        return secret || waitWhileRunning(
                             [&] {
                                 const QList<AccessibleNode> now = textFields(window);
                                 return fieldIndex < now.size() && now[fieldIndex].text == text;
                             },
                             20000);
    }

    // With KELVARA_JOURNEY_SHOTS set, a picture of the screen as it is now, numbered in order.
    void shoot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("KELVARA_JOURNEY_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        // The window manager's animation of a window that comes back ends first.
        QTest::qWait(500);
        const QString path =
            QStringLiteral("%1/%2-%3.png").arg(folder).arg(++m_shots, 2, 10, QLatin1Char('0')).arg(name);
        QProcess grab;
        grab.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--grab"), path});
        if (!grab.waitForFinished(30000) || grab.exitCode() != 0)
            qWarning().noquote() << "no picture" << path << grab.readAllStandardError();
    }

private:
    AccessibleDesktop m_desktop;
    qint64 m_program = 0;
    int m_shots = 0;
};

} // namespace desktopsession
