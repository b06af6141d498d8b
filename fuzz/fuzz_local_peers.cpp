// What other local processes send the client: the frames of the single-instance socket, the request a
// second instance forwards, the command line itself, and the lines of the crash pipe.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <cstdlib>

#include "CommandLine.h"
#include "CrashGenerationServer.h"
#include "FuzzSupport.h"
#include "IInstanceChannel.h"
#include "InstanceMessageFrames.h"
#include "OptionalCommandLineParametersTO.h"

namespace {

// Ends the process through abort() instead of assert(), so a condition still counts in builds with
// NDEBUG, and calls with side effects placed inside it, such as server->start(), still run.
void check(bool condition)
{
    if (!condition)
        abort();
}

const QString blockName = QStringLiteral("kelvara-fuzz-block");

void frames(FuzzSupport::InputReader &input)
{
    const QByteArray frame = input.bytes(8);
    const quint64 length = InstanceMessageFrames::readLength(frame);
    // A shorter input cannot equal a full frame, so only eight whole bytes must come back
    // unchanged from the length read out of them.
    if (frame.size() == 8)
        check(InstanceMessageFrames::lengthFrame(length) == frame);
    const QByteArray body = input.rest();
    const InstanceMessageFrames::Introduction read = InstanceMessageFrames::parseIntroduction(body, blockName);
    // An accepted body must be byte for byte what the writer produces, so a parser that let extra
    // trailing bytes pass would abort here.
    if (read.valid)
        check(InstanceMessageFrames::introduction(blockName, read.kind, read.index) == body);
    // What the client writes, it reads back.
    const auto kind = InstanceConnectionKind(quint8(length % 4));
    // Kind and index both derive from the length: 0x100000006 gives kind 2 (its remainder by 4)
    // and index 6 (its low 32 bits).
    const InstanceMessageFrames::Introduction again = InstanceMessageFrames::parseIntroduction(
        InstanceMessageFrames::introduction(blockName, kind, quint32(length)), blockName);
    check(again.valid && again.kind == kind && again.index == quint32(length));
}

// Claims to be a secondary instance and accepts every message, so parsing can take the forwarding
// path with no primary running.
class SecondaryChannel : public IInstanceChannel
{
public:
    bool isSecondaryInstance() const override { return true; }
    bool sendToPrimary(const QByteArray &message, int) override
    {
        sent = message;
        return true;
    }
    QByteArray sent;
};

void forwardedRequest(FuzzSupport::InputReader &input)
{
    const QByteArray bytes = input.rest();
    // Bytes that are not a JSON object become an empty object here, so fromJson() below has to
    // cope with that too.
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    OptionalCommandLineParametersTO request;
    if (!request.fromJson(object))
        return;
    OptionalCommandLineParametersTO again;
    check(again.fromJson(QJsonDocument::fromJson(request.toJsonString().toUtf8()).object()));
    check(again.op() == request.op() && again.fullPathName() == request.fullPathName());
}

void commandLine(FuzzSupport::InputReader &input)
{
    const bool deepLinks = input.byte() & 1;
    const bool secondary = input.byte() & 1;
    QStringList arguments{QStringLiteral("Kelvara")};
    while (!input.atEnd())
        arguments.append(QString::fromUtf8(input.part()));
    SecondaryChannel channel;
    const OptionalCommandLineParametersTO parsed =
        CommandLine::parseCommandLine(arguments, secondary ? &channel : nullptr, deepLinks, QDir::tempPath());
    if (!parsed.isEmpty())
        check(QDir::isAbsolutePath(parsed.fullPathName()) || parsed.fullPathName().isEmpty());
    // This is set on the class, not on an object, so it would outlast the call; 0 gives the next
    // input in this process the same start.
    CommandLine::setTerminating(0);
}

void crashPipe(FuzzSupport::InputReader &input)
{
    static QTemporaryDir folder;
    // Created on the first input and kept for later ones, as is the folder that holds its socket
    // and dumps.
    static CrashGenerationServer *server = nullptr;
    if (!server) {
        server = new CrashGenerationServer(folder.filePath(QStringLiteral("crash.sock")), {},
                                           folder.filePath(QStringLiteral("dumps")));
        check(server->start());
    }
    QLocalSocket client;
    client.connectToServer(server->socketPath());
    check(client.waitForConnected(2000));
    client.write(input.rest());
    client.flush();
    QElapsedTimer clock;
    clock.start();
    // Short waits alternate with event processing so that a reader living on this thread gets its
    // turn to drain the socket; after two seconds the rest is given up.
    while (client.bytesToWrite() > 0 && clock.elapsed() < 2000) {
        client.waitForBytesWritten(10);
        QCoreApplication::processEvents();
    }
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    client.disconnectFromServer();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // processEvents() leaves deleteLater() objects alone when no event loop is running, so without
    // this they would pile up from input to input.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::setUpQt();
    FuzzSupport::InputReader input(data, size);
    // The first byte is used up by the choice: 6 leaves 2 and runs commandLine on what follows.
    switch (input.byte() % 4) {
    case 0: frames(input); break;
    case 1: forwardedRequest(input); break;
    case 2: commandLine(input); break;
    default: crashPipe(input); break;
    }
    return 0;
}
