// What reaches the main window from outside a login: messages of a second instance, share-link requests and
// the consent to usage statistics.
#include "MainWindow.h"

#include "AppConfig.h"
#include "ClientConfig.h"
#include "DeepLinkDialog.h"
#include "DeepLinks.h"
#include "IDeepLinkRI.h"
#include "IDravoApplication.h"
#include "InstanceMessageKeys.h"
#include "JsonUtil.h"
#include "MessageBoxDialog.h"
#include "OptionalCommandLineParametersTO.h"

#include <QDebug>
#include <QFileInfo>

namespace {
// sendStatistics() reads the consent, and both answers of its box write it, under this one key; a
// changed key would leave answers already stored unread.
const QString collectStatisticsKey = QStringLiteral("app/collect_statistics");

// Without an application object the consent is dropped silently; nothing is kept here for a later
// try.
void handStatisticsOn(bool consent)
{
    if (IDravoApplication *application = IDravoApplication::instance())
        application->sendStatistics(consent);
}
} // namespace

// Raises the window, then reads the message as a JSON object whose op decides what happens. A
// wake-up needs nothing more. The path of a deep link becomes the pending path and is requested at
// once only when logged in; otherwise it stays there for doCommandLineTasks(). Other ops are
// ignored.
void MainWindow::onMessageReceived(quint32, QByteArray extMessage)
{
    const QString message = QString::fromUtf8(extMessage);
    // Comes before the message is looked at, so even an empty one brings the window up.
    bringToFront();
    if (message.isEmpty())
        return;
    bool ok = false;
    QString error;
    OptionalCommandLineParametersTO parameters;
    parameters.fromJson(JsonUtil::parseObjectFromString(message, ok, error));
    const QString op = parameters.op();
    const QString path = parameters.fullPathName();
    qDebug() << "MainWindow::onMessageReceived: message received:" << message;
    qInfo() << "MainWindow::onMessageReceived: op:" << op;
    qDebug() << "MainWindow::onMessageReceived: fullPathName:" << path;
    const qint32 state = IDravoApplication::instance() ? IDravoApplication::instance()->getAppState() : 0;

    if (op == InstanceMessageKeys::opWakeUp) {
        qInfo("MainWindow::onMessageReceived: wake-up message received");
        return;
    }
    if (op != InstanceMessageKeys::opDeepLink)
        return;
    // One path at a time can be pending: a second one that arrives before on_postGetDeepLink() has
    // cleared the first is dropped, not queued.
    const QString pending = DeepLinks::pendingDeepLinkPath();
    if (!pending.isEmpty()) {
        qInfo("MainWindow::onMessageReceived: full pathname received is already set for processing for DeepLink "
              "creation");
        qDebug() << "MainWindow::onMessageReceived: " << pending
                 << "is already set for processing for DeepLink creation:" << path << "is discarded";
        return;
    }
    // Stored before the login check, so that a path that comes too early is not lost with the
    // return below.
    DeepLinks::setPendingDeepLinkPath(path);
    if (state != appStateLoggedIn)
        return;
    qInfo("MainWindow::onMessageReceived: There are optional command line parameters to process for DeepLink");
    qDebug() << "MainWindow::onMessageReceived: Command line parameters for DeepLink:" << parameters.toJsonString();
    postDeepLinkRequest(path);
}

// Takes up a path that was stored while no request could be sent. It leaves the path pending,
// because on_postGetDeepLink() still reads it.
void MainWindow::doCommandLineTasks()
{
    const QString pending = DeepLinks::pendingDeepLinkPath();
    if (pending.isEmpty()) {
        qDebug("MainWindow::doCommandLineTasks: No optional command line parameters to process for DeepLink or "
               "Parcelo");
        return;
    }
    qDebug() << "MainWindow::doCommandLineTasks: a DeepLink must be created for:" << pending;
    postDeepLinkRequest(pending);
}

// The path given here must be the pending one, as it is in both callers: on_postGetDeepLink()
// takes it from DeepLinks, not from the answer. While a request waits, its path keeps
// onMessageReceived() from accepting another.
void MainWindow::postDeepLinkRequest(const QString &path)
{
    // Without a share-link client the path waits.
    if (!m_deepLinkRI) {
        qWarning("MainWindow: no share-link client, the request waits");
        return;
    }
    m_deepLinkRI->postDeepLinkRequestForDeepLink(path,
                                                 Callback<DeepLinkResultTO>(this, &MainWindow::on_postGetDeepLink));
}

// Ends a request, successful or not, by clearing the pending path last: the dialog and the error
// message still need it.
void MainWindow::on_postGetDeepLink(const Result<DeepLinkResultTO> &result)
{
    const DeepLinkResultTO payload = result.value();
    const QString path = DeepLinks::pendingDeepLinkPath();
    if (result.isSuccess()) {
        DeepLinkDialog::showDeepLinkDialog(this, m_deepLinkNotice, path, payload);
    } else {
        qDebug() << "MainWindow::on_postGetDeepLink: payload.toJson():" << payload.toJsonDocument().toJson();
        qWarning() << "MainWindow::on_postGetDeepLink:"
                   << "errcode:" << int(result.errorCode()) << "errmsg:" << result.message();
        // isFile() is false for a folder and also for a path that no longer exists, so a file
        // deleted in the meantime is passed on like a folder.
        DeepLinks::showRequestError(result.errorCode(), QFileInfo(path).isFile());
    }
    // The next request is accepted from now on.
    DeepLinks::setPendingDeepLinkPath(QString());
}

void MainWindow::sendStatistics()
{
    IAppConfig *settings = ClientConfig::instance()->appConfig();
    const QVariant stored = settings->value(collectStatisticsKey, true);
    qInfo() << "MainWindow::sendStatistics collectStats:"
            << (stored.isValid() ? (stored.toBool() ? "true" : "false") : "not found");
    if (stored.isValid() || !ClientConfig::instance()->isHalvornBrand()) {
        // An invalid value counts as a refusal.
        handStatisticsOn(stored.isValid() && stored.toBool());
        return;
    }
    auto *box = new MessageBoxDialog(
        IMessageBoxDialog::Type::Warning, QString(), tr("Analytics Consent"),
        {tr("We collect information about how you use our app <br /> (like clicks and page views) to make it better. "
            "<br />"),
         tr("We do not gather any of your personal data.")},
        IMessageBoxDialog::StandardButton::NoButton, this);
    box->setObjectName(QStringLiteral("statisticsConsentBox"));
    // Left only through its two buttons.
    box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    QPointer<PushButton> agree = box->addButton(tr("Agree"), IMessageBoxDialog::AcceptRole);
    agree->setObjectName(QStringLiteral("agreeButton"));
    agree->setType(PushButton::ButtonType::Primary);
    QPointer<PushButton> disagree = box->addButton(tr("Disagree"), IMessageBoxDialog::RejectRole);
    disagree->setObjectName(QStringLiteral("disagreeButton"));
    box->setModal(true);
    box->setDeleteOnClose(true);
    // The answer is stored before it is handed on, so it is kept even when no application object
    // takes it. The settings pointer must still be valid when the user answers, which can be long
    // after this method has returned.
    connect(box, &MessageBoxDialog::accepted, this, [settings]() {
        settings->setValue(collectStatisticsKey, true, true);
        handStatisticsOn(true);
    });
    connect(box, &MessageBoxDialog::rejected, this, [settings]() {
        settings->setValue(collectStatisticsKey, false, true);
        handStatisticsOn(false);
    });
    // show() returns at once; the answer arrives later through the two connections above.
    box->show();
}
