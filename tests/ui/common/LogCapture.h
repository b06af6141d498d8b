#pragma once

#include <QStringList>
#include <QtGlobal>

// Collects the texts of every message logged while it lives, and passes them on to the handler before it.
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }

    QStringList messages;

private:
    static LogCapture *&current()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (LogCapture *capture = current()) {
            capture->messages.append(text);
            if (capture->m_previous)
                capture->m_previous(type, context, text);
        }
    }

    QtMessageHandler m_previous;
};
