#pragma once

#include <QObject>
#include <QPointer>
#include <QTcpSocket>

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
    void start();

private:
    void pump();
    void finish();

    QPointer<QTcpSocket> m_socket;
    std::shared_ptr<QIODevice> m_body;
    qint64 m_dropAfter;
    qint64 m_written = 0;
    bool m_chunked = false;
    std::function<void()> m_finished;
};
