#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// What every fuzz program shares: a quiet Qt (log output would cost most of each run's time) and a
// reader that splits one fuzz input into the parts a program needs.
namespace FuzzSupport {

// Creates the QCoreApplication once and drops Qt's log messages.
void setUpQt();

// Takes bytes off the front of a fuzz input.
class InputReader
{
public:
    InputReader(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool atEnd() const { return m_offset >= m_size; }
    // 0 when the input is used up.
    uint8_t byte();
    // Up to count bytes.
    QByteArray bytes(size_t count);
    // A length-prefixed part: one byte of length, then that many bytes.
    QByteArray part();
    QByteArray rest();

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_offset = 0;
};

} // namespace FuzzSupport
