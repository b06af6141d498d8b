/*
 * Feeds raw bytes to HttpResponseReader and checks the state, status, headers and content it makes
 * of them, with no socket involved. A table of responses covers the ways a body can end (by
 * length, by chunks, by the closing of the connection) and the ways a response can be refused.
 * Each row runs twice with a new reader, once in one piece and once byte by byte, because a
 * network may split the data anywhere. Content is handed out as it arrives, so the state, not the
 * content, tells whether a response is complete.
 */
#include <QtTest>

#include "HttpResponseReader.h"

using State = HttpResponseReader::State;
// Needed for the State column, whose values are kept in a QVariant.
Q_DECLARE_METATYPE(HttpResponseReader::State)

class TestHttpResponseReader : public QObject
{
    Q_OBJECT
private slots:
    // The closed column says whether the connection ends after the bytes. The same bytes can mean
    // an unfinished body while it is open and a failure once it is closed.
    void readsOneResponse_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("content");
        // Whether the reader took a head: a refused one is none, and shows no status or headers.
        QTest::addColumn<bool>("head");

        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false
                                << State::Done << 200 << QByteArray("hello") << true;
        // Two bytes belong to the body; "EXTRA" is left out and is no error.
        QTest::newRow("bytes after the body are not content")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhiEXTRA") << false << State::Done << 200
            << QByteArray("hi") << true;
        // 5 of 9 bytes are there. They are already handed out while the reader stays in Body.
        QTest::newRow("length not reached yet") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello")
                                                << false << State::Body << 200 << QByteArray("hello") << true;
        // The same bytes, but now the missing 4 can no longer come. What was handed out stays with
        // the caller, who has to look at the state.
        QTest::newRow("connection closed short of the length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello") << true << State::Failed << 200
            << QByteArray("hello") << true;
        // Sizes 5, 1 and 5 give "hello", " " and "world". The extension after the semicolon and
        // the trailer after the last chunk are read past and do not become content.
        QTest::newRow("chunks with an extension and a trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5;name=x\r\nhello\r\n1\r\n \r\n5\r\nworld\r\n0\r\nX-Trailer: 1\r\n\r\n")
            << false << State::Done << 200 << QByteArray("hello world") << true;
        // Chunk sizes are hexadecimal, so "a" means 10 bytes. All 10 are content although
        // Content-Length says 3.
        QTest::newRow("chunks win over a length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "a\r\n0123456789\r\n0\r\n\r\n")
            << false << State::Done << 200 << QByteArray("0123456789") << true;
        QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                        << false << State::Failed << 200 << QByteArray() << true;
        // After the 2 bytes "ab" a line end is due, and "X" stands there instead.
        QTest::newRow("chunk without its line end")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n") << false << State::Failed
            << 200 << QByteArray("ab") << true;
        // With neither a length nor chunks, the close marks the end of the body, so here it means
        // Done and not a failure. Status 500 is no reading error either.
        QTest::newRow("until the connection ends") << QByteArray("HTTP/1.1 500 Internal Server Error\r\n\r\nsorry")
                                                   << true << State::Done << 500 << QByteArray("sorry") << true;
        // A 204 has no body by definition, so the reader is done without a length and without a
        // close.
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << State::Done << 204
                                    << QByteArray() << true;
        // A 100 answer merely precedes the real one; status and content come from the 201.
        QTest::newRow("interim answer skipped")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok") << false
            << State::Done << 201 << QByteArray("ok") << true;
        QTest::newRow("reason phrase with blanks, none") << QByteArray("HTTP/1.1 429\r\nContent-Length: 0\r\n\r\n")
                                                         << false << State::Done << 429 << QByteArray() << true;
        // With 2 and 3 both given, the end of the body is unknown, so nothing of "abc" is handed
        // out.
        QTest::newRow("two different lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc") << false
            << State::Failed << 200 << QByteArray() << false;
        // The interim head was accepted, but it must not make hasHead() true once the final head
        // is refused.
        QTest::newRow("interim answer, then a head refused")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nSet-Cookie: JSESSIONID=x\r\n"
                          "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab")
            << false << State::Failed << 200 << QByteArray() << false;
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << State::Failed << 0
                                  << QByteArray() << false;
        QTest::newRow("header line without a colon") << QByteArray("HTTP/1.1 200 OK\r\nbroken\r\n\r\n") << false
                                                     << State::Failed << 200 << QByteArray() << false;
        // Over 70000 bytes without the blank line that ends a head: the reader has to give up
        // instead of collecting without limit.
        QTest::newRow("head never ends") << QByteArray("HTTP/1.1 200 OK\r\nX: ") + QByteArray(70000, 'a') << false
                                         << State::Failed << 0 << QByteArray() << false;
    }

    // The same outcome whether the bytes come at once or one at a time.
    void readsOneResponse()
    {
        QFETCH(QByteArray, wire);
        QFETCH(bool, closed);
        QFETCH(State, state);
        QFETCH(int, status);
        QFETCH(QByteArray, content);
        QFETCH(bool, head);
        // In the byte-by-byte pass feed() is still called after the reader is done or has failed,
        // for example with "EXTRA", and those calls must change nothing. The comparison with the
        // full content also requires feed() to append to the array, not replace it.
        for (const bool byteByByte : {false, true}) {
            HttpResponseReader reader;
            QByteArray received;
            if (byteByByte) {
                for (const char byte : wire)
                    reader.feed(QByteArray(1, byte), received);
            } else {
                reader.feed(wire, received);
            }
            if (closed)
                reader.connectionClosed();
            QCOMPARE(reader.state(), state);
            QCOMPARE(reader.status(), status);
            QCOMPARE(received, content);
            // An error text is present exactly when the state is Failed.
            QCOMPARE(reader.errorText().isEmpty(), state != State::Failed);
            QCOMPARE(reader.hasHead(), head);
        }
    }

    // Headers are a list, not a map: both Set-Cookie entries survive, in wire order and with names
    // spelled as sent. Blanks around a value are cut, so "  12 " becomes "12".
    void keepsHeadersInOrder()
    {
        HttpResponseReader reader;
        QByteArray content;
        reader.feed("HTTP/1.1 200 Fine Thanks\r\nSet-Cookie: a=1\r\nX-SYNC-DELAY:  12 \r\nSet-Cookie: b=2\r\n"
                    "Content-Length: 0\r\n\r\n",
                    content);
        QCOMPARE(reader.state(), State::Done);
        QCOMPARE(reader.reasonPhrase(), QByteArray("Fine Thanks"));
        QCOMPARE(reader.contentLength(), 0);
        const QList<QPair<QByteArray, QByteArray>> expected{
            {"Set-Cookie", "a=1"}, {"X-SYNC-DELAY", "12"}, {"Set-Cookie", "b=2"}, {"Content-Length", "0"}};
        QCOMPARE(reader.headers(), expected);
    }
};

QTEST_GUILESS_MAIN(TestHttpResponseReader)
#include "tst_httpresponsereader.moc"
