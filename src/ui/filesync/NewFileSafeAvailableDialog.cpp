/*
 * Offers the storage location table for newly available safes and saves what was set up in it. The
 * constructor builds the window and the table with its default folder; showForSafes then fills the
 * table and returns without waiting for an answer; the save button has the table create the sync
 * settings and closes the dialog. The close button just closes it, without asking the table to
 * create anything.
 */
#include "NewFileSafeAvailableDialog.h"

#include "AdvancedStorageLocationView.h"
#include "ClientConfig.h"
#include "PushButton.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

NewFileSafeAvailableDialog::NewFileSafeAvailableDialog(DirUtil *dirUtil, SyncSettingsDao *syncSettingsDao,
                                                       QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), m_syncSettingsDao(syncSettingsDao)
{
    // Lets queued connections and calls by name carry the list of safes as an argument.
    qRegisterMetaType<QList<FilesafeTO>>("QList<FilesafeTO>");
    setObjectName(QStringLiteral("NewFileSafeAvailableDialog"));
    resize(624, 340);
    setMinimumHeight(340);
    setMaximumHeight(420);
    // Changing a window flag hides a window that is already visible, so it is done here before the
    // first show.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(tr("New file safe"));
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(6);
    grid->setContentsMargins(12, 12, 12, 5);

    auto *titleLabel = new QLabel(tr("New team safe available"), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont(QStringLiteral("Lucida Grande"), 20);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    titleLabel->setMaximumHeight(300);
    auto *textLabel = new QLabel(tr("Choose where you would like to store your ${SERVICE_NAME} data. If the folder "
                                    "does not yet exist,\n${APP_NAME} will create it for you. You can change these "
                                    "settings later. "),
                                 this);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    auto *contentFrame = new QFrame(this);
    contentFrame->setObjectName(QStringLiteral("contentFrame"));
    contentFrame->setFrameShape(QFrame::NoFrame);
    contentFrame->setFrameShadow(QFrame::Plain);
    // The 600 pixels plus the grid's margins of 12 on either side make up the 624 of the starting
    // width.
    contentFrame->setMinimumSize(600, 150);
    auto *buttonFrame = new QFrame(this);
    buttonFrame->setObjectName(QStringLiteral("frame"));
    auto *buttons = new QHBoxLayout(buttonFrame);
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setContentsMargins(0, 0, 0, 0);
    auto *closeButton = new PushButton(tr("Close"), buttonFrame);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setProperty("cancelButton", true);
    closeButton->setFocusPolicy(Qt::NoFocus);
    auto *saveButton = new PushButton(tr("Save"), buttonFrame);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setFocusPolicy(Qt::NoFocus);
    saveButton->setMinimumHeight(30);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    buttons->addWidget(saveButton);
    auto *bottomFrame = new QFrame(this);
    bottomFrame->setObjectName(QStringLiteral("frame_2"));
    auto *bottom = new QGridLayout(bottomFrame);
    bottom->setObjectName(QStringLiteral("gridLayout_2"));
    bottom->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(titleLabel, 0, 0);
    grid->addWidget(textLabel, 1, 0);
    grid->addWidget(contentFrame, 2, 0);
    // Takes up spare height, which keeps the buttons towards the bottom edge.
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 0);
    grid->addWidget(buttonFrame, 4, 0);
    grid->addWidget(bottomFrame, 5, 0);
    // Binds saveButton to on_saveButton_clicked by object name; the call finds existing children
    // only, so it must follow their creation and naming. The close button is connected by hand
    // below.
    QMetaObject::connectSlotsByName(this);

    // Comes after the general titles are set, because it writes over both.
    if (ClientConfig::instance()->isBriselBrand()) {
        setWindowTitle(QStringLiteral("Lyrex"));
        titleLabel->setText(tr("My Lyrex"));
    }
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    // A bare folder name: below the working folder, which the application sets to the home folder.
    m_defaultFolder = ClientConfig::instance()->localSyncDirName;
    m_storageTable = new AdvancedStorageLocationView(dirUtil, 50, syncSettingsDao, this);
    m_storageTable->setDefaultFolder(m_defaultFolder);
    m_storageTable->hideDefaultFolderSelector();
    // A layout built on a widget installs itself there, so layout() below is not null.
    if (!contentFrame->layout())
        new QGridLayout(contentFrame);
    contentFrame->layout()->setContentsMargins(0, 0, 0, 0);
    contentFrame->layout()->addWidget(m_storageTable);
}

void NewFileSafeAvailableDialog::showForSafes(QList<FilesafeTO> safes)
{
    m_storageTable->setFileSafes(std::move(safes));
    // The fitted height stays within the 340 to 420 set in the constructor: content that asks for
    // 500 gets 420.
    adjustSize();
    show();
}

void NewFileSafeAvailableDialog::on_saveButton_clicked()
{
    m_storageTable->createSyncSettings(true);
    close();
}
