/*
 * Shows the tail of a log file in a text view and polls the open file for new lines on a timer.
 * The constructor saves the current log level before its selector sets another one, and the
 * destructor puts the saved level back. loadLogFile gives the stream its device; until then each
 * poll returns at once. Closing runs through handleClose, from closeEvent as well as from reject,
 * so that dialogClosed is emitted once.
 */
#include "LogDialog.h"
#include "ui_LogDialog.h"

#include "ClientConfig.h"
#include "MessageBoxDialog.h"
#include "PushButton.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <QUrl>

namespace {
const QString GeometryKey = QStringLiteral("ui/log_dialog_geometry");

IAppConfig *appSettings()
{
    return ClientConfig::instance()->appConfig();
}
} // namespace

// The level to restore is read in the initializer list, because filling the selector further down
// already changes it. A null log is accepted: INFO is remembered and no level is set.
LogDialog::LogDialog(ApplicationLog *log, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::LogDialog>()), m_log(log),
      m_levelToRestore(log ? log->logLevel() : ApplicationLog::INFO)
{
    m_ui->setupUi(this);
    qInfo() << "LogDialog::LogDialog: Current log level to be restored:" << m_levelToRestore;

    const QByteArray geometry = appSettings()->value(GeometryKey, true).toByteArray();
    if (!geometry.isEmpty())
        restoreGeometry(geometry);

    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_ui->showLogFileButton->setType(PushButton::ButtonType::Primary);
    m_ui->clearButton->setType(PushButton::ButtonType::Other);
    m_ui->closeButton->setType(PushButton::ButtonType::Other);

    // The buttons keep their width of 120 unless their translated text needs more.
    for (QPushButton *button : {static_cast<QPushButton *>(m_ui->clearButton), static_cast<QPushButton *>(m_ui->closeButton)})
        button->setMinimumWidth(qMax(120, button->fontMetrics().horizontalAdvance(button->text()) + 32));

    auto *closeAction = new QAction(QStringLiteral("Close"), this);
    closeAction->setShortcut(QKeySequence::Close);
    connect(closeAction, &QAction::triggered, this, &QDialog::close);
    addAction(closeAction);

    connect(m_ui->logLevelComboBox, &QComboBox::currentIndexChanged, this,
            &LogDialog::onLogLevelComboBoxCurrentIndexChanged);
    connect(m_ui->showLogFileButton, &QPushButton::clicked, this, &LogDialog::openLogFileLocation);
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_ui->clearButton, &QPushButton::clicked, this, &LogDialog::clearLogWindow);

    // Filling the empty, connected selector makes "Info" current and so sets that level.
    m_ui->logLevelComboBox->addItems({tr("Info"), tr("Detailed"), tr("Errors")});

    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &LogDialog::updateLog);
    m_pollTimer->start(pollIntervalMs);
}

LogDialog::~LogDialog()
{
    m_logFile.close();
    if (m_log)
        m_log->setLogLevel(m_levelToRestore);
    storeGeometry();
}

// Each early return leaves a different state. A file that does not exist leaves the folder empty,
// so its button does nothing. One that cannot be opened still sets the folder, but the stream gets
// no device. An empty file gets a device, so polling picks up its first lines.
void LogDialog::loadLogFile(const QString &path)
{
    m_logFile.setFileName(path);
    if (!m_logFile.exists())
        return;
    m_logFilePath = path;
    m_logFolder = QFileInfo(path).absolutePath();
    if (!m_logFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        MessageBoxDialog::information(parentWidget(), tr("Info"), QString(),
                                      {tr("Failed to read log file:<br /><br />%1").arg(path.toHtmlEscaped())},
                                      IMessageBoxDialog::StandardButton::Ok);
        return;
    }
    m_stream.setDevice(&m_logFile);
    m_stream.seek(0);
    if (m_stream.atEnd())
        return;
    QStringList lines;
    while (!m_stream.atEnd())
        lines.append(m_stream.readLine());
    const int limit = m_ui->logText->maximumBlockCount();
    // A block limit of 0 means no limit in QPlainTextEdit. With a limit of 1000 and 1500 lines,
    // first is 500 and the last 1000 lines are added.
    const qsizetype first = limit != 0 && lines.size() > limit ? lines.size() - limit : 0;
    for (qsizetype i = first; i < lines.size(); ++i)
        m_ui->logText->appendPlainText(lines.at(i));
}

// The file stays open at the end of the last read, so atEnd turns false again once the file has
// grown.
void LogDialog::updateLog()
{
    if (!m_stream.device())
        return;
    while (!m_stream.atEnd())
        m_ui->logText->appendPlainText(m_stream.readLine());
}

// Empties the view only. The stream keeps its position, so lines already read do not come back and
// the next poll goes on with new ones.
void LogDialog::clearLogWindow()
{
    m_pollTimer->stop();
    m_ui->clearButton->setEnabled(false);
    m_ui->logText->clear();
    m_ui->clearButton->setEnabled(true);
    m_pollTimer->start(pollIntervalMs);
}

void LogDialog::onLogLevelComboBoxCurrentIndexChanged(int index)
{
    if (!m_log)
        return;
    switch (index) {
    case 1:
        m_log->setLogLevel(ApplicationLog::DBG);
        break;
    case 2:
        m_log->setLogLevel(ApplicationLog::WARN);
        break;
    // Covers index 0, "Info", and also -1, which a combo box reports when it has no current entry.
    default:
        m_log->setLogLevel(ApplicationLog::INFO);
        break;
    }
}

void LogDialog::openLogFileLocation()
{
    if (m_logFolder.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromUserInput(QDir::toNativeSeparators(m_logFolder)));
}

void LogDialog::storeGeometry()
{
    appSettings()->setValue(GeometryKey, saveGeometry(), true);
}

void LogDialog::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    storeGeometry();
}

void LogDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    storeGeometry();
}

// Can run more than once for one closing; the flag keeps listeners from getting dialogClosed
// twice.
void LogDialog::handleClose()
{
    storeGeometry();
    if (m_closeHandled)
        return;
    m_closeHandled = true;
    emit dialogClosed();
}

void LogDialog::closeEvent(QCloseEvent *event)
{
    handleClose();
    event->accept();
}

void LogDialog::reject()
{
    handleClose();
    QDialog::reject();
    // Deletion waits for the event loop, so the handler that led here can still finish with a
    // living dialog.
    deleteLater();
}
