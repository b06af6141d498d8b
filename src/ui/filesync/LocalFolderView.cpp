/*
 * Shows one folder path and lets the user replace it. The whole path stays in m_folderPath; the
 * line shows a copy shortened twice, first to a number of characters and then to the pixels the
 * cell has, and the second step runs again on each resize. A path set through setPath is taken
 * without checks, whereas one picked by the user must pass those of the storage table, if there is
 * one, before it is stored and the table is told.
 */
#include "LocalFolderView.h"

#include "AdvancedStorageLocationView.h"
#include "ClickableLabel.h"
#include "DialogHelper.h"
#include "FolderButton.h"
#include "MessageBoxDialog.h"
#include "StringUtil.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>

namespace {
// Proposed folders are always shortened to this many characters.
constexpr int proposedFolderWidth = 74;
} // namespace

// The parent doubles as the storage table: with a parent of another type the cast gives null, and
// a chosen folder is stored without the table's checks.
LocalFolderView::LocalFolderView(int elideWidth, SyncSettingsDao *syncSettingsDao, QWidget *parent)
    : QFrame(parent), m_folderLine(new QLineEdit(this)), m_changeFolder(makeFolderButton("changeFolder", this)),
      m_elideWidth(elideWidth), m_storageTable(qobject_cast<AdvancedStorageLocationView *>(parent)),
      m_syncSettingsDao(syncSettingsDao)
{
    setObjectName(QStringLiteral("LocalFolderView"));
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    resize(400, 37);
    auto *layout = new QGridLayout(this);
    layout->setObjectName(QStringLiteral("gridLayout"));
    layout->setContentsMargins(6, 0, 0, 0);
    m_folderLine->setObjectName(QStringLiteral("folderPath"));
    m_folderLine->setReadOnly(true);
    m_folderLine->setFocusPolicy(Qt::NoFocus);
    m_folderLine->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_changeFolder->setToolTip(tr("Change local folder..."));
    m_folderLine->installEventFilter(this);
    layout->addWidget(m_folderLine, 0, 0);
    layout->addWidget(m_changeFolder, 0, 1);
    // Connects on_changeFolder_clicked by the button's object name, so the name given to
    // makeFolderButton and the slot's name must change together.
    QMetaObject::connectSlotsByName(this);
}

void LocalFolderView::showPath(int width)
{
    m_shownPath = QDir::toNativeSeparators(StringUtil::elideMiddle(m_folderPath, width));
    fitShownPath();
    // The tool tip carries the unshortened path, converted so that an ampersand or angle bracket
    // in a folder name is not read as markup.
    m_folderLine->setToolTip(Qt::convertFromPlainText(QDir::toNativeSeparators(m_folderPath)));
}

void LocalFolderView::fitShownPath()
{
    // Until the line is laid out its width says nothing; a cut would follow a width it never has.
    const int room = m_folderLine->contentsRect().width() - m_folderLine->textMargins().left() -
                     m_folderLine->textMargins().right() - 4;
    // A contents width of 200 without text margins leaves 196 for the text. A line still hidden
    // gets the text uncut, and its Show event brings it back here.
    if (!m_folderLine->isVisible() || room <= 0)
        m_folderLine->setText(m_shownPath);
    else
        m_folderLine->setText(m_folderLine->fontMetrics().elidedText(m_shownPath, Qt::ElideMiddle, room));
    // Setting the text leaves the cursor at the end, which would scroll a long path to its tail.
    m_folderLine->setCursorPosition(0);
}

bool LocalFolderView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_folderLine && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        fitShownPath();
    return QFrame::eventFilter(watched, event);
}

void LocalFolderView::setPath(const QString &path)
{
    // An empty path stays empty: cleanPath would make it ".", a folder of its own.
    m_folderPath = path.isEmpty() ? QString() : QDir::cleanPath(path);
    showPath(proposedFolderWidth);
}

void LocalFolderView::on_changeFolder_clicked()
{
    const QString chosen =
        DialogHelper(m_syncSettingsDao).pickValidFolder(this, tr("Select your local ${APP_NAME} folder"));
    if (chosen.isEmpty())
        return;
    if (m_storageTable && chosen != m_folderPath) {
        const bool hidden = QFileInfo(chosen).isHidden();
        const bool duplicate = m_storageTable->doesSettingWithPathExist(chosen);
        const bool overlap = m_storageTable->checkForSharedParentFolder(chosen, m_folderPath);
        QString title;
        QString line;
        // The first match gives the message, so a hidden folder that is also a duplicate is
        // reported as hidden. A refusal returns with the old folder still in place.
        if (hidden) {
            title = tr("Warning");
            line = tr("The selected folder cannot be used as a safe folder.  \nPlease choose a different folder.");
        } else if (duplicate) {
            title = tr("Duplicate local folder");
            line = tr("You cannot use the same local folder for multiple filesafes. <br />Please choose a different "
                      "folder.");
        } else if (overlap) {
            title = tr("Already synchronized folder");
            line = tr("The selected folder '%1' is already<br />synchronized by another filesafe.<br />Please choose a "
                      "different folder.")
                       .arg(StringUtil::escapeMarkdown(QDir::toNativeSeparators(chosen)));
        }
        if (!title.isEmpty()) {
            MessageBoxDialog::critical(m_storageTable, title, QString(), {line}, MessageBoxDialog::StandardButton::Ok);
            return;
        }
    }
    // Stored before the table is told, so that path() already returns the new folder during both
    // calls.
    m_folderPath = chosen;
    showPath(m_elideWidth);
    if (m_storageTable) {
        m_storageTable->checkRowsWithPath(chosen);
        m_storageTable->folderChosen(this);
    }
}
