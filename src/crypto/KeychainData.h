#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The payload of one credential-store entry: its bytes and its named attributes
// (attributes only in the main backend; their order carries no meaning).
struct KeychainData
{
    QByteArray bytes;
    QHash<QString, QByteArray> attributes;
};
