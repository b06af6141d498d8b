#include "DownloadFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

#include "EncryptionKinds.h"
#include "FileUtil.h"

namespace {
constexpr int ivKind = 1;
// The reply comes in pieces of a few kilobytes; the worker is woken for a mebibyte at a time, and at
// most this much may wait for it before the receiving thread waits in turn.
constexpr qsizetype handOverSize = 1024 * 1024;
constexpr qint64 maxQueued = 4 * 1024 * 1024;
} // namespace

DownloadFile::DownloadFile(const QString &nameTemplate, const QByteArray &key) : m_key(key), m_file(nameTemplate)
{
    // Removal is decided here, not by the temporary file: it must stay when it became the target.
    m_file.setAutoRemove(false);
}

DownloadFile::~DownloadFile()
{
    stopWorker(true);
    if (!m_renameSucceeded && !m_path.isEmpty()) {
        m_file.close();
        QFile::remove(m_path);
    }
    m_path.clear();
    m_key.fill('\0');
    m_key.clear();
    m_initialized = false;
}

bool DownloadFile::initialize(const QString &ivText)
{
    const int digits = 2 * ivSizeByKind.value(ivKind, 0);
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]*$"));
    if (digits == 0 || ivText.size() != digits || !hexDigits.match(ivText).hasMatch())
        return false;
    const QByteArray iv = QByteArray::fromHex(ivText.toLatin1());
    if (!m_cipher.decryptInit(EVP_aes_256_cbc(), m_key, iv))
        return false;
    // Created exclusively under a fresh name, so no file of the user's is ever opened for writing.
    if (!m_file.open())
        return false;
    m_path = m_file.fileName();
    m_initialized = true;
    return true;
}

void DownloadFile::setExpectedPlainSize(qint64 plainSize)
{
    // PKCS#7 always adds 1 to 16 bytes.
    m_maximumCipherSize = 16 * (std::max<qint64>(0, plainSize) / 16 + 1);
}

bool DownloadFile::update(const QByteArray &bytes)
{
    m_cipherReceived += bytes.size();
    if (isOverSize(m_cipherReceived)) {
        qWarning() << "DownloadFile::update: more cipher text than expected, at most" << m_maximumCipherSize;
        m_failed = true;
        return false;
    }
    if (!m_initialized || m_failed || m_workerFailed) {
        m_failed = true;
        return false;
    }
    if (m_gathered.isEmpty() && bytes.size() >= handOverSize) {
        // Large enough as it is: handed over without a copy.
        m_gathered = bytes;
    } else {
        // Room for a whole piece at once, so gathering does not copy it again and again as it grows.
        if (m_gathered.isEmpty())
            m_gathered.reserve(2 * handOverSize);
        m_gathered += bytes;
    }
    if (m_gathered.size() >= handOverSize)
        handOver();
    return true;
}

void DownloadFile::handOver()
{
    if (m_gathered.isEmpty())
        return;
    // Started with the first full piece: a small download is done by finish() alone.
    if (!m_worker.joinable())
        m_worker = std::thread(&DownloadFile::takePieces, this);
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this]() { return m_queued < maxQueued; });
    m_queued += m_gathered.size();
    m_pieces.push_back(std::exchange(m_gathered, QByteArray()));
    m_changed.notify_all();
}

void DownloadFile::takePieces()
{
    for (;;) {
        QByteArray piece;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this]() { return !m_pieces.empty() || m_closing; });
            if (m_pieces.empty() || m_discard)
                return;
            piece = std::move(m_pieces.front());
            m_pieces.pop_front();
            m_queued -= piece.size();
            m_changed.notify_all();
        }
        take(piece);
    }
}

void DownloadFile::take(const QByteArray &piece)
{
    // After a failed piece the rest would leave a gap; it is only counted off.
    if (!m_workerFailed && (!m_cipher.decryptUpdate(piece) || !writePlain("update")))
        m_workerFailed = true;
}

void DownloadFile::stopWorker(bool discard)
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closing = true;
        m_discard = discard;
    }
    m_changed.notify_all();
    m_worker.join();
}

bool DownloadFile::writePlain(const char *where)
{
    // The cipher's buffer is written and hashed in place and then kept for the next piece.
    const QByteArray plain = m_cipher.peekOutput();
    const qint64 written = m_file.write(plain);
    if (written != plain.size()) {
        qWarning("DownloadFile::%s: Invalid write: return value %d, expected %lld", where, int(written),
                 qlonglong(plain.size()));
        qDebug("DownloadFile::%s: Invalid write to %s", where, m_path.toLocal8Bit().constData());
        return false;
    }
    m_digest.addBytes(plain);
    m_cipher.dropOutput();
    return true;
}

bool DownloadFile::finish()
{
    if (m_worker.joinable()) {
        if (!m_failed)
            handOver();
        stopWorker(false);
    }
    if (m_initialized && !m_failed && !m_gathered.isEmpty())
        take(std::exchange(m_gathered, QByteArray()));
    // Without any cipher text there is no padding to check.
    // A piece that failed earlier leaves a gap in the content, whatever the last block says.
    if (!m_initialized || m_failed || m_workerFailed || !m_cipher.decryptFinal())
        return false;
    if (!writePlain("finish"))
        return false;
    if (!m_file.flush())
        return false;
    m_file.close();
    m_checksum = QStringLiteral("sha256:") + QString::fromLatin1(m_digest.result().toHex());
    return true;
}

qint64 DownloadFile::fileSize() const
{
    return m_path.isEmpty() ? 0 : QFileInfo(m_path).size();
}

bool DownloadFile::rename(const QString &target)
{
    // Only a finished download is put in place; the worker has stopped by then.
    stopWorker(true);
    m_file.close();
    if (m_path.isEmpty())
        return false;
    // The temporary file is private to its owner; the result gets the rights of the file it replaces,
    // or those of an ordinary new file.
    const QFileInfo old(target);
    QFile::setPermissions(m_path, old.isFile() ? old.permissions()
                                               : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                     QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);
    m_renameSucceeded = FileUtil::moveFile(m_path, target);
    return m_renameSucceeded;
}
