#pragma once

#include <QtGlobal>

// What a connecting instance says it is, sent as one byte in its introduction.
enum class InstanceConnectionKind : quint8 {
    Invalid = 0,
    NewInstance = 1,
    SecondaryInstance = 2,
    Reconnect = 3,
};
