#pragma once

#include <QString>

namespace PasswordInput {
// One line of standard input without its line end; on a terminal the prompt goes to standard error
// first and the typing is not shown.
QString read(const QString &prompt);
} // namespace PasswordInput
