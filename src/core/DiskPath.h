#pragma once

#include <QString>

// Where a relative path of a synchronised folder lies on the local disk at this moment. Each
// component below the root is looked up with lstat: one that exists keeps its name as found, and
// one that does not is looked for among its folder's entries in another Unicode form (a name
// decomposed by another system's disk or an archive stands for the composed name the stored state
// keeps). Whatever follows a component that is missing, or a symbolic link, is taken as written:
// a link is never followed. The root itself may be a link.
class DiskPath
{
public:
    struct Location
    {
        // The local path; empty when the relative path is not clean.
        QString path;
        // The first folder on the way below the root that is a symbolic link; empty when none is.
        QString linkOnTheWay;
        // Whether the path itself names a symbolic link.
        bool isLink = false;

        bool passesLink() const { return !linkOnTheWay.isEmpty(); }
        // A path that may be read, written, renamed or removed: clean, and no link anywhere on it.
        bool isUsable() const { return !path.isEmpty() && !passesLink() && !isLink; }
    };

    // How a last component missing under its own name is looked for: among all the folder's entries,
    // for an object that should be there whatever the form of its name; or only in decomposed form,
    // for a target that is usually new, where reading the whole folder would cost on every call.
    enum class Lookup { AnyForm, Decomposed };

    static Location locate(const QString &root, const QString &relative, Lookup lookup = Lookup::AnyForm);

    // An entry of the folder whose composed form is that of the name; empty when there is none.
    static QString entryInAnyForm(const QString &folder, const QString &name);
};
