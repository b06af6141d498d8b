#pragma once

#include <utility>

#include "ErrorCode.h"

// The outcome of one server call: an error code (ERR_NONE on success), its text and the value.
template<typename T>
class Result
{
public:
    Result() = default;
    Result(ErrorCode errorCode, const QString &message) : m_errorCode(errorCode), m_message(message) {}
    explicit Result(T value) : m_value(std::move(value)) {}

    ErrorCode errorCode() const { return m_errorCode; }
    const QString &message() const { return m_message; }
    const T &value() const { return m_value; }
    bool isSuccess() const { return m_errorCode == ERR_NONE; }

private:
    ErrorCode m_errorCode = ERR_NONE;
    QString m_message;
    T m_value{};
};
