#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

// Runs the sync of the user's sync settings. So far it holds the loading of the exclusion lists.
class Syncher
{
public:
    // Reads one list file: each pattern line becomes "^line$"; invalid lines are dropped with a warning.
    static QList<QRegularExpression> loadExcludePatterns(const QString &path);
    // Fills each process-wide list from its built-in file while it is empty.
    static void ensureExcludePatternsLoaded();
};
