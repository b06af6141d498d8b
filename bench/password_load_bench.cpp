// Prints the time from the gateway's reply with 10,000 passwords of one team safe to the password
// controller's passwordsReady, beside a plain loop, in the same run, that parses the same reply body with
// QJsonDocument and base64-decodes, decrypts (OpenSSL, AES-256-CBC) and parses its 10,000 contents.
// The ratio of the two is the figure; the load should stay within 3 times the loop.
// Run:  QT_QPA_PLATFORM=offscreen build-tests/bin/password_load_bench
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTextStream>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ApiTarvekRI.h"
#include "ControllerFixture.h"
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
} // namespace

int main(int argc, char **argv)
{
    TestApplication app(argc, argv);
    TestApplication::loadBuiltInConfiguration();
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (splitClock && text.startsWith(QLatin1String("SafeChain::on_getPasswords_tarvek ok")))
            listReadyAtMs = double(splitClock->nsecsElapsed()) / 1e6;
        if (type >= QtWarningMsg)
            QTextStream(stderr) << text << Qt::endl;
    });
    ControllerFixture f;
    if (!f.service.loggedIn) {
        out << "login failed: " << f.service.loginError << Qt::endl;
        return 1;
    }
    f.controller.setView(&f.view);
    FileSafes safes;
    safes.fileSafes = {ControllerFixture::fileSafe("TEAM", "Alpha team", teamSafe, 1)};
    f.controller.on_getFileSafes(safes);
    f.service.store().addTeamSafe(teamSafe);

    const QByteArray key = f.service.key();
    const QByteArray iv = randomBytes(16);
    FakeReply reply = FakeReply::success(replyData(key, iv));
    reply.withHeader("X-Transport-IV", iv.toBase64());
    const QString passwordsPath = FakePasswords::gatewayRoot() + QStringLiteral("/passwords/TEAM/%1").arg(teamSafe);

    QElapsedTimer sinceReply;
    splitClock = &sinceReply;
    QObject::connect(&f.service.fake(), &FakeService::requestReceived, [&](const QString &path) {
        if (path == passwordsPath)
            sinceReply.start();
    });
    double lastLoadMs = 0;
    QObject::connect(&f.controller, &PasswordController::passwordsReady,
                     [&] { lastLoadMs = double(sinceReply.nsecsElapsed()) / 1e6; });

    std::vector<double> loads;
    std::vector<double> reads;
    std::vector<double> loops;
    for (int run = 0; run < runs; ++run) {
        f.service.resetRequests();
        f.service.fake().script(passwordsPath, reply);
        const int pages = f.view.pagesRefreshed;
        f.controller.doGetPasswords();
        if (!f.waitForLoad(pages, 120000) || f.controller.getPasswordData()->passwordTableModel->rowCount() != passwordCount) {
            out << "the load did not complete" << Qt::endl;
            return 1;
        }
        loads.push_back(lastLoadMs);
        reads.push_back(listReadyAtMs);
        loops.push_back(plainLoopMs(reply.body, key, iv));
    }
    const double load = median(loads);
    const double loop = median(loops);
    out << "reply body: " << reply.body.size() / 1024 << " KiB, " << passwordCount << " passwords, median of " << runs
        << " runs" << Qt::endl;
    out << "load, reply to passwordsReady: " << load << " ms" << Qt::endl;
    out << "  of it: reply read into the list " << median(reads) << " ms, rows and categories "
        << load - median(reads) << " ms" << Qt::endl;
    out << "plain loop (parse, base64, decrypt, parse): " << loop << " ms" << Qt::endl;
    out << "ratio: " << load / loop << " (target: at most 3)" << Qt::endl;
    return 0;
}
