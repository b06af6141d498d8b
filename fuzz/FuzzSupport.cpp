#include "FuzzSupport.h"

#include <QCoreApplication>

#include <algorithm>

namespace FuzzSupport {

namespace {
void dropMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
}
} // namespace

void setUpQt()
{
    // Kept until the process ends: libFuzzer exits from within its own loop, after Qt's own globals
    // may have gone, so the application object is never destroyed.
    static QCoreApplication *application = nullptr;
    if (application)
        return;
    qInstallMessageHandler(dropMessage);
    static int argc = 1;
    static char name[] = "kelvara-fuzz";
    static char *argv[] = {name, nullptr};
    application = new QCoreApplication(argc, argv);
}

uint8_t InputReader::byte()
{
    return atEnd() ? 0 : m_data[m_offset++];
}

QByteArray InputReader::bytes(size_t count)
{
    const size_t taken = std::min(count, m_size - std::min(m_offset, m_size));
    QByteArray result(reinterpret_cast<const char *>(m_data + m_offset), qsizetype(taken));
    m_offset += taken;
    return result;
}

QByteArray InputReader::part()
{
    return bytes(byte());
}

QByteArray InputReader::rest()
{
    return bytes(m_size);
}

} // namespace FuzzSupport
