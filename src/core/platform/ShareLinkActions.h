#pragma once

#include <QMap>
#include <QString>

// The ways into the program's share-link request ("-dl PATH") that the user's file managers offer on a file or
// folder, written for this user under $XDG_DATA_HOME: the program's application entry with a share-link action
// ("applications/<name>.desktop"), a Nautilus script ("nautilus/scripts/<action name>") and a Dolphin service
// menu ("kio/servicemenus/<name>-share-link.desktop"). Each runs the program's start command.
class ShareLinkActions
{
public:
    struct Names
    {
        // The program's name in the application entry.
        QString application;
        // The action's name: the untranslated one, and by language code (as "de") its translations.
        QString action;
        QMap<QString, QString> translatedActions;
        // The Nautilus script's file name, which its menu shows: the action's name in the user's language.
        QString script;
    };

    // The entries of the application name in the user's data folder.
    ShareLinkActions();
    ShareLinkActions(const QString &dataFolder, const QString &name);

    // Writes every entry whose content differs from what it should hold, and takes away a script of an
    // earlier name; false when one could not be written.
    bool install(const QString &command, const Names &names);
    // Removes every entry; false when one that exists could not be removed.
    bool remove();

    QString applicationEntryPath() const;
    QString dolphinServiceMenuPath() const;
    QString nautilusScriptPath(const QString &scriptName) const;
    // The Nautilus scripts that this class wrote, whatever their names.
    QStringList nautilusScripts() const;

private:
    QString m_dataFolder;
    QString m_name;
};
