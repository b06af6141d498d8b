#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include "PasswordViewModel.h"

// Names one password (or category) on the password gateway: its id and its safe's id and type.
class PasswordIdTO : public QObject
{
    Q_OBJECT
public:
    PasswordIdTO() = default;
    PasswordIdTO(const PasswordIdTO &other);
    PasswordIdTO &operator=(const PasswordIdTO &other);

    virtual bool loadFromJsonObject(const QJsonObject &json);
    QString errorString() const { return m_errorString; }

    int id = 0;
    int safeId = 0;
    int type = PasswordViewModel::PRIVATE;

protected:
    // Copies the three numbers, not the error text.
    void copyIdFrom(const PasswordIdTO &other);

    QString m_errorString;
};
