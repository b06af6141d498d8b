#include "ShareLinkActions.h"

#include "XdgAutostartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
// The second line of every script this class writes: how remove() recognises them under any name.
const QByteArray scriptMarker = "# Share-link action of ";
constexpr QFileDevice::Permissions ownerOnlyExecutable =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The mode bits of a file; Qt adds the current user's own bits (ReadUser, ...) beside them.
constexpr QFileDevice::Permissions modeBits = ownerOnlyExecutable | QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                                              QFileDevice::ExeOther;

QString entryValue(const QString &text)
{
    return XdgAutostartEntry::escapedValue(text);
}

// The "Name" key of the action and one "Name[language]" per translation.
QString actionNameKeys(const ShareLinkActions::Names &names)
{
    QString keys = QStringLiteral("Name=") + entryValue(names.action) + QLatin1Char('\n');
    for (auto it = names.translatedActions.cbegin(); it != names.translatedActions.cend(); ++it)
        keys += QStringLiteral("Name[%1]=%2\n").arg(it.key(), entryValue(it.value()));
    return keys;
}

QString shareLinkExec(const QString &command)
{
    return XdgAutostartEntry::execValue(command) + QStringLiteral(" -dl %f");
}

// A word for sh inside single quotes, where nothing but the quote itself is special.
QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A file name that stays one name in its folder.
QString fileNameOf(const QString &text)
{
    QString name = text;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file when its content or its mode differs; aside and renamed, so no half file stays.
bool writeIfChanged(const QString &path, const QByteArray &content, QFileDevice::Permissions permissions)
{
    if (QFile::exists(path) && readAll(path) == content && (QFile::permissions(path) & modeBits) == permissions)
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return false;
    return QFile::setPermissions(path, permissions);
}

bool removeIfThere(const QString &path)
{
    return !QFileInfo::exists(path) || QFile::remove(path);
}
} // namespace

ShareLinkActions::ShareLinkActions()
    : ShareLinkActions(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                       QCoreApplication::applicationName())
{
}

ShareLinkActions::ShareLinkActions(const QString &dataFolder, const QString &name)
    : m_dataFolder(dataFolder), m_name(name)
{
}

QString ShareLinkActions::applicationEntryPath() const
{
    return m_dataFolder + QStringLiteral("/applications/") + m_name + QStringLiteral(".desktop");
}

QString ShareLinkActions::dolphinServiceMenuPath() const
{
    return m_dataFolder + QStringLiteral("/kio/servicemenus/") + m_name + QStringLiteral("-share-link.desktop");
}

QString ShareLinkActions::nautilusScriptPath(const QString &scriptName) const
{
    return m_dataFolder + QStringLiteral("/nautilus/scripts/") + fileNameOf(scriptName);
}

QStringList ShareLinkActions::nautilusScripts() const
{
    const QDir folder(m_dataFolder + QStringLiteral("/nautilus/scripts"));
    const QByteArray marker = scriptMarker + m_name.toUtf8() + '\n';
    QStringList scripts;
    for (const QFileInfo &file : folder.entryInfoList(QDir::Files | QDir::Hidden)) {
        const QList<QByteArray> lines = readAll(file.absoluteFilePath()).split('\n');
        if (lines.size() > 1 && lines.at(1) + '\n' == marker)
            scripts << file.absoluteFilePath();
    }
    return scripts;
}

bool ShareLinkActions::install(const QString &command, const Names &names)
{
    const QString actionKeys = actionNameKeys(names);
    const QString application = QStringLiteral("[Desktop Entry]\n"
                                               "Type=Application\n"
                                               "Name=%1\n"
                                               "Exec=%2\n"
                                               "Terminal=false\n"
                                               "Categories=Network;FileTransfer;\n"
                                               "Actions=share-link;\n"
                                               "\n"
                                               "[Desktop Action share-link]\n"
                                               "%3"
                                               "Exec=%4\n")
                                    .arg(entryValue(names.application), XdgAutostartEntry::execValue(command),
                                         actionKeys, shareLinkExec(command));
    // Dolphin runs the menus of its folder only when they are executable.
    const QString dolphin = QStringLiteral("[Desktop Entry]\n"
                                           "Type=Service\n"
                                           "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                                           "MimeType=all/all;\n"
                                           "Actions=shareLink;\n"
                                           "X-KDE-Priority=TopLevel\n"
                                           "\n"
                                           "[Desktop Action shareLink]\n"
                                           "%1"
                                           "Exec=%2\n")
                                .arg(actionKeys, shareLinkExec(command));
    // Nautilus hands the selection over as arguments (names in the shown folder) and, for local files, as
    // paths in the environment; one link at a time, of the first.
    const QString script =
        QStringLiteral("#!/bin/sh\n"
                       "%1%2\n"
                       "path=${1:-}\n"
                       "if [ -z \"$path\" ] && [ -n \"${NAUTILUS_SCRIPT_SELECTED_FILE_PATHS:-}\" ]; then\n"
                       "    path=$(printf '%s\\n' \"$NAUTILUS_SCRIPT_SELECTED_FILE_PATHS\" | head -n 1)\n"
                       "fi\n"
                       "[ -n \"$path\" ] || exit 0\n"
                       "exec %3 -dl \"$path\"\n")
            .arg(QString::fromUtf8(scriptMarker), m_name, shellQuoted(command));
    const QString scriptPath = nautilusScriptPath(names.script);
    bool ok = writeIfChanged(applicationEntryPath(), application.toUtf8(), ownerOnly);
    ok = writeIfChanged(dolphinServiceMenuPath(), dolphin.toUtf8(), ownerOnlyExecutable) && ok;
    if (fileNameOf(names.script).isEmpty())
        return false;
    ok = writeIfChanged(scriptPath, script.toUtf8(), ownerOnlyExecutable) && ok;
    // The script of another language's name would stand beside it in the menu.
    for (const QString &earlier : nautilusScripts()) {
        if (earlier != QFileInfo(scriptPath).absoluteFilePath())
            ok = QFile::remove(earlier) && ok;
    }
    return ok;
}

bool ShareLinkActions::remove()
{
    bool ok = removeIfThere(applicationEntryPath());
    ok = removeIfThere(dolphinServiceMenuPath()) && ok;
    for (const QString &script : nautilusScripts())
        ok = QFile::remove(script) && ok;
    return ok;
}
