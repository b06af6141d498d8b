#pragma once

#include <QString>

// Copies one file to a path where nothing may be overwritten, in large blocks with constant memory.
namespace FileCopy {
enum Outcome {
    Copied,
    // The target was there already, equal to the source in size and content; it is kept.
    SameFileExists,
    // Nothing usable at the target: it could not be written, ended with another size than the source,
    // or was there already with another content. A partial copy of ours is removed.
    Failed
};

Outcome copyNew(const QString &source, const QString &target);
bool sameContent(const QString &a, const QString &b);
}
