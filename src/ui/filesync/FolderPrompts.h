#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Answers the folder and name prompts in place of a person, so that the flows behind them run unattended.
class IFolderPromptAnswerer
{
public:
    virtual ~IFolderPromptAnswerer() = default;
    // The folders chosen in the folder dialog of that caption; nothing for a cancelled dialog.
    virtual std::optional<QStringList> chooseFolders(const QString &caption) = 0;
    // The text entered in the name prompt of that title; nothing for a cancelled prompt.
    virtual std::optional<QString> enterText(const QString &title, const QString &presetText) = 0;
};

// The modal folder dialog and name prompt of the sync settings views.
class FolderPrompts
{
public:
    // A folder dialog (accept mode Open, file mode Directory, no start folder, no filter), run modally: the
    // selected entries, or nothing when the user cancelled.
    static std::optional<QStringList> chooseFolders(QWidget *parent, const QString &caption);
    // QInputDialog::getText with normal echo and a title bar with a close button only; nothing when cancelled.
    static std::optional<QString> enterText(QWidget *parent, const QString &title, const QString &label,
                                            const QString &presetText);

    // Answers every prompt from now on through the answerer (not owned); null lets people answer again.
    static void setAnswerer(IFolderPromptAnswerer *answerer);
};
