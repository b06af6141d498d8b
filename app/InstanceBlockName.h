#pragma once

#include <QString>
#include <QStringList>

// The name of one installed build run by one user: the key of the shared block and the name of the
// primary's local server. 44 characters of Base64 of a SHA-256 digest, "/" written as "_".
class InstanceBlockName
{
public:
    struct Inputs
    {
        QString applicationName;
        QString organizationName;
        QString organizationDomain;
        QStringList userData;
        QString applicationVersion; // empty when left out
        QString executablePath;     // empty when left out; compared without letter case
        QString userName;           // empty outside per-user scope
    };

    InstanceBlockName() = delete;
    static QString compute(const Inputs &inputs);
};
