#pragma once

#include <QList>
#include <QRegularExpression>

// The process-wide exclusion lists, filled by the first syncher and only read afterwards.
// Names matching excludePatterns are left alone with a notice to the user; names matching
// silentExcludePatterns are left alone without one.
extern QList<QRegularExpression> excludePatterns;
extern QList<QRegularExpression> silentExcludePatterns;

namespace ExcludePatternFiles {
extern const QString exclude;
extern const QString excludeSilently;
extern const QString deletable;
} // namespace ExcludePatternFiles

// Lines of a list file that carry no pattern: empty, blank, or a comment starting with "#".
bool isPatternCommentLine(const QString &line);
