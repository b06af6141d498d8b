// Prints the time from the gateway's complete reply with 10,000 passwords of one team safe to the password
// controller's passwordsReady, beside a plain loop, in the same run, that parses the same reply body with
// QJsonDocument and base64-decodes, decrypts (OpenSSL, AES-256-CBC) and parses its 10,000 contents.
// The ratio of the two is the figure; the load should stay within 3 times the loop.
// The fake runs in a child process (this program with --serve), so the figures are the client's own; the
// clock starts when the network layer has the whole body, as the loop starts from the body in memory.
// Run:  QT_QPA_PLATFORM=offscreen build-rel/bin/password_load_bench
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextStream>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ApiTarvekRI.h"
#include "ControllerFixture.h"
#include "FakeServiceChild.h"
#include "RandomBytes.h"
#include "TestApplication.h"

namespace {
constexpr int passwordCount = 10000;
constexpr int teamSafe = 12;
constexpr int runs = 5;
QTextStream out(stdout);

QByteArray contentOf(int index)
{
    return compactJson(QJsonObject{{"title", QStringLiteral("Entry %1").arg(index)},
                                   {"username", QStringLiteral("user%1@example.org").arg(index)},
                                   {"password", QStringLiteral("secret-%1-xyz").arg(index)},
                                   {"comment", QStringLiteral("comment of entry %1").arg(index)},
                                   {"url", QStringLiteral("https://site%1.example").arg(index)}});
}

// The gateway's answer for one safe, built once, so the fake only sends bytes.
QJsonObject replyData(const QByteArray &key, const QByteArray &iv)
{
    QJsonArray passwords;
    for (int i = 0; i < passwordCount; ++i)
        passwords.append(QJsonObject{{"id", 1000 + i},
                                     {"safeId", QJsonObject{{"type", "TEAM"}, {"id", teamSafe}}},
                                     {"version", 1},
                                     {"createdTimestamp", "2026-03-01T10:00:00Z"},
                                     {"modifiedTimestamp", "2026-03-01T10:00:00Z"},
                                     {"content", encryptedContent(contentOf(i), key, iv)},
                                     {"categoryIds", QJsonArray()}});
    return QJsonObject{{"passwords", passwords}};
}

QByteArray decrypt(const QByteArray &cipherText, const QByteArray &key, const QByteArray &iv)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            &EVP_CIPHER_CTX_free);
    QByteArray plain(cipherText.size() + 16, Qt::Uninitialized);
    int length = 0;
    int last = 0;
    const auto *in = reinterpret_cast<const unsigned char *>(cipherText.constData());
    auto *target = reinterpret_cast<unsigned char *>(plain.data());
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) != 1 ||
        EVP_DecryptUpdate(context.get(), target, &length, in, int(cipherText.size())) != 1 ||
        EVP_DecryptFinal_ex(context.get(), target + length, &last) != 1)
        return QByteArray();
    plain.resize(length + last);
    return plain;
}

// The reference: what any reader of the reply has to do at least.
double plainLoopMs(const QByteArray &body, const QByteArray &key, const QByteArray &iv)
{
    QElapsedTimer timer;
    timer.start();
    const QJsonArray passwords =
        QJsonDocument::fromJson(body).object().value("data").toObject().value("passwords").toArray();
    int parsed = 0;
    for (const QJsonValue &entry : passwords) {
        const QByteArray cipherText = QByteArray::fromBase64(entry.toObject().value("content").toString().toLatin1());
        if (QJsonDocument::fromJson(decrypt(cipherText, key, iv)).isObject())
            ++parsed;
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (parsed != passwordCount)
        out << "plain loop read only " << parsed << " contents" << Qt::endl;
    return ms;
}

// When the safe chain received the parsed list: splits the load into reading the reply and building rows.
QElapsedTimer *splitClock = nullptr;
double listReadyAtMs = 0;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The child: the fake service with the test account and the team safe. Each line "SCRIPT <path> <body file>
// <IV>" on stdin makes the body the answer on the path; it then prints "SCRIPTED".
int serve(const QString &folder)
{
    FakeService service;
    if (!service.start(folder + QStringLiteral("/certificates"))) {
        QTextStream(stderr) << service.errorString() << Qt::endl;
        return 1;
    }
    service.login().addAccount(LoginFixture::accountName, LoginFixture::password,
                               QByteArray::fromHex("00a1b2c3d4e5f60718293a4b"), {QStringLiteral("1000")});
    service.passwords().addTeamSafe(teamSafe);
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        const QStringList command = QString::fromLatin1(input.readLine()).trimmed().split(QLatin1Char(' '));
        if (command.size() != 4 || command.first() != QLatin1String("SCRIPT")) {
            QCoreApplication::quit();
            return;
        }
        QFile bodyFile(command.at(2));
        bodyFile.open(QIODevice::ReadOnly);
        FakeReply reply = FakeReply::raw(bodyFile.readAll(), 200, "application/json");
        reply.withHeader("X-Transport-IV", command.at(3).toLatin1());
        service.script(command.at(1), reply);
        out << "SCRIPTED" << Qt::endl;
    });
    out << "READY " << service.port() << ' ' << service.certificates().caCertificatePath() << Qt::endl;
    return QCoreApplication::exec();
}

// A password controller over the real interfaces, logged in to the fake in the child over HTTPS.
struct RemoteController
{
    explicit RemoteController(const QString &baseUrl)
        : session(baseUrl), loginRI(nullptr, nullptr, &session, LoginFixture::device(), nullptr),
          syncApi(&session, nullptr), gateway(&session, nullptr), quotaRI(QStringLiteral("/quota"), &session, nullptr),
          controller(&session, &syncApi, &gateway, &quotaRI, &lockPolicy, nullptr, nullptr)
    {
    }

    EmptyResult logIn()
    {
        ResultRecorder<Nothing> recorder;
        loginRI.doLogin(User(1, QString::fromLatin1(LoginFixture::accountName), LoginFixture::serverId, QDateTime()),
                        QString::fromLatin1(LoginFixture::password),
                        Callback<Nothing>(&recorder, &ResultRecorder<Nothing>::onResult));
        if (!recorder.waitForResult(60000))
            return EmptyResult(ERR_INTERNAL_ERROR, QStringLiteral("no result delivered"));
        return recorder.last();
    }

    LoopbackSession session;
    LoginRI loginRI;
    DravoPasswordRI syncApi;
    TarvekPasswordRI gateway;
    ApiTarvekRI quotaRI;
    OpenLockPolicy lockPolicy;
    PasswordController controller;
    RecordingPasswordsView view;
};

// Makes the body the fake's answer on the path and waits until the child confirms.
bool scriptInChild(QProcess &server, const QString &path, const QString &bodyFile, const QByteArray &iv)
{
    server.write(QStringLiteral("SCRIPT %1 %2 %3\n").arg(path, bodyFile, QString::fromLatin1(iv.toBase64())).toLatin1());
    return server.waitForReadyRead(60000) && server.readLine().trimmed() == "SCRIPTED";
}
} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption serveOption(QStringLiteral("serve"), QStringLiteral("Run the fake service (internal)."),
                                         QStringLiteral("folder"));
    parser.addOption(serveOption);
    parser.process(app);
    if (parser.isSet(serveOption))
        return serve(parser.value(serveOption));

    TestApplication::loadBuiltInConfiguration();
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (splitClock && text.startsWith(QLatin1String("SafeChain::on_getPasswords_tarvek ok")))
            listReadyAtMs = double(splitClock->nsecsElapsed()) / 1e6;
        if (type >= QtWarningMsg)
            QTextStream(stderr) << text << Qt::endl;
    });
    QTemporaryDir folder;
    QProcess server;
    const QStringList ready =
        startFakeServiceChild(server, {QStringLiteral("--serve"), folder.path()}, "password_load_bench", 2);
    if (ready.isEmpty())
        return 1;
    RemoteController f(QStringLiteral("https://127.0.0.1:%1").arg(ready.at(0)));
    const EmptyResult login = f.logIn();
    if (!login.isSuccess() || f.session.sessionKey().size() != 32) {
        out << "login failed: " << login.message() << Qt::endl;
        return 1;
    }
    f.controller.setView(&f.view);
    FileSafes safes;
    safes.fileSafes = {ControllerFixture::fileSafe("TEAM", "Alpha team", teamSafe, 1)};
    f.controller.on_getFileSafes(safes);

    const QByteArray key = f.session.sessionKey();
    const QByteArray iv = randomBytes(16);
    const QByteArray body = FakeReply::success(replyData(key, iv)).body;
    const QString bodyFile = folder.filePath(QStringLiteral("passwords.json"));
    QFile written(bodyFile);
    if (!written.open(QIODevice::WriteOnly) || written.write(body) != body.size()) {
        out << "cannot write " << bodyFile << Qt::endl;
        return 1;
    }
    written.close();
    const QString passwordsPath = FakePasswords::gatewayRoot() + QStringLiteral("/passwords/TEAM/%1").arg(teamSafe);

    // The network layer's finished comes before the request's own handling of the reply.
    QElapsedTimer sinceReply;
    splitClock = &sinceReply;
    QObject::connect(f.session.networkAccessManager(), &QNetworkAccessManager::finished, [&](QNetworkReply *reply) {
        if (reply->url().path() == passwordsPath)
            sinceReply.start();
    });
    double lastLoadMs = 0;
    QObject::connect(&f.controller, &PasswordController::passwordsReady,
                     [&] { lastLoadMs = double(sinceReply.nsecsElapsed()) / 1e6; });

    std::vector<double> loads;
    std::vector<double> reads;
    std::vector<double> loops;
    for (int run = 0; run < runs; ++run) {
        Request::syncDelayTimer()->stop();
        Request::loginDelayTimer()->stop();
        if (!scriptInChild(server, passwordsPath, bodyFile, iv)) {
            out << "the fake service did not take the reply" << Qt::endl;
            return 1;
        }
        sinceReply.invalidate();
        const int pages = f.view.pagesRefreshed;
        f.controller.doGetPasswords();
        if (!QTest::qWaitFor([&] { return f.view.pagesRefreshed > pages; }, 120000) ||
            f.controller.getPasswordData()->passwordTableModel->rowCount() != passwordCount || !sinceReply.isValid()) {
            out << "the load did not complete" << Qt::endl;
            return 1;
        }
        loads.push_back(lastLoadMs);
        reads.push_back(listReadyAtMs);
        loops.push_back(plainLoopMs(body, key, iv));
    }
    server.closeWriteChannel();
    server.waitForFinished(10000);
    const double load = median(loads);
    const double loop = median(loops);
    out << "reply body: " << body.size() / 1024 << " KiB, " << passwordCount << " passwords, median of " << runs
        << " runs, fake service in a child process" << Qt::endl;
    out << "load, reply complete to passwordsReady: " << load << " ms" << Qt::endl;
    out << "  of it: reply read into the list " << median(reads) << " ms, rows and categories "
        << load - median(reads) << " ms" << Qt::endl;
    out << "plain loop (parse, base64, decrypt, parse): " << loop << " ms" << Qt::endl;
    out << "ratio: " << load / loop << " (target: at most 3)" << Qt::endl;
    return 0;
}
