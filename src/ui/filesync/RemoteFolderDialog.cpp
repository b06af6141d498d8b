/*
 * Shows the folders of one safe, reports the picked one through folderSelected and lets the user
 * create new ones on the server. Both the path and the folder id are taken from the tree's current
 * item, so that item must be right before either is read. Creating a folder is a chain: the name
 * prompt, createDir, a fresh listing and the rebuilt tree. waitForServer disables the dialog for
 * the length of that chain, and the callback in which the chain ends enables it again.
 */
#include "RemoteFolderDialog.h"

#include "CounterDialog.h"
#include "FilesafeRI.h"
#include "FolderPrompts.h"
#include "IDravoApplication.h"
#include "MessageBoxDialog.h"
#include "PushButton.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QTreeView>

namespace {
// Must be the role under which toItemModel stores the folder id; choosing a folder and creating
// one both read it.
constexpr int remoteFolderIdRole = Qt::UserRole + 1;
constexpr int folderCounterFinishDelayMs = 1000;
} // namespace

RemoteFolderDialog::RemoteFolderDialog(FilesafeRI *filesafeRI, FilesafeTO safe, QWidget *parent)
    : QDialog(parent), m_treeView(new QTreeView(this)), m_createButton(new PushButton(tr("Create Folder"), this)),
      m_cancelButton(new PushButton(tr("Cancel"), this)), m_selectButton(new PushButton(tr("Select"), this)),
      m_safe(std::move(safe)), m_filesafeRI(filesafeRI)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("RemoteFolderDialog"));
    setWindowTitle(tr("Select Remote Folder"));
    resize(400, 282);
    auto *layout = new QGridLayout(this);
    layout->setObjectName(QStringLiteral("gridLayout"));
    m_treeView->setObjectName(QStringLiteral("treeView"));
    m_treeView->setAlternatingRowColors(false);
    m_treeView->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_treeView->setRootIsDecorated(true);
    m_treeView->setHeaderHidden(true);
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_createButton->setObjectName(QStringLiteral("pushButton"));
    m_createButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_createButton->setMinimumWidth(140);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    m_cancelButton->setProperty("cancelButton", true);
    m_selectButton->setObjectName(QStringLiteral("selectButton"));
    m_selectButton->setFocusPolicy(Qt::NoFocus);
    m_selectButton->setDefault(true);
    layout->addWidget(m_treeView, 0, 0, 1, 6);
    layout->addWidget(m_createButton, 1, 0, 1, 1);
    layout->addWidget(m_cancelButton, 1, 4, 1, 1);
    layout->addWidget(m_selectButton, 1, 5, 1, 1);
    // Connects the buttons by object name, for example "pushButton" to on_pushButton_clicked. The
    // names must therefore be set before this call and be changed together with the slots.
    QMetaObject::connectSlotsByName(this);

    m_treeView->setModel(&m_folderModel);
    connect(m_treeView, &QTreeView::doubleClicked, this, &RemoteFolderDialog::treeItemDoubleClicked);
    m_treeView->setAttribute(Qt::WA_MacShowFocusRect, false);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
}

// The model is a member, so it is destroyed before the base class deletes the child view; the view
// has to let go of it first.
RemoteFolderDialog::~RemoteFolderDialog()
{
    // The view is gone before its model.
    m_treeView->setModel(nullptr);
}

void RemoteFolderDialog::setRemoteFolders(const FilesafeObjectsTO &folders)
{
    folders.toItemModel(&m_folderModel, QStringLiteral("d"));
    m_folderModel.setHeaderData(0, Qt::Horizontal, tr("Name"), Qt::EditRole);
    const QModelIndex top = m_folderModel.index(0, 0);
    // selectedPath and the id lookup read the current index, so a rebuilt tree needs a new one at
    // once.
    m_treeView->selectionModel()->setCurrentIndex(top, QItemSelectionModel::Select);
    m_treeView->expand(top);
}

// Climbs from the current item to the top and puts each name in front, leaving out the parentless
// top item. For B inside A the path grows from "B" to "A/B" and ends as "/A/B". With the top item
// or no item current the loop does not run and the result is "/".
QString RemoteFolderDialog::selectedPath() const
{
    QModelIndex index = m_treeView->currentIndex();
    const QString name = index.data().toString();
    int level = 1;
    QString path;
    while (index.isValid() && index.parent().isValid()) {
        const QString text = index.data().toString();
        path = path.isEmpty() ? text : text + QLatin1Char('/') + path;
        index = index.parent();
        ++level;
    }
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    qInfo("RemoteFolderDialog::on_selectButton_clicked");
    qDebug("RemoteFolderDialog::on_selectButton_clicked: level=%d name='%s' path='%s'", level, qUtf8Printable(name),
           qUtf8Printable(path));
    return path;
}

// Closes without emitting folderSelected, so a listener hears nothing of a cancelled choice.
void RemoteFolderDialog::on_cancelButton_clicked()
{
    close();
}

void RemoteFolderDialog::on_selectButton_clicked()
{
    const QString folderId = m_treeView->currentIndex().data(remoteFolderIdRole).toString();
    const QString fullPath = selectedPath();
    emit folderSelected(true, fullPath, folderId);
    close();
}

// The press that begins a double click has already made the item current, so the index itself is
// not needed.
void RemoteFolderDialog::treeItemDoubleClicked(QModelIndex)
{
    on_selectButton_clicked();
}

void RemoteFolderDialog::waitForServer()
{
    // Blocks the tree and the buttons, so that no second creation or selection can start while a
    // request is running.
    setEnabled(false);
    m_busy = true;
    CounterDialog::showCounter(QCoreApplication::translate("AddSettingView", "Files are being loaded…"),
                               QCoreApplication::translate("AddSettingView", "Loading"), false, false);
}

void RemoteFolderDialog::on_pushButton_clicked()
{
    const std::optional<QString> name =
        FolderPrompts::enterText(this, tr("Create Folder"), tr("Folder name"), tr("New folder"));
    // A cancelled prompt and an empty name both end here, before anything is sent.
    if (!name || name->isEmpty())
        return;
    // The path is "/" for the top item and also when nothing is current; in both cases the new
    // folder goes into the safe's root folder.
    QString parentId = m_safe.rootFolderId;
    const QString path = selectedPath();
    if (!path.isEmpty() && path != QLatin1String("/"))
        parentId = m_treeView->currentIndex().data(remoteFolderIdRole).toString();
    m_filesafeRI->createDir(parentId, *name,
                            Callback<FilesafeObjectsTO>(this, &RemoteFolderDialog::on_remoteCreateDirFinished));
    waitForServer();
}

void RemoteFolderDialog::on_remoteCreateDirFinished(const Result<FilesafeObjectsTO> &result)
{
    if (result.isSuccess()) {
        // The dialog stays busy: the tree is rebuilt from a complete listing, not patched with the
        // new folder.
        m_filesafeRI->getObjects(m_safe.safeId, QStringLiteral("/"), 0, QStringLiteral("d"),
                                 Callback<FilesafeObjectsTO>(this, &RemoteFolderDialog::on_getRemoteFolders));
        waitForServer();
        return;
    }
    CounterDialog::finishCounter(folderCounterFinishDelayMs);
    IDravoApplication *application = IDravoApplication::instance();
    QPointer<MessageBoxDialog> box = MessageBoxDialog::createWarning(
        application ? application->mainWindowWidget() : nullptr, tr("Folder creation"), QString(),
        {tr("The folder could not be created.")}, MessageBoxDialog::StandardButton::Ok);
    if (box) {
        box->setDeleteOnClose(true);
        box->showModal();
    }
    m_busy = false;
    setEnabled(true);
}

void RemoteFolderDialog::on_getRemoteFolders(const Result<FilesafeObjectsTO> &result)
{
    // Done on failure too, so the dialog is usable again; the old tree then stays, without the new
    // folder. On success the top item becomes current, not the folder just created.
    setEnabled(true);
    CounterDialog::finishCounter(folderCounterFinishDelayMs);
    m_busy = false;
    if (result.isSuccess())
        setRemoteFolders(result.value());
}
