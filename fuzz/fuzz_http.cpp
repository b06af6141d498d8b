// What the client reads off an HTTP connection: the response reader, fed the same bytes once whole and
// once in pieces the input chooses, must come to the same state, head and body; the sync delay the
// throttle is asked for; and a download's decryption and padding check, which must give back exactly the
// plain text a good cipher text was made of and refuse, never crash on, any other.

#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdlib>

#include "AESCBCCalculator.h"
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
    switch (input.byte() % 3) {
    case 0: readResponse(input); break;
    case 1: throttle(input); break;
    default: download(input); break;
    }
    return 0;
}
