/*
 * Turns the list of kept files into a few lines of text, wraps them in an information box and runs
 * it modally.
 */
#include "KeptFilesNotice.h"

#include "MessageBoxDialog.h"
#include "StringUtil.h"

namespace {
// As long as the lines of other boxes' paths, but broken between folders.
constexpr int pathLineWidth = 40;
} // namespace

QStringList KeptFilesNotice::lines(const QStringList &files)
{
    QStringList lines{tr("%n file(s) were kept because they are not in your online safe:", nullptr, int(files.size()))};
    // mid() returns the whole list when it is shorter than the limit. With 13 files the result is
    // the count line, ten paths and "and 3 more"; with exactly ten there is no closing line.
    for (const QString &file : files.mid(0, namedFiles))
        lines << StringUtil::escapeMarkdownPathInLines(file, pathLineWidth);
    if (files.size() > namedFiles)
        lines << tr("and %n more", nullptr, int(files.size() - namedFiles));
    return lines;
}

QPointer<MessageBoxDialog> KeptFilesNotice::create(QWidget *parent, const QStringList &files)
{
    return MessageBoxDialog::createInformation(parent, tr("Files kept on this device"), QString(), lines(files),
                                               MessageBoxDialog::StandardButton::Ok);
}

void KeptFilesNotice::show(QWidget *parent, const QStringList &files)
{
    qInfo("KeptFilesNotice::show: %lld file(s) kept", static_cast<long long>(files.size()));
    const QPointer<MessageBoxDialog> notice = create(parent, files);
    notice->exec();
    // The QPointer is null if the box was already destroyed while open, and deleting null does
    // nothing.
    delete notice;
}
