#include "DownloadFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include "EncryptionKinds.h"
#include "FileUtil.h"

namespace {
constexpr int ivKind = 1;
} // namespace

DownloadFile::DownloadFile(const QString &nameTemplate, const QByteArray &key) : m_key(key), m_file(nameTemplate)
{
    // Removal is decided here, not by the temporary file: it must stay when it became the target.
    m_file.setAutoRemove(false);
}

DownloadFile::~DownloadFile()
{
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
    if (!m_initialized || m_failed || !m_cipher.decryptUpdate(bytes)) {
        m_failed = true;
        return false;
    }
    m_failed = !writePlain("update");
    return !m_failed;
}

bool DownloadFile::writePlain(const char *where)
{
    const QByteArray plain = m_cipher.takeOutput();
    const qint64 written = m_file.write(plain);
    if (written != plain.size()) {
        qWarning("DownloadFile::%s: Invalid write: return value %d, expected %lld", where, int(written),
                 qlonglong(plain.size()));
        qDebug("DownloadFile::%s: Invalid write to %s", where, m_path.toLocal8Bit().constData());
        return false;
    }
    m_digest.addBytes(plain);
    return true;
}

bool DownloadFile::finish()
{
    // Without any cipher text there is no padding to check.
    // A piece that failed earlier leaves a gap in the content, whatever the last block says.
    if (!m_initialized || m_failed || !m_cipher.decryptFinal())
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
