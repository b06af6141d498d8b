#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

// Where a local scan writes its log lines: at once, or held back while the scan runs on a thread of
// its own, to be written on the waiting thread at the point where a scan in place would have.
class ScanLog
{
public:
    explicit ScanLog(bool holdBack = false) : m_holdBack(holdBack) {}

    bool holdsBack() const { return m_holdBack; }
    void critical(const QString &text) { add(QtCriticalMsg, text); }
    void warning(const QString &text) { add(QtWarningMsg, text); }
    void debug(const QString &text) { add(QtDebugMsg, text); }
    // Writes the held lines in their order and forgets them.
    void writeHeld();

private:
    struct Line
    {
        QtMsgType type;
        QString text;
    };

    void add(QtMsgType type, const QString &text);
    static void write(QtMsgType type, const QString &text);

    bool m_holdBack;
    std::vector<Line> m_lines;
};
