/*
 * Installs a Qt message handler for the lifetime of a LogCapture object and lets tests search what
 * was logged. A Qt handler is a plain function, so the lines and the previous handler are static,
 * which means two captures alive at once would share them.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects every log message while it lives (and still passes them to the previous handler).
class LogCapture
{
public:
    LogCapture()
    {
        // Emptied before the handler is installed, so each capture starts without lines from an
        // earlier one.
        s_lines().clear();
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const { return s_lines(); }
    // Counts messages, not occurrences: a message holding the text twice adds one.
    int count(const QString &text) const
    {
        int n = 0;
        for (const QString &line : s_lines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }
    bool contains(const QString &text) const { return count(text) > 0; }
    // True when any message holds the text, in any letter case.
    bool mentions(const QString &text) const
    {
        for (const QString &line : s_lines()) {
            if (line.contains(text, Qt::CaseInsensitive))
                return true;
        }
        return false;
    }

private:
    static QStringList &s_lines()
    {
        static QStringList lines;
        return lines;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_lines().append(message);
        // Debug and info messages are recorded but not passed on.
        if (s_previous && type != QtDebugMsg && type != QtInfoMsg)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};
