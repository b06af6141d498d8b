#include "LocalFolderView.h"

#include "AdvancedStorageLocationView.h"
#include "ClickableLabel.h"
#include "DialogHelper.h"
#include "MessageBoxDialog.h"
#include "StringUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>

namespace {
// Proposed folders are always shortened to this many characters.
constexpr int proposedFolderWidth = 74;
} // namespace

LocalFolderView::LocalFolderView(int elideWidth, SyncSettingsDao *syncSettingsDao, QWidget *parent)
    : QFrame(parent), m_folderLine(new QLineEdit(this)), m_changeFolder(new ClickableLabel(this)),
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
    m_changeFolder->setObjectName(QStringLiteral("changeFolder"));
    m_changeFolder->setText(QStringLiteral("..."));
    m_changeFolder->setFixedSize(25, 25);
    QFont font = m_changeFolder->font();
    font.setBold(true);
    m_changeFolder->setFont(font);
    m_changeFolder->setLineWidth(0);
    m_changeFolder->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_changeFolder->setIndent(0);
    m_changeFolder->setToolTip(tr("Change local folder..."));
    layout->addWidget(m_folderLine, 0, 0);
    layout->addWidget(m_changeFolder, 0, 1);
    QMetaObject::connectSlotsByName(this);
}

void LocalFolderView::showPath(int width)
{
    m_folderLine->setText(QDir::toNativeSeparators(StringUtil::elideMiddle(m_folderPath, width)));
    m_folderLine->setToolTip(Qt::convertFromPlainText(QDir::toNativeSeparators(m_folderPath)));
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
    m_folderPath = chosen;
    showPath(m_elideWidth);
    if (m_storageTable) {
        m_storageTable->checkRowsWithPath(chosen);
        m_storageTable->folderChosen(this);
    }
}
