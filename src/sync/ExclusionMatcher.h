#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringView>

// Decides, as a loop over an exclusion list does, whether any of its patterns matches a name or a
// component of a path, but with one regular expression for the whole list: the patterns are joined
// as alternatives, each kept exactly as it stands in its own group, so a name costs one match
// instead of one per pattern. Patterns whose meaning could change when joined (back references,
// inline options, verbs, quoting) and patterns with options of their own are matched on their own.
//
// The validity of the last folder asked about is remembered, since the paths of a run come sorted
// and the files of one folder follow each other: a path then costs a match of its last name only.
// That memory makes an object unfit for use by two threads at once.
class ExclusionMatcher
{
public:
    ExclusionMatcher() = default;
    explicit ExclusionMatcher(const QList<QRegularExpression> &patterns);

    bool isEmpty() const { return !m_hasCombined && m_separate.isEmpty(); }
    // True when a pattern of the list matches somewhere in the name, as QRegularExpression::match finds it.
    bool matchesName(QStringView name) const;
    // True when no component of the relative path ("/" between them) matches a pattern.
    bool isPathValid(const QString &relativePath) const;

private:
    bool isFolderValid(QStringView folder) const;

    // Set only when some pattern was joined: an expression made without a pattern matches every name.
    QRegularExpression m_combined;
    bool m_hasCombined = false;
    QList<QRegularExpression> m_separate;
    mutable QString m_lastFolder;
    mutable bool m_lastFolderValid = true;
    mutable bool m_hasLastFolder = false;
};
