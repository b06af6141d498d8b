#pragma once

#include <QStringView>

// True when QDir::cleanPath leaves the path as it is: no empty, "." or ".." part, so also no "/" at
// either end. Such a path can be split or joined at its slashes without cleaning it first.
bool isCleanPath(QStringView path);
