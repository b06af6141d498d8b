#pragma once

// Where the driver manager reports whether its daemons have settled: the main window, which passes it
// on to the settings page's decrypt-when-offline switch.
class IEncryptionProgressView
{
public:
    virtual ~IEncryptionProgressView() = default;

    // stable: every daemon runs when it should and none runs that should not.
    virtual void encryptionInProgress(bool stable) = 0;
};
