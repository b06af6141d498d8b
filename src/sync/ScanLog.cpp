/*
 * Writes log lines at once, or keeps them in order until writeHeld passes them to Qt's logging.
 */
#include "ScanLog.h"

#include <QDebug>

void ScanLog::add(QtMsgType type, const QString &text)
{
    if (m_holdBack)
        m_lines.push_back({type, text});
    else
        write(type, text);
}

void ScanLog::writeHeld()
{
    for (const Line &line : m_lines)
        write(line.type, line.text);
    m_lines.clear();
}

void ScanLog::write(QtMsgType type, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    switch (type) {
    case QtCriticalMsg:
        // The text goes in as an argument, as a percent sign in it would otherwise be read as a
        // format.
        qCritical("%s", utf8.constData());
        break;
    case QtWarningMsg:
        qWarning("%s", utf8.constData());
        break;
    default:
        qDebug("%s", utf8.constData());
        break;
    }
}
