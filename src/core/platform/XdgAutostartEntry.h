#pragma once

#include "IAutostartEntry.h"

// An XDG autostart desktop entry, "<name>.desktop" in the user's autostart folder.
class XdgAutostartEntry : public IAutostartEntry
{
public:
    // The entry of the application name in $XDG_CONFIG_HOME/autostart.
    XdgAutostartEntry();
    XdgAutostartEntry(const QString &folder, const QString &name);

    bool startsProgram(const QString &programPath) const override;
    bool exists() const override;
    bool write(const QString &programPath) override;
    bool remove() override;

    QString filePath() const;
    // The program path as the Exec key holds it: quoted and escaped so that no character of the path is
    // taken as a field code, a separator or a shell character.
    static QString execValue(const QString &programPath);
    // A text as the value of a desktop entry's key: escaped, so that no line end ends the key.
    static QString escapedValue(QString text);

private:
    QString readExec() const;

    QString m_folder;
    QString m_name;
};
