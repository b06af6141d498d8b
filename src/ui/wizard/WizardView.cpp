#include "WizardView.h"

#include "AdvancedStorageLocationView.h"
#include "AspectRatioPixmapLabel.h"
#include "ClientConfig.h"
#include "DarkModeHandler.h"
#include "DirUtil.h"
#include "FileSafeDao.h"
#include "IDravoApplication.h"
#include "StartOnStartup.h"
#include "ui_WizardView.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>

namespace {
// The wizard's folder page and its last page: the two whose check boxes Finish reads.
constexpr int foldersPage = 4;
constexpr int lastPage = 7;
// Rows of the storage-location view shorten local folder paths in the middle to this many characters.
constexpr int storagePathLength = 74;
// The last page's drawing, which the form sets.
constexpr const char *clientAppsDrawing = ":/res/wizard/da8005.wiz_page7_client_apps.svg";

// Empty: a picture that did not load, or a text label with nothing or a single blank in it.
bool isEmptyWidget(QWidget *widget)
{
    if (auto *picture = qobject_cast<AspectRatioPixmapLabel *>(widget))
        return picture->originalPixmap().size() == QSize(0, 0);
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text().isEmpty() || label->text() == QLatin1String(" ");
    return false;
}
} // namespace

WizardView::WizardView(DirUtil *dirUtil, FileSafeDao *fileSafeDao, SyncSettingsDao *syncSettingsDao, QWidget *parent)
    : QFrame(parent), m_ui(new Ui::WizardView), m_fileSafeDao(fileSafeDao), m_syncSettingsDao(syncSettingsDao)
{
    m_ui->setupUi(this);
    setFocusPolicy(Qt::StrongFocus);
    loadPictures();
    // Judged by the form's texts: the placeholders of pages 3 and 6 are not blank, their real texts come later.
    for (int index = 0; index < m_ui->wizViewStack->count(); ++index)
        removeEmptyWidgets(m_ui->wizViewStack->widget(index));

    m_storageLocation = new AdvancedStorageLocationView(dirUtil, storagePathLength, m_syncSettingsDao, this);
    m_storageLocation->setObjectName(QStringLiteral("storageLocationView"));
    m_storageLocation->setDefaultFolder(dirUtil ? dirUtil->getSyncRootPath() : QString());
    m_storageLocation->setFileSafes(m_fileSafeDao ? m_fileSafeDao->getFileSafes() : QList<FilesafeTO>());
    m_storageLocation->selectAll();
    if (!m_ui->pathEditFrame->layout())
        new QGridLayout(m_ui->pathEditFrame);
    m_ui->pathEditFrame->layout()->addWidget(m_storageLocation);

    connect(m_ui->backButton, &QPushButton::clicked, this, &WizardView::back);
    connect(m_ui->nextButton, &QPushButton::clicked, this, &WizardView::next);
    connect(m_ui->finishButton, &QPushButton::clicked, this, &WizardView::finish);
    // The button for going on takes the focus on each page, so the wizard's keys pass it on their way.
    for (QWidget *button : {static_cast<QWidget *>(m_ui->backButton), static_cast<QWidget *>(m_ui->nextButton),
                            static_cast<QWidget *>(m_ui->finishButton)})
        button->installEventFilter(this);
    m_ui->page7ContentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                                     Qt::LinksAccessibleByKeyboard);

    on_styleUpdate();
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

WizardView::~WizardView() = default;

QList<int> WizardView::defaultSequence()
{
    return {1, 2, 3, 4, 5, 6, 7};
}

void WizardView::loadPictures()
{
    // German users see the German screenshots: the catalogue turns the ending into "_de.png".
    const QString ending = tr(".png");
    const struct
    {
        const char *label;
        const char *stem;
    } pictures[] = {{"imgLabel1", ":/res/wizard/wiz_page1_1"}, {"imgLabel3", ":/res/wizard/wiz_page2_1"},
                    {"imgLabel4", ":/res/wizard/wiz_page2_2"}, {"imgLabel5", ":/res/wizard/wiz_page3_1"},
                    {"imgLabel6", ":/res/wizard/wiz_page6_1"}, {"imgLabel7", ":/res/wizard/wiz_page6_2"},
                    {"imgLabel8", ":/res/wizard/wiz_page5_1"}};
    // Looked up by name: the clean-up of the pages may have removed some of them.
    for (const auto &picture : pictures) {
        if (auto *label = findChild<AspectRatioPixmapLabel *>(QString::fromLatin1(picture.label)))
            label->setPixmap(QPixmap(QString::fromLatin1(picture.stem) + ending));
    }
    m_picturesMode = DarkModeHandler::color(QStringLiteral("MAIN_BG"));
}

void WizardView::removeEmptyWidgets(QWidget *stackPage)
{
    auto *scrollArea = qobject_cast<QScrollArea *>(stackPage);
    QWidget *content = scrollArea ? scrollArea->widget() : nullptr;
    QLayout *layout = content ? content->layout() : nullptr;
    if (!layout)
        return;
    bool cutOff = false;
    for (int index = 0; index < layout->count();) {
        QWidget *widget = layout->itemAt(index)->widget();
        if (!widget) {
            ++index;
            continue;
        }
        cutOff = cutOff || isEmptyWidget(widget);
        if (!cutOff) {
            ++index;
            continue;
        }
        // The next item moves into the freed place: the index stays.
        delete layout->takeAt(index);
        delete widget;
    }
}

void WizardView::setSequence(QList<int> sequence)
{
    const QList<int> disabled = ClientConfig::instance()->disabledWizardPages();
    sequence.removeIf([&disabled](int page) { return disabled.contains(page); });
    qInfo() << "WizardView::setSequence after disabled pages removal:" << sequence;
    m_sequence = sequence;
    if (m_sequence.isEmpty()) {
        // Nothing to show and nothing chosen: the start at login stays as it is and no sync setting is made.
        // The caller connects to wizardFinished after construction, so the end is told from the event loop.
        qWarning("WizardView::setSequence: every page is disabled, the wizard finishes at once");
        QTimer::singleShot(0, this, &WizardView::wizardFinished);
        return;
    }
    setPageId(0);
}

void WizardView::setPageId(int position)
{
    qDebug() << "WizardView::setPageId:" << position;
    if (position < 0 || position >= m_sequence.size())
        return;
    m_position = position;
    m_ui->wizViewStack->setCurrentIndex(m_sequence.at(position) - 1);

    const bool first = isFirstPage();
    const bool last = isLastPage();
    m_ui->autoStartCheckBox->setVisible(last);
    m_ui->backButton->setVisible(!first);
    m_ui->nextButton->setVisible(!last);
    m_ui->finishButton->setVisible(last);
    PushButton *goOn = last ? m_ui->finishButton : m_ui->nextButton;
    m_ui->nextButton->setDefault(!last);
    m_ui->finishButton->setDefault(last);
    goOn->setFocus();
    m_ui->pageNumLabel->setText(tr("%1 of %2").arg(position + 1).arg(m_sequence.size()));
}

void WizardView::setPageNumberVisible(bool visible)
{
    m_pageNumberVisible = visible;
    m_ui->pageNumLabel->setVisible(visible);
    if (!m_sequence.isEmpty())
        m_ui->pageNumLabel->setText(tr("%1 of %2").arg(m_position + 1).arg(m_sequence.size()));
}

bool WizardView::isFirstPage() const
{
    return m_position == 0;
}

bool WizardView::isLastPage() const
{
    return m_position == m_sequence.size() - 1;
}

bool WizardView::hasPage(int page) const
{
    return m_sequence.contains(page);
}

void WizardView::next()
{
    if (!m_sequence.isEmpty() && !isLastPage())
        setPageId(m_position + 1);
}

void WizardView::back()
{
    if (!m_sequence.isEmpty() && !isFirstPage())
        setPageId(m_position - 1);
}

void WizardView::keyPressEvent(QKeyEvent *event)
{
    navigateByKey(event);
}

bool WizardView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && navigateByKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QFrame::eventFilter(watched, event);
}

bool WizardView::navigateByKey(const QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left) {
        back();
        return true;
    }
    if (event->key() == Qt::Key_Right) {
        next();
        return true;
    }
    return false;
}

void WizardView::finish()
{
    qDebug("WizardView::finish");
    if (hasPage(foldersPage)) {
        // Held while the settings are made, also while a message box of that call is open.
        const QList<QWidget *> held{m_ui->autoStartCheckBox, m_ui->finishButton, m_ui->backButton};
        for (QWidget *control : held)
            control->setEnabled(false);
        m_storageLocation->createSyncSettings(m_ui->autoSyncCheckBox->isChecked());
        for (QWidget *control : held)
            control->setEnabled(true);
    }
    if (hasPage(lastPage)) {
        if (m_ui->autoStartCheckBox->isChecked())
            StartOnStartup::enable();
        else
            StartOnStartup::disable();
    }
    emit wizardFinished();
}

void WizardView::on_styleUpdate()
{
    // Each colour mode has its own picture bundle: after a change of mode the pictures come from the new one.
    if (m_picturesMode != DarkModeHandler::color(QStringLiteral("MAIN_BG"))) {
        loadPictures();
        if (auto *drawing = findChild<AspectRatioPixmapLabel *>(QStringLiteral("imgLabel9")))
            drawing->setPixmap(QPixmap(QString::fromLatin1(clientAppsDrawing)));
    }
    const QString linkColour = DarkModeHandler::color(QStringLiteral("HYPERLINK"));
    m_ui->page3ContentLabel->setText(
        tr("<p><b>Local encryption</b></p><p>Local encryption protects the data on your computer from unauthorised "
           "access in the event of loss or theft.&nbsp;This means that the data remains encrypted even if the hard "
           "disk is removed and connected to another device.</p><p>If you wish to activate local "
           "encryption,&nbsp;more information and detailed instructions are available on our website.</p><p><a "
           "href=\"${URL_HELP}\"><span style=\" text-decoration: underline; color:%1;\">View FAQ</span></a></p><br>")
            .arg(linkColour));
    m_ui->page6ContentLabel->setText(
        tr("<p><b>Login with %1</b></p><p>As a %2 user,&nbsp;you can log in with your %3.</p><p>To activate "
           "%1,&nbsp;go to \"Settings > Login\" in the left menu bar.&nbsp;Then tick the checkbox \"Use "
           "%1\".</p><p><a href=\"${URL_HELP}\"><span style=\" text-decoration: underline; color:%4;\">See "
           "FAQ</span></a></p><br>")
            .arg(QCoreApplication::translate("QObject", "BIOMETRIC_LOGIN_NAME"),
                 QCoreApplication::translate("QObject", "OS_NAME"),
                 QCoreApplication::translate("QObject", "BIOMETRIC_LOGIN_NAME_LONG"), linkColour));
}
