/*
 * Lets the user set the log level, the logging of network traffic and the server to talk to.
 * setupUi connects the on_... handlers by widget name, so filling the widgets in the constructor
 * already fires them; m_initialized holds back the log level and server handlers until the current
 * state is shown. A server choice goes straight to the server list, and a custom address passes
 * isUsableServerUrl first, while its raw text is kept in the settings.
 */
#include "DebugDialog.h"
#include "ui_DebugDialog.h"

#include "ApplicationLog.h"
#include "ClientConfig.h"
#include "GlobalActions.h"
#include "LoginController.h"
#include "ServerList.h"
#include "StorageUtil.h"
#include "StringUtil.h"

#include <QCloseEvent>
#include <QDebug>
#include <QMetaEnum>
#include <QSignalBlocker>
#include <QStringListModel>
#include <QUrl>

namespace {
const QString CustomServerName = QStringLiteral("Custom");
const QString CustomUrlKey = QStringLiteral("ui/dbg_dialog_server_url");
} // namespace

DebugDialog::DebugDialog(ApplicationLog *log, GlobalActions *globalActions, ServerList *serverList,
                         LoginController *loginController, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::DebugDialog>()), m_log(log), m_serverList(serverList),
      m_globalActions(globalActions), m_loginController(loginController)
{
    m_ui->setupUi(this);
    fillLogLevels();
    fillServers();
    // The toggled handler is not held back and may write the same value back to the log.
    if (m_log)
        m_ui->logNetCheckBox->setChecked(m_log->isLogNetTraffic());

    setFocusPolicy(Qt::StrongFocus);
    setFocus();
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_ui->closeButton->setDefault(true);

    // Connected before showLog, and slots run in the order of connection, so the dialog closes
    // before the log opens.
    connect(m_ui->showLogDialogButton, &QPushButton::clicked, this, &QDialog::close);
    if (m_globalActions)
        connect(m_ui->showLogDialogButton, &QPushButton::clicked, m_globalActions, &GlobalActions::showLog);
    m_initialized = true;
}

DebugDialog::~DebugDialog() = default;

void DebugDialog::fillLogLevels()
{
    const QMetaEnum levels = QMetaEnum::fromType<ApplicationLog::LogLevel>();
    for (int i = 0; i < levels.keyCount(); ++i)
        m_ui->logLevelComboBox->addItem(QString::fromLatin1(levels.key(i)).toUpper(), levels.value(i));
    // The level is used as the row here, and the row as the level in the change handler, so the
    // enum must count up from 0 without gaps.
    if (m_log)
        m_ui->logLevelComboBox->setCurrentIndex(int(m_log->logLevel()));
}

void DebugDialog::fillServers()
{
    if (!m_serverList)
        return;
    QStringListModel *names = m_serverList->namesModel();
    // The combo box becomes the model's owner and deletes it with itself.
    names->setParent(m_ui->selectServerComboBox);
    m_ui->selectServerComboBox->setModel(names);
    m_ui->selectServerComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    const ServerEntry *selected = m_serverList->selectedServer();
    if (!selected)
        return;
    int index = m_ui->selectServerComboBox->findText(selected->name(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (selected->name() == CustomServerName) {
        m_ui->serverUrl->setReadOnly(false);
        const QString stored = ClientConfig::instance()->appConfig()->value(CustomUrlKey, true).toString();
        if (stored.isEmpty()) {
            // Nothing typed here yet: the field shows the address the entry has (the built-in one, or what
            // the settings gave it), which building the dialog does not store.
            const QSignalBlocker quiet(m_ui->serverUrl);
            m_ui->serverUrl->setText(selected->url());
        } else {
            // Not blocked, unlike above: the change handler runs and applies the stored text
            // again. That text may be an unusable address, since an edit is stored before it is
            // checked.
            m_ui->serverUrl->setText(stored);
        }
    } else {
        m_ui->serverUrl->setReadOnly(true);
        m_ui->serverUrl->setText(selected->url());
    }
    if (index < 0) {
        qWarning("DebugDialog: saved server not recognized, set selector to 0 (saved server prefix: '%s' name: '%s')",
                 qUtf8Printable(StringUtil::escapeNonPrintable(selected->prefix())),
                 qUtf8Printable(StringUtil::escapeNonPrintable(selected->name())));
        // Only the display falls back to the first row; the change handler is still held back, so
        // the server list keeps its selection.
        index = 0;
    }
    m_ui->selectServerComboBox->setCurrentIndex(index);
}

bool DebugDialog::isUsableServerUrl(const QString &url)
{
    // Over plain http the session's cookies and its XSRF token would travel in clear.
    const QUrl parsed(url, QUrl::StrictMode);
    // Strict parsing rejects malformed text that QUrl would otherwise repair. A scheme with no
    // host fails, while an upper-case scheme passes because QUrl lowers it.
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty();
}

// Both callers have checked m_serverList. While an address is being typed, forms that have no host
// yet land in the warning branch, and the last usable URL stays in force.
void DebugDialog::applyCustomUrl(const QString &url)
{
    if (isUsableServerUrl(url)) {
        m_serverList->setCustomUrl(url);
        return;
    }
    qWarning("DebugDialog: custom server URL '%s' is not an https address with a host; the custom entry keeps its "
             "URL",
             qUtf8Printable(StringUtil::escapeNonPrintable(url)));
    if (ServerEntry *custom = m_serverList->findEntry(CustomServerName))
        m_serverList->selectServer(custom, false);
}

void DebugDialog::makeVisible()
{
    if (!m_loginController || !m_loginController->debugDialogAllowed())
        return;
    if (isHidden())
        show();
    if (!isActiveWindow()) {
        raise();
        activateWindow();
    }
}

void DebugDialog::on_closeButton_clicked()
{
    close();
}

void DebugDialog::closeEvent(QCloseEvent *event)
{
    emit dialogClosed();
    QDialog::closeEvent(event);
    // Comes last so that the dialog closes whatever the base class decided.
    event->accept();
}

void DebugDialog::on_logLevelComboBox_currentIndexChanged(int index)
{
    if (!m_initialized || !m_log)
        return;
    m_log->setLogLevel(static_cast<ApplicationLog::LogLevel>(index));
}

void DebugDialog::on_showLogLocationButton_clicked()
{
    StorageUtil::showInGraphicalShell(ClientConfig::instance()->logFilePath());
}

void DebugDialog::on_logNetCheckBox_toggled(bool on)
{
    qInfo("DebugDialog::on_logNetCheckBox_toggled: log net traffic: %s", on ? "yes" : "no");
    if (m_log)
        m_log->setLogNetTraffic(on);
}

void DebugDialog::on_selectServerComboBox_currentIndexChanged(int)
{
    if (!m_initialized || !m_serverList)
        return;
    const QString serverName = m_ui->selectServerComboBox->currentText();
    qInfo("DebugDialog::on_selectServerComboBox_currentIndexChanged: serverName: '%s'", qUtf8Printable(serverName));
    qInfo("DebugDialog::saveSelectedServerName: '%s'", qUtf8Printable(serverName));
    if (serverName == CustomServerName) {
        m_ui->serverUrl->setReadOnly(false);
        applyCustomUrl(m_ui->serverUrl->text());
        return;
    }
    m_ui->serverUrl->setReadOnly(true);
    ServerEntry *entry = m_serverList->findEntry(serverName);
    if (!entry) {
        qWarning("DebugDialog::on_selectServerComboBox_currentIndexChanged: unknown server name: '%s'",
                 qUtf8Printable(StringUtil::escapeNonPrintable(serverName)));
        return;
    }
    // Announced: the main window has the login controller log a logged-in user out at once.
    m_serverList->selectServer(entry, true);
    // Must follow selectServer: setText fires the text handler, which ignores the change only once
    // the custom entry is no longer selected. Earlier, this server's address would overwrite the
    // stored custom one.
    m_ui->serverUrl->setText(entry->url());
}

void DebugDialog::on_serverUrl_textChanged(const QString &text)
{
    if (!m_serverList || !m_serverList->isCustomSelected())
        return;
    ClientConfig::instance()->appConfig()->setValue(CustomUrlKey, text, true);
    applyCustomUrl(text);
}
