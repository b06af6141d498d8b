// What the client reads off an HTTP connection: the response reader, fed the same bytes once whole and
// once in pieces the input chooses, must come to the same state, head and body; the headers a reply on
// a connection of its own shows for a head, which must name each header once and announce the length
// the body is framed by; the sync delay the
// throttle is asked for; and a download's decryption and padding check, which must give back exactly the
// plain text a good cipher text was made of and refuse, never crash on, any other.

#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTimer>

#include <cstdlib>

#include "AESCBCCalculator.h"
#include "DirectReply.h"
#include "DownloadFile.h"
#include "FuzzSupport.h"
#include "HttpResponseReader.h"
#include "ServerThrottle.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

void readResponse(FuzzSupport::InputReader &input)
{
    const QByteArray splits = input.part();
    const bool closes = input.byte() & 1;
    const QByteArray stream = input.rest();

    HttpResponseReader whole;
    QByteArray wholeContent;
    whole.feed(stream, wholeContent);
    if (closes)
        whole.connectionClosed();

    HttpResponseReader pieces;
    QByteArray piecesContent;
    qsizetype offset = 0;
    for (qsizetype i = 0; offset < stream.size(); ++i) {
        const qsizetype length = splits.isEmpty() ? 1 : 1 + qsizetype(quint8(splits.at(i % splits.size())));
        pieces.feed(stream.mid(offset, length), piecesContent);
        offset += length;
    }
    if (closes)
        pieces.connectionClosed();

    check(whole.state() == pieces.state());
    if (whole.state() == HttpResponseReader::State::Failed)
        return;
    check(wholeContent == piecesContent);
    check(whole.status() == pieces.status());
    check(whole.headers() == pieces.headers());
    check(whole.contentLength() == pieces.contentLength());
    check(whole.bodyReceived() == pieces.bodyReceived());
    check(whole.contentLength() < 0 || whole.bodyReceived() <= whole.contentLength());
}

// A reply that only holds the headers it is given, as a reply sets them.
class HeadReply : public QNetworkReply
{
public:
    explicit HeadReply(const QList<RawHeaderPair> &headers)
    {
        for (const auto &[name, value] : headers)
            setRawHeader(name, value);
        open(ReadOnly);
    }
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

void replyHead(FuzzSupport::InputReader &input)
{
    HttpResponseReader response;
    QByteArray content;
    response.feed(input.rest(), content);
    if (!response.hasHead())
        return;
    const QList<QPair<QByteArray, QByteArray>> &lines = response.headers();
    const QList<QNetworkReply::RawHeaderPair> shown = DirectReply::joinedHeaders(lines);
    bool lengthLine = false;
    for (const auto &[name, value] : lines)
        lengthLine = lengthLine || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            check(shown.at(i).first.compare(shown.at(j).first, Qt::CaseInsensitive) != 0);
        // Under the spelling of the name's last line.
        QByteArray last;
        for (const auto &[name, value] : lines) {
            if (name.compare(shown.at(i).first, Qt::CaseInsensitive) == 0)
                last = name;
        }
        check(last == shown.at(i).first);
    }

    HeadReply reply(shown);
    check(reply.rawHeaderPairs() == shown);
    const int status = response.status();
    const bool noBody = status == 204 || status == 304 || (status >= 100 && status <= 199);
    if (lengthLine && response.contentLength() >= 0 && !noBody) {
        bool announced = false;
        const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        check(announced && length == response.contentLength());
    }
    // The cookies go to the jar as the reply hands them on, and back out for the next request.
    QNetworkCookieJar jar;
    const QUrl url(QStringLiteral("https://service.invalid/api/file"));
    jar.setCookiesFromUrl(reply.header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>(), url);
    for (const QNetworkCookie &cookie : jar.cookiesForUrl(url))
        cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
}

void throttle(FuzzSupport::InputReader &input)
{
    const QString value = QString::fromUtf8(input.rest());
    ServerThrottle &throttle = ServerThrottle::instance();
    throttle.setMillisecondsPerSecond(1 + int(value.size() % 5000));
    throttle.startSyncDelay(value.toLongLong());
    check(throttle.syncDelayTimer()->interval() >= 0);
    throttle.syncDelayTimer()->stop();
    throttle.startLoginDelay(value.toLongLong());
    throttle.loginDelayTimer()->stop();
}

QString downloadTemplate()
{
    return QDir::tempPath() + QStringLiteral("/kelvara-fuzz-download-XXXXXX");
}

// Either the input's bytes as the reply, or a real cipher text of them cut into the input's pieces.
void download(FuzzSupport::InputReader &input)
{
    const QByteArray key(32, 'd');
    const bool encryptFirst = input.byte() & 1;
    const QByteArray ivText = input.bytes(32);
    const QByteArray splits = input.part();
    const QByteArray plain = input.rest();

    DownloadFile file(downloadTemplate(), key);
    QByteArray reply = plain;
    QString iv = QString::fromLatin1(ivText);
    if (encryptFirst) {
        const QByteArray ivBytes = QByteArray(16, 'i');
        check(AESCBCCalculator(key).encrypt(plain, reply, ivBytes));
        iv = QString::fromLatin1(ivBytes.toHex());
        file.setExpectedPlainSize(plain.size());
    }
    if (!file.initialize(iv)) {
        check(!encryptFirst);
        return;
    }
    qsizetype offset = 0;
    bool accepted = true;
    for (qsizetype i = 0; offset < reply.size() && accepted; ++i) {
        const qsizetype length = splits.isEmpty() ? reply.size() : 1 + qsizetype(quint8(splits.at(i % splits.size())));
        accepted = file.update(reply.mid(offset, length));
        offset += length;
    }
    const bool finished = accepted && file.finish();
    if (!encryptFirst)
        return;
    check(finished);
    QFile written(file.path());
    check(written.open(QIODevice::ReadOnly));
    check(written.readAll() == plain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUpQt();
    FuzzSupport::InputReader input(data, size);
    switch (input.byte() % 4) {
    case 0:
        readResponse(input);
        break;
    case 1:
        throttle(input);
        break;
    case 2:
        download(input);
        break;
    default:
        replyHead(input);
        break;
    }
    return 0;
}
