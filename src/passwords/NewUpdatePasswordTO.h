#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QList>

#include "PasswordContentTO.h"
#include "PasswordViewModel.h"

// The body of a gateway save (version noVersion) or edit.
class NewUpdatePasswordTO
{
public:
    static constexpr int noVersion = -999;

    explicit NewUpdatePasswordTO(const QByteArray &secret = QByteArray());
    NewUpdatePasswordTO(const NewUpdatePasswordTO &) = default;
    NewUpdatePasswordTO(NewUpdatePasswordTO &&) = default;
    NewUpdatePasswordTO &operator=(const NewUpdatePasswordTO &) = default;
    NewUpdatePasswordTO &operator=(NewUpdatePasswordTO &&) = default;
    ~NewUpdatePasswordTO();

    // Encrypts the content under a fresh IV, handed back through iv. encrypted tells whether the content
    // could be encrypted; a body without it must not be sent.
    QJsonDocument toJsonDocument(QByteArray &iv, bool *encrypted = nullptr) const;

    QByteArray secret;
    int id = 0;
    int safeId = 0;
    int version = noVersion;
    int safeType = PasswordViewModel::PRIVATE;
    QList<int> categoryIds;
    PasswordContentTO content;
};
