/*
 * Parses one HTTP reply from pieces of any size. feed gathers the input in m_pending and moves the
 * state from Head through Body to Done; a step that lacks bytes returns false, and the next feed
 * resumes at that point. The header lines settle the framing, and the framing tells takeBody how
 * to find the end of the body. What breaks the format goes through fail, after which further input
 * is ignored.
 */
#include "HttpResponseReader.h"

namespace {
// A head, or one chunk-size or trailer line, larger than this is not an answer we take.
constexpr qsizetype maxHeadSize = 64 * 1024;
} // namespace

void HttpResponseReader::feed(const QByteArray &bytes, QByteArray &content)
{
    // Bytes that arrive after the end or after a failure are dropped without touching content.
    if (m_state == State::Done || m_state == State::Failed)
        return;
    // Shared, not copied, when nothing is pending: a body's bytes then reach content uncopied.
    if (m_pending.isEmpty())
        m_pending = bytes;
    else
        m_pending += bytes;
    // A loop, because one piece of input can hold an interim head and the real head behind it.
    while (m_state == State::Head) {
        if (!takeHead())
            return;
    }
    if (m_state == State::Body)
        takeBody(content);
}

void HttpResponseReader::connectionClosed()
{
    if (m_state == State::Done || m_state == State::Failed)
        return;
    // A body with a known length has already reached Done in takeBody if it was complete, so one
    // still in Body here was cut short.
    if (m_state == State::Body && m_framing == Framing::UntilClose)
        m_state = State::Done;
    else
        fail(QStringLiteral("Connection closed before the reply was complete"));
}

bool HttpResponseReader::takeHead()
{
    // Searched from where the last search stopped, so a head that comes in small pieces is not
    // scanned again and again.
    const qsizetype end = m_pending.indexOf("\r\n\r\n", m_headScanned);
    if (end < 0) {
        // The last three bytes may be the start of the blank line that ends the head. With 100
        // bytes pending, the next search starts at 97 and still finds a terminator split between
        // two pieces.
        m_headScanned = qMax<qsizetype>(0, m_pending.size() - 3);
        if (m_pending.size() > maxHeadSize)
            fail(QStringLiteral("Reply head too large"));
        return false;
    }
    m_headScanned = 0;
    // Splitting at the line feed leaves a carriage return at the end of the lines; the trimming of
    // each line takes it off.
    const QList<QByteArray> lines = m_pending.left(end).split('\n');
    m_pending.remove(0, end + 4);
    if (!readStatusLine(lines.first().trimmed()) || !readHeaderLines(lines))
        return false;
    if (m_status >= 100 && m_status <= 199) {
        // An interim answer; the real one follows.
        m_status = 0;
        // Without this the interim answer's headers would be listed together with those of the
        // real one. The framing needs no reset, as the next head sets it anew.
        m_headers.clear();
        return true;
    }
    m_headTaken = true;
    m_state = State::Body;
    return true;
}

bool HttpResponseReader::readStatusLine(const QByteArray &line)
{
    // "HTTP/1.1 200 OK"; the reason phrase may be empty or hold blanks.
    const QList<QByteArray> parts = line.split(' ');
    bool isNumber = false;
    const int status = parts.value(1).toInt(&isNumber);
    // parts.value(1) gives an empty array when there is no second part, so a one-word line fails
    // here instead of reading past the list.
    if (parts.size() < 2 || !parts.first().startsWith("HTTP/1.") || !isNumber || status < 100 || status > 999) {
        fail(QStringLiteral("Invalid status line"));
        return false;
    }
    m_status = status;
    // The 2 stands for the two blanks. For "HTTP/1.1 404 Not Found" the offset is 8 + 3 + 2 = 13,
    // which leaves "Not Found"; a line that ends after the number gives an empty phrase.
    m_reasonPhrase = line.mid(parts.at(0).size() + parts.at(1).size() + 2).trimmed();
    return true;
}

bool HttpResponseReader::readHeaderLines(const QList<QByteArray> &lines)
{
    bool chunked = false;
    qint64 length = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            fail(QStringLiteral("Invalid header line"));
            return false;
        }
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        m_headers.append({name, value});
        if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            chunked = value.toLower().endsWith("chunked");
        } else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool isNumber = false;
            const qint64 announced = value.toLongLong(&isNumber);
            // Two lengths that differ leave no way to tell where the body ends.
            if (!isNumber || announced < 0 || (length >= 0 && announced != length)) {
                fail(QStringLiteral("Invalid Content-Length"));
                return false;
            }
            length = announced;
        }
    }
    const bool noBody = m_status == 204 || m_status == 304 || (m_status >= 100 && m_status <= 199);
    // Chunked framing wins over an announced length. Without it, a 204 or 304 counts as length 0
    // even if it announces 500 bytes, so the reader does not wait for a body that will not come.
    m_framing = chunked ? Framing::Chunked : length >= 0 || noBody ? Framing::Length : Framing::UntilClose;
    m_contentLength = chunked ? -1 : noBody ? 0 : length;
    m_chunkPart = ChunkPart::Size;
    return true;
}

void HttpResponseReader::takeBody(QByteArray &content)
{
    switch (m_framing) {
    case Framing::Length:
        // Takes no more than the body still lacks. A body of length 0 passes through here too and
        // reaches Done within the same feed as its head.
        takeBodyBytes(qMin<qint64>(m_pending.size(), m_contentLength - m_bodyReceived), content);
        if (m_bodyReceived == m_contentLength)
            m_state = State::Done;
        break;
    case Framing::UntilClose:
        takeBodyBytes(m_pending.size(), content);
        break;
    case Framing::Chunked:
        while (m_state == State::Body && takeChunks(content)) {
        }
        break;
    }
}

// One step of a chunked body; false when it needs more bytes or has failed.
bool HttpResponseReader::takeChunks(QByteArray &content)
{
    QByteArray line;
    switch (m_chunkPart) {
    case ChunkPart::Size: {
        if (!takeLine(line))
            return false;
        // A chunk size may carry extensions after ';'.
        const qsizetype semicolon = line.indexOf(';');
        bool isNumber = false;
        // The size is hexadecimal: "1a;name=x" gives 26.
        m_chunkRemaining = (semicolon < 0 ? line : line.left(semicolon)).trimmed().toLongLong(&isNumber, 16);
        if (!isNumber || m_chunkRemaining < 0) {
            fail(QStringLiteral("Invalid chunk size"));
            return false;
        }
        m_chunkPart = m_chunkRemaining == 0 ? ChunkPart::Trailer : ChunkPart::Data;
        return true;
    }
    case ChunkPart::Data: {
        const qint64 count = qMin<qint64>(m_pending.size(), m_chunkRemaining);
        takeBodyBytes(count, content);
        m_chunkRemaining -= count;
        // The chunk goes on in a later piece, so the part stays Data and m_chunkRemaining keeps
        // the count still due.
        if (m_chunkRemaining > 0)
            return false;
        m_chunkPart = ChunkPart::DataEnd;
        return true;
    }
    case ChunkPart::DataEnd:
        if (!takeLine(line))
            return false;
        // The line break after a chunk's data is not part of its size, so exactly an empty line
        // must follow.
        if (!line.isEmpty()) {
            fail(QStringLiteral("Invalid chunk end"));
            return false;
        }
        m_chunkPart = ChunkPart::Size;
        return true;
    case ChunkPart::Trailer:
        if (!takeLine(line))
            return false;
        // Trailer fields carry nothing an upload needs; an empty line ends the body.
        if (line.isEmpty())
            m_state = State::Done;
        return true;
    }
    return false;
}

bool HttpResponseReader::takeLine(QByteArray &line)
{
    const qsizetype end = m_pending.indexOf("\r\n");
    if (end < 0) {
        if (m_pending.size() > maxHeadSize)
            fail(QStringLiteral("Line of a chunked body too long"));
        return false;
    }
    line = m_pending.left(end);
    m_pending.remove(0, end + 2);
    return true;
}

void HttpResponseReader::takeBodyBytes(qint64 count, QByteArray &content)
{
    if (count <= 0)
        return;
    // Hands the whole buffer over without copying. m_pending then holds the former, empty content,
    // so the remove below has nothing to cut.
    if (count == m_pending.size() && content.isEmpty())
        content.swap(m_pending);
    else
        content.append(m_pending.constData(), count);
    m_pending.remove(0, count);
    m_bodyReceived += count;
}

void HttpResponseReader::fail(const QString &text)
{
    m_state = State::Failed;
    m_errorText = text;
}
