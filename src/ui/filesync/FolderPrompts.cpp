#include "FolderPrompts.h"

#include <QFileDialog>
#include <QInputDialog>

namespace {
IFolderPromptAnswerer *promptAnswerer = nullptr;
}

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
