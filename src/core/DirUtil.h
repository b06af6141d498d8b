#pragma once

#include <QObject>
#include <QString>

#include <memory>

class VariableExpander;

// Where synchronised folders go on the local disk: the configured sync root, folder paths for safe and
// folder names below a root, unused variants of such paths, and whether two folders overlap.
class DirUtil : public QObject
{
    Q_OBJECT

public:
    // Takes the brand's folder name and the user's standard locations once, now.
    DirUtil();
    ~DirUtil() override;

    // The expanded "app/default_folder_name"; the home folder and the brand's folder name when that is broken.
    QString getSyncRootPath();
    // root + "/" + the name with "\", ".", "/" and ":" made "_"; an empty root means the sync root.
    QString buildFolderPath(const QString &name, QString root);
    // The path, or the path with "_2" to "_99" appended, whichever is free together with its encrypted storage
    // folder; as an absolute path. Empty when every candidate is taken.
    static QString makeUniquePath(QString path);
    QString getUniqueFolderPath(const QString &name, QString root);
    // True when one folder is the other or lies inside it (case-sensitive).
    static bool isOverlappingPath(QString a, QString b);
    // True when the folder or, for a folder not made yet, the nearest folder that exists above it is one in which
    // this user cannot create files: no right to write to or enter it, or a file system mounted read-only. A file
    // in the way is not such a folder (making the folder tells of it).
    static bool isUnwritableFolder(const QString &folder);

private:
    std::unique_ptr<VariableExpander> m_expander;
};
