#pragma once

#include <QDialog>

class ApplicationLog;
class QTextBrowser;

// PLACEHOLDER until the log viewer is built: shows the text of a log file, or why it cannot be read, and
// tells when it is closed.
class LogDialog : public QDialog
{
    Q_OBJECT

public:
    LogDialog(ApplicationLog *log, QWidget *parent);

    void loadLogFile(const QString &path);

signals:
    void dialogClosed();

private:
    QTextBrowser *m_text;
};
