#pragma once

#include <exception>
#include <string>

#include <QString>

// The local server could not listen on its pipe: another instance of the program serves it.
class multipleInstanceRunningException : public std::exception
{
public:
    explicit multipleInstanceRunningException(const QString &message) : m_message(message.toStdString()) {}

    const char *what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};
