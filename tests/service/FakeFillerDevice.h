#pragma once

#include <QIODevice>

// A read-only body of any length made up on the fly, so a test can send gigabytes without holding
// them: the prefix first, then the filler byte repeated. Open for reading from the start.
class FakeFillerDevice : public QIODevice
{
public:
    FakeFillerDevice(qint64 length, const QByteArray &prefix = QByteArray(), char filler = ' ');

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 m_length;
    QByteArray m_prefix;
    char m_filler;
    qint64 m_position = 0;
};
