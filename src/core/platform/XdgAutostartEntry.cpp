/*
 * Keeps one desktop entry file that starts a program at login. Writing and checking share
 * execValue(): write() stores its result, and startsProgram() compares the stored text with a
 * freshly built one, so nothing is ever unescaped. A change to the quoting therefore makes entries
 * written earlier count as not matching until they are written again.
 */
#include "XdgAutostartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

XdgAutostartEntry::XdgAutostartEntry()
    : XdgAutostartEntry(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                            QStringLiteral("/autostart"),
                        QCoreApplication::applicationName())
{
}

XdgAutostartEntry::XdgAutostartEntry(const QString &folder, const QString &name) : m_folder(folder), m_name(name) {}

QString XdgAutostartEntry::escapedValue(QString text)
{
    // Backslashes go first; done later, this would double the ones that the other replacements
    // insert.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    return text;
}

QString XdgAutostartEntry::filePath() const
{
    return m_folder + QLatin1Char('/') + m_name + QStringLiteral(".desktop");
}

QString XdgAutostartEntry::execValue(const QString &programPath)
{
    // Inside double quotes the Exec syntax needs ", `, $ and \ escaped by a backslash; a literal % is "%%".
    QString quoted;
    for (const QChar ch : programPath) {
        if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') || ch == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += ch;
        if (ch == QLatin1Char('%'))
            quoted += QLatin1Char('%');
    }
    // Two layers of escaping: /opt/a$b is quoted to "/opt/a\$b", and the value escaping then
    // doubles the backslash, giving "/opt/a\\$b" in the file.
    return escapedValue(QLatin1Char('"') + quoted + QLatin1Char('"'));
}

bool XdgAutostartEntry::exists() const
{
    return QFile::exists(filePath());
}

bool XdgAutostartEntry::startsProgram(const QString &programPath) const
{
    // An entry with an equivalent but differently quoted command does not match; the comparison is
    // by exact text.
    return exists() && readExec() == execValue(programPath);
}

QString XdgAutostartEntry::readExec() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    bool inMainGroup = false;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Other groups, such as desktop actions, may hold an Exec key of their own, so only the
        // main group counts. The first match wins, and without one the result is a null string.
        if (line.startsWith(QLatin1Char('[')))
            inMainGroup = line == QLatin1String("[Desktop Entry]");
        else if (inMainGroup && line.startsWith(QLatin1String("Exec=")))
            return line.mid(5);
    }
    return QString();
}

bool XdgAutostartEntry::write(const QString &programPath)
{
    if (!QDir().mkpath(m_folder))
        return false;
    // Written aside and renamed, so a failed write never leaves half an entry.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << escapedValue(QCoreApplication::applicationName()) << '\n'
        << "Exec=" << execValue(programPath) << '\n'
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
    // The stream buffers its text, so it must reach the file before commit() renames it into
    // place.
    out.flush();
    return file.commit();
}

bool XdgAutostartEntry::remove()
{
    // An entry that is already absent counts as removed.
    return !exists() || QFile::remove(filePath());
}
