#pragma once

#include "FilesafeObjectsTO.h"
#include "FilesafeTO.h"
#include "Result.h"

#include <QDialog>
#include <QModelIndex>
#include <QStandardItemModel>

class FilesafeRI;
class PushButton;
class QTreeView;

// The folders of one file safe as a tree below "/", in which the user picks a folder or creates one below the
// current folder. Deletes itself when closed.
class RemoteFolderDialog : public QDialog
{
    Q_OBJECT

public:
    RemoteFolderDialog(FilesafeRI *filesafeRI, FilesafeTO safe, QWidget *parent);
    ~RemoteFolderDialog() override;

    // Rebuilds the tree from the folders of the listing; "/" becomes current and expanded.
    void setRemoteFolders(const FilesafeObjectsTO &folders);
    bool isBusy() const { return m_busy; }

signals:
    void folderSelected(bool ok, QString fullPath, QString folderId);

public slots:
    void on_cancelButton_clicked();
    void on_selectButton_clicked();
    void treeItemDoubleClicked(QModelIndex mi);
    void on_pushButton_clicked();
    void on_remoteCreateDirFinished(const Result<FilesafeObjectsTO> &result);
    void on_getRemoteFolders(const Result<FilesafeObjectsTO> &result);

private:
    // The current folder's path in the safe: "/" for the top item, "/A/B" for B inside A.
    QString selectedPath() const;
    void waitForServer();

    QTreeView *m_treeView;
    PushButton *m_createButton;
    PushButton *m_cancelButton;
    PushButton *m_selectButton;
    QStandardItemModel m_folderModel;
    FilesafeTO m_safe;
    FilesafeRI *m_filesafeRI;
    bool m_busy = false;
};
