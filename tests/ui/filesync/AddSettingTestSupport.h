#pragma once

#include "FolderPrompts.h"
#include "MessageBoxDialog.h"
#include "platform/KeyFileDataProtection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QStringList>

#include <optional>

// Answers modal boxes by their title (Ok when no answer is set) and writes down each box's title and text.
class RecordingBoxAnswerer : public IMessageBoxAnswerer
{
public:
    RecordingBoxAnswerer() { MessageBoxDialog::setAnswerer(this); }
    ~RecordingBoxAnswerer() override { MessageBoxDialog::setAnswerer(nullptr); }

    QString answer(const MessageBoxDialog &box) override
    {
        titles << box.windowTitle();
        texts << textOf(box);
        return answers.value(box.windowTitle(), box.standardButtonText(MessageBoxDialog::StandardButton::Ok));
    }
    static QString textOf(const QWidget &box)
    {
        QStringList parts;
        for (const QLabel *label : box.findChildren<QLabel *>())
            parts << label->text();
        return parts.join(QLatin1Char('\n'));
    }
    void clear()
    {
        titles.clear();
        texts.clear();
        answers.clear();
    }

    QMap<QString, QString> answers;
    QStringList titles;
    QStringList texts;
};

// Answers the folder dialogs and name prompts from scripts, in order; an empty script cancels.
class ScriptedPrompts : public IFolderPromptAnswerer
{
public:
    ScriptedPrompts() { FolderPrompts::setAnswerer(this); }
    ~ScriptedPrompts() override { FolderPrompts::setAnswerer(nullptr); }

    std::optional<QStringList> chooseFolders(const QString &caption) override
    {
        captions << caption;
        if (folders.isEmpty())
            return std::nullopt;
        return QStringList{folders.takeFirst()};
    }
    std::optional<QString> enterText(const QString &title, const QString &) override
    {
        captions << title;
        if (names.isEmpty())
            return std::nullopt;
        return names.takeFirst();
    }

    QStringList folders;
    QStringList names;
    QStringList captions;
};

// The visible, non-waiting box of that title; null when there is none.
inline MessageBoxDialog *visibleBox(const QString &title)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<MessageBoxDialog *>(widget);
        if (box && box->isVisible() && box->windowTitle() == title)
            return box;
    }
    return nullptr;
}

// Makes both copies of the credential store refuse every key: the keyring's collection is locked and the key
// file of the second copy is a folder. The keyring stays locked for the rest of the test program.
inline bool refuseCredentialStore()
{
    const QString keyFile = KeyFileDataProtection::defaultKeyFilePath();
    QFile::remove(keyFile);
    if (!QDir().mkpath(keyFile))
        return false;
    return QProcess::execute(QStringLiteral("gdbus"),
                             {"call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                              "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                              "[objectpath '/org/freedesktop/secrets/aliases/default']"}) == 0;
}
