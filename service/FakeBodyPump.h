#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

// Writes a reply body from a device to the socket as the socket drains, so a large body never
// sits in memory as a whole. It may stop after a number of bytes and drop the connection, like a
// transfer that breaks off. Deletes itself when done.
class FakeBodyPump : public QObject
{
public:
    FakeBodyPump(QTcpSocket *socket, std::shared_ptr<QIODevice> body, qint64 dropAfter);

    // Called once the whole body is written (not when the connection is dropped on purpose).
    void setFinished(std::function<void()> finished) { m_finished = std::move(finished); }
    // Frames every piece as an HTTP chunk and ends with the last, empty chunk.
    void setChunked(bool chunked) { m_chunked = chunked; }
    // Writes one byte per this many milliseconds instead of as fast as the socket drains.
    void setTrickle(int millisecondsPerByte) { m_trickleMs = millisecondsPerByte; }
    // Breaks the connection off once the body is written, as after dropAfter bytes.
    void setCloseAtEnd(bool close) { m_closeAtEnd = close; }
    // Called when the pump goes, with the bytes it wrote.
    void setOnEnd(std::function<void(qint64 written)> onEnd) { m_onEnd = std::move(onEnd); }
    ~FakeBodyPump() override
    {
        if (m_onEnd)
            m_onEnd(m_written);
    }
    void start();

private:
    void pump();
    void finish();

    QPointer<QTcpSocket> m_socket;
    std::shared_ptr<QIODevice> m_body;
    qint64 m_dropAfter;
    qint64 m_written = 0;
    bool m_chunked = false;
    int m_trickleMs = 0;
    bool m_closeAtEnd = false;
    QTimer *m_trickleTimer = nullptr;
    std::function<void()> m_finished;
    std::function<void(qint64)> m_onEnd;
};
