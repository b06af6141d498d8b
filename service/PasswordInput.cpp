/*
 * Reads one line from standard input, and at a terminal hides the typing by switching echo off,
 * then restores the saved settings.
 */
#include "PasswordInput.h"

#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace PasswordInput {

QString read(const QString &prompt)
{
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved = {};
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        QTextStream(stderr) << prompt << Qt::flush;
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The Enter key was not echoed either, so the line break is written here.
        QTextStream(stderr) << QStringLiteral("\n") << Qt::flush;
    }
    // Piped input may end its lines with CR LF, and getline() removes only the LF.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace PasswordInput
