#include "UploadCipherDevice.h"

#include <cstring>

#include "CipherCalculator.h"

namespace {
// What the worker reads and encrypts at a time, and how many such blocks may wait to be read: enough
// that the reader never waits while the worker keeps up, little enough that memory stays flat.
constexpr qint64 blockSize = 1024 * 1024;
constexpr std::size_t blocksAhead = 2;
constexpr qint64 cipherBlock = 16;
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
    m_size = cipherBlock * (m_file.size() / cipherBlock + 1);
    if (!startWorker()) {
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
    m_worker = std::thread([this, cipher]() {
        // The worker alone touches the file and the cipher until it is stopped.
        QByteArray plain(blockSize, Qt::Uninitialized);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_lock);
                m_changed.wait(lock, [this]() { return m_stopping || m_blocks.size() < blocksAhead; });
                if (m_stopping)
                    return;
            }
            const qint64 read = m_file.read(plain.data(), plain.size());
            bool ok = read >= 0;
            const bool last = read == 0;
            if (ok && read > 0)
                ok = cipher->encryptUpdate(QByteArray::fromRawData(plain.constData(), read));
            if (ok && last)
                ok = cipher->encryptFinal();
            const QByteArray block = ok ? cipher->takeOutput() : QByteArray();
            std::lock_guard<std::mutex> lock(m_lock);
            if (!ok) {
                m_failed = true;
            } else {
                if (!block.isEmpty())
                    m_blocks.push_back(block);
                m_encryptedAll = last;
            }
            m_changed.notify_all();
            if (m_failed || m_encryptedAll)
                return;
        }
    });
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

void UploadCipherDevice::close()
{
    if (!isOpen())
        return;
    stopWorker();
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
