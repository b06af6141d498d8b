#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Reads one HTTP/1.1 response as its bytes arrive: the status line and headers, then a body framed
// by Content-Length, by chunks, or by the end of the connection. Interim 1xx answers are skipped.
class HttpResponseReader
{
public:
    enum class State { Head, Body, Done, Failed };

    // Takes the next bytes of the connection; the body's bytes are appended to content.
    void feed(const QByteArray &bytes, QByteArray &content);
    // The connection ended: completes a body that runs until then, fails any other unfinished one.
    void connectionClosed();

    State state() const { return m_state; }
    // A head the reader took: one it refused (two lengths that differ, a line without a colon) is none.
    bool hasHead() const { return m_headTaken; }
    int status() const { return m_status; }
    const QByteArray &reasonPhrase() const { return m_reasonPhrase; }
    const QList<QPair<QByteArray, QByteArray>> &headers() const { return m_headers; }
    // The announced body length, or -1 when the body is chunked or runs until the connection ends.
    qint64 contentLength() const { return m_contentLength; }
    qint64 bodyReceived() const { return m_bodyReceived; }
    const QString &errorText() const { return m_errorText; }

private:
    enum class Framing { Length, Chunked, UntilClose };
    enum class ChunkPart { Size, Data, DataEnd, Trailer };

    bool takeHead();
    bool readStatusLine(const QByteArray &line);
    bool readHeaderLines(const QList<QByteArray> &lines);
    void takeBody(QByteArray &content);
    bool takeChunks(QByteArray &content);
    bool takeLine(QByteArray &line);
    void takeBodyBytes(qint64 count, QByteArray &content);
    void fail(const QString &text);

    State m_state = State::Head;
    QByteArray m_pending;
    qsizetype m_headScanned = 0;
    bool m_headTaken = false;
    int m_status = 0;
    QByteArray m_reasonPhrase;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    Framing m_framing = Framing::Length;
    qint64 m_contentLength = -1;
    qint64 m_bodyReceived = 0;
    ChunkPart m_chunkPart = ChunkPart::Size;
    qint64 m_chunkRemaining = 0;
    QString m_errorText;
};
