#pragma once

#include <QString>

// Moves files and folders to the system trash.
class MoveToTrashUtil
{
public:
    // False when the platform has no usable trash for the path or the move fails. A trash that would
    // lie inside syncRoot (a volume's own trash folder at a synchronised folder) counts as none:
    // what lands there would be uploaded.
    static bool moveToTrash(const QString &path, const QString &syncRoot = QString());

    // With no trash every deletion is permanent.
    static void setTrashAvailable(bool available);

private:
    static bool trashWouldLieInside(const QString &path, const QString &syncRoot);
};
