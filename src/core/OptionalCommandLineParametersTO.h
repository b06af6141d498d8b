#pragma once

#include <QJsonObject>
#include <QString>

// A request of the command line ("dl" or "ss" with a path), and the reader of every message that
// another instance sends.
class OptionalCommandLineParametersTO
{
public:
    OptionalCommandLineParametersTO() = default;
    OptionalCommandLineParametersTO(QString op, QString fullPathName);

    QString op() const { return m_op; }
    QString fullPathName() const { return m_fullPathName; }
    QString errorText() const { return m_errorText; }
    bool isEmpty() const { return m_op.isEmpty(); }

    QJsonObject toJsonObject() const;
    // Compact, members in name order: {"fullPathName":"...","op":"..."}.
    QString toJsonString() const;
    // True when both members were read; a message without "fullPathName" (the wake-up) keeps its op.
    bool fromJson(const QJsonObject &object);

    void logJsonFormatted() const;
    void logJsonCompact() const;

private:
    QString m_op;
    QString m_fullPathName;
    QString m_errorText;
};
