/*
 * Works out where a sync folder goes and whether a place is usable. getUniqueFolderPath() chains
 * the steps: buildFolderPath() joins a cleaned name to a root, taking getSyncRootPath() when none
 * is given, and makeUniquePath() adds a number while the path is in use. The functions only look
 * at the file system and create nothing, so a path found free can be taken by the time it is used.
 */
#include "DirUtil.h"

#include "ClientConfig.h"
#include "EncryptedDirPath.h"
#include "VariableExpander.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

const QString defaultTemplate = QStringLiteral("${HOME}/${FOLDER_NAME}");
const QRegularExpression unsafeNameCharacters(QStringLiteral("[./:]"));
constexpr int lastSuffix = 99;

QString writable(QStandardPaths::StandardLocation location)
{
    return QStandardPaths::writableLocation(location);
}

// A "${" without a "}" after it; names without a value are no failure here.
bool hasUnterminatedPlaceholder(const QString &text)
{
    // Looking at the last "${" is enough: if a "}" follows it, that one also follows every earlier
    // "${". "${HOME}/${X" is reported, "${HOME}/${X}" is not.
    const qsizetype open = text.lastIndexOf(QLatin1String("${"));
    return open >= 0 && text.indexOf(QLatin1Char('}'), open + 2) < 0;
}

bool isTaken(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a link whose target is gone, yet such a link still
    // occupies the name.
    return info.exists() || info.isSymLink();
}

QString withTrailingSlash(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

DirUtil::DirUtil()
{
    const ClientConfig *config = ClientConfig::instance();
    if (!config)
        qWarning("DirUtil::DirUtil: no configuration, the sync folder name is empty");
    // The values are fixed when the object is built; a configuration created later does not reach
    // this expander.
    m_expander = std::make_unique<VariableExpander>(QMap<QString, QString>{
        {QStringLiteral("FOLDER_NAME"), config ? config->localSyncDirName : QString()},
        {QStringLiteral("HOME"), writable(QStandardPaths::HomeLocation)},
        {QStringLiteral("DOCUMENTS"), writable(QStandardPaths::DocumentsLocation)},
        {QStringLiteral("DESKTOP"), writable(QStandardPaths::DesktopLocation)},
        {QStringLiteral("DOWNLOAD"), writable(QStandardPaths::DownloadLocation)},
    });
}

DirUtil::~DirUtil() = default;

QString DirUtil::getSyncRootPath()
{
    const ClientConfig *config = ClientConfig::instance();
    const QString pathTemplate =
        config ? config->appConfig()->value(QStringLiteral("app/default_folder_name"), true).toString()
               : defaultTemplate;
    const QString result = m_expander->expand(pathTemplate);
    qInfo("DirUtil::getSyncRootPath: Result");
    qDebug("DirUtil::getSyncRootPath: Result: '%s' ('%s')", result.toUtf8().constData(),
           pathTemplate.toUtf8().constData());
    // The template is tested rather than the result, so a "${" inside an expanded value does not
    // count. The fallback ignores the setting and expands the built-in template.
    if (hasUnterminatedPlaceholder(pathTemplate) || result.isEmpty()) {
        qWarning("DirUtil::getSyncRootPath: path template '%s' incorrect, falling back to default location",
                 pathTemplate.toUtf8().constData());
        return m_expander->expand(defaultTemplate);
    }
    return result;
}

QString DirUtil::buildFolderPath(const QString &name, QString root)
{
    if (root.isEmpty())
        root = getSyncRootPath();
    // Only the name is cleaned, never the root: "a/b:c.d" becomes "a_b_c_d", and ".." becomes
    // "__", so a name adds exactly one level below the root.
    QString folderName = name;
    folderName.replace(QLatin1Char('\\'), QLatin1Char('_'));
    folderName.replace(unsafeNameCharacters, QStringLiteral("_"));
    return root + QLatin1Char('/') + folderName;
}

QString DirUtil::makeUniquePath(QString path)
{
    QString candidate = path;
    // A candidate must be free itself and so must the path EncryptedDirPath::of() derives from it.
    // "/s/Docs" is tried first, then "/s/Docs_2/" up to "/s/Docs_99/"; after that the result is
    // empty, which callers have to check.
    for (int counter = 2; isTaken(candidate) || isTaken(EncryptedDirPath::of(candidate)); ++counter) {
        // Handing out a path in use would put two sync settings into one folder.
        if (counter > lastSuffix) {
            qWarning("DirUtil::makeUniquePath: every candidate is taken");
            qDebug("DirUtil::makeUniquePath: every candidate is taken: '%s'", path.toUtf8().constData());
            return {};
        }
        candidate = path + QLatin1Char('_') + QString::number(counter) + QLatin1Char('/');
    }
    // Makes the result absolute and drops the trailing slash of a numbered candidate.
    return QDir(candidate).absolutePath();
}

QString DirUtil::getUniqueFolderPath(const QString &name, QString root)
{
    return makeUniquePath(buildFolderPath(name, std::move(root)));
}

bool DirUtil::isOverlappingPath(QString a, QString b)
{
    // The closing slash limits the match to whole components: "/a/b" overlaps "/a/b/c" but not
    // "/a/bc". Equal paths overlap too. Only text is compared, with case, so both paths should
    // come in the same form.
    a = withTrailingSlash(std::move(a));
    b = withTrailingSlash(std::move(b));
    return a.startsWith(b) || b.startsWith(a);
}

bool DirUtil::isUnwritableFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    QFileInfo nearest(QDir::cleanPath(QDir(folder).absolutePath()));
    // Climbs to the nearest thing that exists, since a folder not yet created depends on its
    // parent: for "/data/x/y" with only "/data" present, "/data" is tested. A dangling link stops
    // the climb, and as neither it nor a plain file is a directory, both give false.
    while (!nearest.exists() && !nearest.isSymLink() && !nearest.isRoot())
        nearest = QFileInfo(nearest.absolutePath());
    // Asked of the system for this user (access(2)), which also answers for a read-only mount.
    return nearest.isDir() && !(nearest.isWritable() && nearest.isExecutable());
}
