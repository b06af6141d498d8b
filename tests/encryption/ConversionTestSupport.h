#pragma once

#include "CounterDialog.h"
#include "MessageBoxDialog.h"
#include "PushButton.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// What a test needs around a conversion: the boxes it showed, pressed like a person would, and the trees.
namespace ConversionTestSupport {

struct ShownBox
{
    MessageBoxDialog::Type type;
    QString header;
    QString message;
    Qt::TextFormat messageFormat = Qt::AutoText;
    // Whether a click on a link of the message would open it.
    bool opensLinks = false;
};

// A Markdown or HTML text laid out as its label lays it out.
inline void layOut(QTextDocument &document, const QString &text, Qt::TextFormat format)
{
    if (format == Qt::MarkdownText)
        document.setMarkdown(text);
    else
        document.setHtml(text);
}

// The plain text a label of that format draws, line breaks as "\n".
inline QString shownText(const QString &text, Qt::TextFormat format)
{
    QTextDocument document;
    layOut(document, text, format);
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'));
}

// Whether any of the drawn text is a link.
inline bool showsLink(const QString &text, Qt::TextFormat format)
{
    QTextDocument document;
    layOut(document, text, format);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isAnchor())
                return true;
        }
    }
    return false;
}

// Presses the given buttons of the modal boxes in turn (Ok once the list is used up) and remembers each box.
class BoxPresser : public IMessageBoxAnswerer
{
public:
    explicit BoxPresser(QList<MessageBoxDialog::StandardButton> presses = {}) : m_presses(std::move(presses))
    {
        MessageBoxDialog::setAnswerer(this);
    }
    ~BoxPresser() override { MessageBoxDialog::setAnswerer(nullptr); }

    QString answer(const MessageBoxDialog &box) override
    {
        const auto *header = box.findChild<QLabel *>(QStringLiteral("headerText"));
        const auto *message = box.findChild<QLabel *>(QStringLiteral("messageText"));
        shown.append({box.type(), header ? header->text() : QString(), message ? message->text() : QString(),
                      message ? message->textFormat() : Qt::AutoText,
                      message && message->openExternalLinks() &&
                          message->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse)});
        const auto press = m_presses.isEmpty() ? MessageBoxDialog::StandardButton::Ok : m_presses.takeFirst();
        const QPointer<PushButton> button = box.button(press);
        return button ? button->text() : QString();
    }

    QList<ShownBox> shown;

private:
    QList<MessageBoxDialog::StandardButton> m_presses;
};

// The message text a warning box shows for these lines.
inline QString warningText(const QString &header, const QStringList &lines)
{
    MessageBoxDialog box(MessageBoxDialog::Type::Warning, QString(), header, lines, true, 40,
                         MessageBoxDialog::StandardButton::Ok);
    return box.findChild<QLabel *>(QStringLiteral("messageText"))->text();
}

// Clicks Cancel in the progress box as soon as it shows.
class CancelPresser : public QObject
{
public:
    CancelPresser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            CounterDialog *box = CounterDialog::instance();
            if (box->isVisible() && !box->isFinishing() && box->cancelButton()->isVisible()) {
                box->cancelButton()->click();
                m_timer.stop();
            }
        });
        m_timer.start(0);
    }

private:
    QTimer m_timer;
};

inline bool writeFile(const QString &path, const QByteArray &content, const QDateTime &modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// A tree with nested and hidden entries, folder icon files at the top and below, empty files and names
// inside and outside the Basic Multilingual Plane, each with its own modification time.
inline bool buildTree(const QString &root)
{
    const QDateTime base(QDate(2021, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    const QList<QPair<QString, QByteArray>> files{
        {"desktop.ini", "[.ShellClassInfo]\r\n"},
        {"a.txt", "alpha"},
        {".hidden", "hidden file"},
        {"empty", ""},
        {"Grüße/Übung.txt", "umlauts"},
        {"Grüße/desktop.ini", "below the top"},
        {"deep/er/still/deeper.bin", QByteArray(300000, 'x')},
        {"deep/.hidden dir/inner", "in a hidden folder"},
        {"deep/er/empty too", ""},
        {"emoji \U0001F600/\U0001D11E notes.txt", "outside the BMP"},
    };
    int i = 0;
    for (const auto &[path, content] : files) {
        if (!writeFile(root + "/" + path, content, base.addSecs(3600 * ++i)))
            return false;
    }
    return QDir().mkpath(root + "/empty folder");
}

// diff -r's verdict; empty when equal.
inline QString diffTrees(const QString &a, const QString &b)
{
    QProcess diff;
    diff.setProcessChannelMode(QProcess::MergedChannels);
    diff.start(QStringLiteral("diff"), {QStringLiteral("-r"), QStringLiteral("--no-dereference"), a, b});
    diff.waitForFinished(120000);
    return diff.exitCode() == 0 ? QString() : QString::fromUtf8(diff.readAll()) + QStringLiteral(" (diff failed)");
}

// Relative path -> modification time in milliseconds, for files.
inline QMap<QString, qint64> fileTimes(const QString &root)
{
    QMap<QString, qint64> times;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        times.insert(QDir(root).relativeFilePath(path), QFileInfo(path).lastModified().toMSecsSinceEpoch());
    }
    return times;
}

inline QStringList entryNames(const QString &root)
{
    QStringList names;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QFileInfo(it.next()).fileName());
    return names;
}

// Holds a daemon still (SIGSTOP) the moment its storage folder loses its first entry or is moved, as a
// disk too slow for the removal would hold it, so that the client's stop timers end it in the middle of
// the removal. Knows how many entries the folder still had once the daemon stood still.
class StorageRemovalFreezer
{
public:
    StorageRemovalFreezer(const QString &storage, qint64 daemonPid)
        : m_pid(pid_t(daemonPid)), m_events(::inotify_init1(IN_CLOEXEC)), m_wake(::eventfd(0, EFD_CLOEXEC)),
          m_folder(::open(QFile::encodeName(storage).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        m_watching = m_pid > 0 && m_events >= 0 && m_wake >= 0 && m_folder >= 0 &&
                     ::inotify_add_watch(m_events, QFile::encodeName(storage).constData(),
                                         IN_DELETE | IN_MOVE_SELF | IN_DELETE_SELF) >= 0;
        if (m_watching)
            m_thread = std::thread([this] { watch(); });
    }

    ~StorageRemovalFreezer()
    {
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
            m_thread.join();
        }
        for (const int fd : {m_events, m_wake, m_folder}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    bool isWatching() const { return m_watching; }
    bool hasFrozen() const { return m_frozen; }
    // Entries the storage folder (wherever it was moved) held when the daemon was stopped; -1 before.
    int entriesLeftWhenFrozen() const { return m_left; }

private:
    void watch()
    {
        pollfd fds[2] = {{m_events, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (::poll(fds, 2, -1) <= 0 || !(fds[0].revents & POLLIN))
            return;
        if (::kill(m_pid, SIGSTOP) != 0)
            return;
        m_frozen = true;
        m_left = entriesLeft();
    }

    int entriesLeft() const
    {
        DIR *listing = ::fdopendir(::dup(m_folder));
        if (!listing)
            return -1;
        int count = 0;
        while (const dirent *entry = ::readdir(listing)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ++count;
        }
        ::closedir(listing);
        return count;
    }

    const pid_t m_pid;
    const int m_events;
    const int m_wake;
    const int m_folder;
    bool m_watching = false;
    std::atomic<bool> m_frozen{false};
    std::atomic<int> m_left{-1};
    std::thread m_thread;
};

inline bool mountTmpfs(const QString &path, const QString &size)
{
    QDir().mkpath(path);
    return ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0,
                   QStringLiteral("size=%1").arg(size).toLatin1().constData()) == 0;
}

inline void unmount(const QString &path)
{
    ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
}
} // namespace ConversionTestSupport
