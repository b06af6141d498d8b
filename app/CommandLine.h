#pragma once

#include "OptionalCommandLineParametersTO.h"

#include <QObject>
#include <QStringList>

class IInstanceChannel;

// The options "-dl <path>" and "-ss <path>". A secondary forwards its request to the primary and
// marks the process as ending; the primary keeps the request for the start-up.
class CommandLine : public QObject
{
    Q_OBJECT
public:
    static constexpr int sendTimeoutMs = 5000;

    // Relative paths are made absolute against the start folder: the folder the program was started
    // in, before the application object moved to the home folder.
    static OptionalCommandLineParametersTO parseCommandLine(const QStringList &arguments, IInstanceChannel *instance,
                                                            bool deepLinksEnabled, const QString &startFolder);
    static OptionalCommandLineParametersTO processCommandLineOption(const QString &op, const QString &fullPathName,
                                                                    IInstanceChannel *instance);
    static bool isTerminating();
    static void setTerminating(int value);
};
