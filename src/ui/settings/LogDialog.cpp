#include "LogDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

// PLACEHOLDER: the log viewer replaces this file.
LogDialog::LogDialog(ApplicationLog *, QWidget *parent) : QDialog(parent), m_text(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("LogDialog"));
    setWindowTitle(tr("Log"));
    m_text->setObjectName(QStringLiteral("logText"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("closeButton"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
    resize(800, 500);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Closing, Escape and the button all end in finished().
    connect(this, &QDialog::finished, this, &LogDialog::dialogClosed);
}

void LogDialog::loadLogFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_text->setHtml(tr("Failed to read log file:<br /><br />%1").arg(path.toHtmlEscaped()));
        return;
    }
    // The log holds outside texts: it is shown as plain text.
    m_text->setPlainText(QString::fromUtf8(file.readAll()));
}
