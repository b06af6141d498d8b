#include "FileCopy.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace FileCopy {
namespace {
// Large enough that a copy through the mounted drive costs few calls.
constexpr qint64 blockSize = 1024 * 1024;
} // namespace

bool sameContent(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    for (;;) {
        const QByteArray one = first.read(blockSize);
        const QByteArray other = second.read(blockSize);
        if (one != other || first.error() != QFileDevice::NoError || second.error() != QFileDevice::NoError)
            return false;
        if (one.isEmpty())
            return true;
    }
}

Outcome copyNew(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        qWarning() << "FileCopy::copyNew: cannot read" << source << in.errorString();
        return Failed;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(target))
            return sameContent(source, target) ? SameFileExists : Failed;
        qWarning() << "FileCopy::copyNew: cannot create" << target << out.errorString();
        return Failed;
    }
    QByteArray buffer(blockSize, Qt::Uninitialized);
    qint64 copied = 0;
    bool ok = true;
    for (;;) {
        const qint64 read = in.read(buffer.data(), blockSize);
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        if (out.write(buffer.constData(), read) != read) {
            ok = false;
            break;
        }
        copied += read;
    }
    ok = ok && out.flush();
    QString problem = out.error() == QFileDevice::NoError ? in.errorString() : out.errorString();
    out.close();
    if (ok && out.error() != QFileDevice::NoError) {
        ok = false;
        problem = out.errorString();
    }
    // The source's size as it is now: what reached the target must be all of it.
    ok = ok && copied == in.size() && QFileInfo(target).size() == copied;
    if (!ok) {
        qWarning() << "FileCopy::copyNew: incomplete copy of" << source << "to" << target << problem;
        QFile::remove(target);
        return Failed;
    }
    return Copied;
}
} // namespace FileCopy
