#include "UploadCipherDevice.h"

#include <cstring>

#include <QCryptographicHash>

#include "CipherCalculator.h"
#include "DigestThread.h"

namespace {
// What the worker reads and encrypts at a time, and how many such blocks may wait to be read: enough
// that the reader never waits while the worker keeps up, little enough that memory stays flat.
constexpr qint64 blockSize = 1024 * 1024;
constexpr std::size_t blocksAhead = 2;
constexpr qint64 cipherBlock = 16;
// Files up to this size are encrypted at once when opened: two threads would cost more to start
// than the whole file takes.
constexpr qint64 encryptedAtOnce = 64 * 1024;
} // namespace

UploadCipherDevice::UploadCipherDevice(const QString &path, const QByteArray &key, const QByteArray &iv,
                                       QObject *parent)
    : QIODevice(parent), m_file(path), m_key(key), m_iv(iv)
{
}

UploadCipherDevice::~UploadCipherDevice()
{
    close();
    m_key.fill('\0');
}

bool UploadCipherDevice::open(OpenMode mode)
{
    if (isOpen() || (mode & ReadWrite) != ReadOnly)
        return false;
    m_sourceOpened = m_file.open(QIODevice::ReadOnly);
    if (!m_sourceOpened)
        return false;
    if (::fstat(m_file.handle(), &m_openedAs) != 0)
        m_openedAs = {};
    m_size = cipherBlock * (m_file.size() / cipherBlock + 1);
    if (!(m_file.size() <= encryptedAtOnce ? encryptAtOnce() : startWorker())) {
        m_file.close();
        return false;
    }
    // Unbuffered: Qt's own buffer would only copy every piece once more.
    setOpenMode(mode | Unbuffered);
    return true;
}

bool UploadCipherDevice::seek(qint64 position)
{
    // Going back would need the cipher text once more. Refused, a request that broke off while
    // sending fails at once instead of going out again short of its body.
    return position == pos() && QIODevice::seek(position);
}

bool UploadCipherDevice::startWorker()
{
    auto cipher = std::make_shared<CipherCalculator>();
    if (!cipher->encryptInit(EVP_aes_256_cbc(), m_key, m_iv))
        return false;
    m_blocks.clear();
    m_frontTaken = 0;
    m_encryptedAll = m_failed = m_stopping = false;
    m_sentDigest.clear();
    m_plainDigest = std::make_unique<DigestThread>();
    m_worker = std::thread([this, cipher]() {
        // The worker alone touches the file, the cipher and the digest until it is stopped.
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_changed.wait(lock, [this]() { return m_stopping || m_blocks.size() < blocksAhead; });
                if (m_stopping)
                    return;
            }
            // A block of its own each time: the digest thread reads it while it is encrypted here.
            // No larger than what is left, so a small file takes little; the last read finds the end.
            const qint64 left = m_file.size() - m_file.pos();
            QByteArray plain(qBound(cipherBlock, left, blockSize), Qt::Uninitialized);
            const qint64 read = m_file.read(plain.data(), plain.size());
            bool ok = read >= 0;
            const bool last = read == 0;
            if (ok && read > 0) {
                plain.truncate(read);
                m_plainDigest->add(plain);
                ok = cipher->encryptUpdate(plain);
            }
            if (ok && last)
                ok = cipher->encryptFinal();
            const QByteArray block = ok ? cipher->takeOutput() : QByteArray();
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (!ok) {
                    m_failed = true;
                } else {
                    if (!block.isEmpty())
                        m_blocks.push_back(block);
                    m_encryptedAll = last;
                }
                m_changed.notify_all();
                if (m_failed)
                    return;
            }
            if (last) {
                // Read by sentChecksum() only once this thread has ended.
                m_sentDigest = m_plainDigest->finish();
                return;
            }
        }
    });
    return true;
}

bool UploadCipherDevice::encryptAtOnce()
{
    CipherCalculator cipher;
    if (!cipher.encryptInit(EVP_aes_256_cbc(), m_key, m_iv))
        return false;
    m_blocks.clear();
    m_frontTaken = 0;
    m_encryptedAll = m_failed = m_stopping = false;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // As the worker does: read up to the end found, even past the size it had when opened.
    QByteArray plain(encryptedAtOnce, Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const qint64 read = m_file.read(plain.data(), plain.size());
        if (read <= 0) {
            ok = read == 0 && cipher.encryptFinal();
            break;
        }
        digest.addData(QByteArrayView(plain.constData(), read));
        if (!cipher.encryptUpdate(QByteArray(plain.constData(), read))) {
            ok = false;
            break;
        }
    }
    plain.fill('\0');
    if (!ok) {
        // As a worker's failure shows: the first read fails.
        m_failed = true;
        return true;
    }
    const QByteArray block = cipher.takeOutput();
    if (!block.isEmpty())
        m_blocks.push_back(block);
    m_encryptedAll = true;
    m_sentDigest = digest.result();
    return true;
}

void UploadCipherDevice::stopWorker()
{
    if (!m_worker.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_worker.join();
}

QString UploadCipherDevice::sentChecksum()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_encryptedAll || m_failed)
            return {};
    }
    // Past its last block the worker only waits for the digest, so this returns soon.
    if (m_worker.joinable())
        m_worker.join();
    if (m_sentDigest.isEmpty() || !sourceUnchanged())
        return {};
    return QStringLiteral("sha256:") + QString::fromLatin1(m_sentDigest.toHex());
}

bool UploadCipherDevice::sourceUnchanged() const
{
    // What was read is the file as it is now only where nothing has written to it or put another
    // file in its place since it was opened.
    struct stat now = {};
    if (m_openedAs.st_ino == 0 || ::stat(QFile::encodeName(m_file.fileName()).constData(), &now) != 0)
        return false;
    const auto sameTime = [](const timespec &a, const timespec &b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return now.st_dev == m_openedAs.st_dev && now.st_ino == m_openedAs.st_ino && now.st_size == m_openedAs.st_size &&
           sameTime(now.st_mtim, m_openedAs.st_mtim) && sameTime(now.st_ctim, m_openedAs.st_ctim);
}

void UploadCipherDevice::close()
{
    if (!isOpen())
        return;
    stopWorker();
    m_plainDigest.reset();
    m_file.close();
    m_blocks.clear();
    QIODevice::close();
}

qint64 UploadCipherDevice::readData(char *data, qint64 maxSize)
{
    std::unique_lock<std::mutex> lock(m_lock);
    qint64 delivered = 0;
    while (delivered < maxSize) {
        // Waits only while the worker still encrypts the very next block.
        if (delivered == 0)
            m_changed.wait(lock, [this]() { return !m_blocks.empty() || m_encryptedAll || m_failed; });
        if (m_failed)
            return -1;
        if (m_blocks.empty())
            break;
        const QByteArray &front = m_blocks.front();
        const qint64 count = qMin<qint64>(maxSize - delivered, front.size() - m_frontTaken);
        std::memcpy(data + delivered, front.constData() + m_frontTaken, std::size_t(count));
        delivered += count;
        m_frontTaken += count;
        if (m_frontTaken == front.size()) {
            m_blocks.pop_front();
            m_frontTaken = 0;
            m_changed.notify_all();
        }
    }
    return delivered;
}
