#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>

class MessageBoxDialog;
class QWidget;

// The closing notice of a reset that left files on the device because the service does not hold them: how many,
// and the first of them by name.
class KeptFilesNotice
{
    Q_DECLARE_TR_FUNCTIONS(KeptFilesNotice)

public:
    // Beyond this many names the notice only counts the rest.
    static constexpr int namedFiles = 10;

    // The notice's lines; the names are escaped for the box's Markdown and broken where they are long.
    static QStringList lines(const QStringList &files);
    // The notice, not yet shown.
    static QPointer<MessageBoxDialog> create(QWidget *parent, const QStringList &files);
    // The notice, modally.
    static void show(QWidget *parent, const QStringList &files);
};
