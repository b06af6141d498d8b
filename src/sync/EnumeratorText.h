#pragma once

#include <QMetaEnum>
#include <QString>

// The form log lines give an enumeration value: "Name[number]", or "UnknownEnumValue[number]".
QString enumeratorText(const QMetaEnum &enumeration, int value);
