#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>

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

// The access and modification times a copy takes over from its source.
struct Times
{
    std::timespec accessed{};
    std::timespec modified{};
};

struct Result
{
    Outcome outcome = Failed;
    // False when the target, copied or kept, could not be given the times asked for.
    bool timesSet = true;
};

// One block of the copy; a copier that runs on several threads takes one for each.
class Buffer
{
public:
    Buffer();
    char *data() { return m_bytes.data(); }
    qsizetype size() const { return m_bytes.size(); }

private:
    QByteArray m_bytes;
};

// The file sourceName of the folder open at sourceFolder to the new file targetName of the folder open at
// targetFolder; neither name is followed when it is a link. With times, the target takes them. The target's
// size is checked as the file system reports it after the copy, so a drive that kept less fails the copy.
// Safe to run on several threads at once, each with a buffer of its own.
Result copyNewAt(int sourceFolder, const QByteArray &sourceName, int targetFolder, const QByteArray &targetName,
                 const Times *times, Buffer &buffer);

Outcome copyNew(const QString &source, const QString &target);
} // namespace FileCopy
