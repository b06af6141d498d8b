#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// Which programs of this user hold something open below a folder: a process counts when one of its open
// descriptors or its working folder lies at or below the folder.
namespace OpenFileScan {

// The program paths (from /proc/PID/exe) of such processes, each once, in the order found; processes of other
// users and the given process ids are left out. A process that ends or cannot be read during the scan is skipped.
QStringList programsUsing(const QString &folder, const QSet<qint64> &excludedProcessIds);

// True when the path is the folder itself or lies below it.
bool isAtOrBelow(const QString &path, const QString &folder);

} // namespace OpenFileScan
