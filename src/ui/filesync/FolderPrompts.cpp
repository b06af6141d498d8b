/*
 * Runs the folder dialog and the text prompt modally and hands a cancel back as an empty optional,
 * distinct from an accepted empty text. Both ask the answerer first, a pointer shared by the whole
 * process and not owned here; while it is set, no dialog is built.
 */
#include "FolderPrompts.h"

#include "InterfaceDatesFileModel.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QTreeView>

namespace {
IFolderPromptAnswerer *promptAnswerer = nullptr;
// Qt's own size cut the folder list's columns ("Date Modified", the German "Änderungsdatum") to a few letters.
constexpr QSize folderChooserSize(820, 520);
} // namespace

void FolderPrompts::setAnswerer(IFolderPromptAnswerer *answerer)
{
    promptAnswerer = answerer;
}

std::optional<QStringList> FolderPrompts::chooseFolders(QWidget *parent, const QString &caption)
{
    if (promptAnswerer)
        return promptAnswerer->chooseFolders(caption);
    QFileDialog dialog(parent, caption);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setProxyModel(new InterfaceDatesFileModel(&dialog));
    dialog.resize(dialog.size().expandedTo(folderChooserSize));
    // Qt's own dialog has a detail view of this name; where none is found, the columns are left
    // alone.
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        details->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Comes second because the call above sets the mode of every column; in the other order
        // the name column would lose its stretch.
        details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

std::optional<QString> FolderPrompts::enterText(QWidget *parent, const QString &title, const QString &label,
                                                const QString &presetText)
{
    if (promptAnswerer)
        return promptAnswerer->enterText(title, presetText);
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, presetText, &ok,
                                               Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (!ok)
        return std::nullopt;
    return text;
}
