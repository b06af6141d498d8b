#pragma once

#include <QObject>
#include <QStringList>

class QApplication;

// The one application-wide style sheet: the base sheets and the brand's sheets with the colours of the
// light or the dark table filled in.
class Style : public QObject
{
    Q_OBJECT

public:
    // The base sheets in the order they are joined, each ":/res/style/<name>.qss".
    static const QStringList &baseSheetNames();

    static void install(QApplication *application, bool light);
    // The joined sheet text that install sets, with the colours of the given table.
    static QString buildStyleSheet(bool light);
};
