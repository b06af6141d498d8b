#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTemporaryFile>

#include <limits>

#include "CipherCalculator.h"
#include "DigestCalculator.h"

// The receiving end of one download: decrypts the pieces of the reply as they arrive into a
// temporary file of its own beside the target, and puts it in place only when asked. Unless that
// succeeded, the temporary file is removed with this object.
class DownloadFile : public QObject
{
public:
    // nameTemplate: the temporary file's path, whose last "XXXXXX" becomes a unique part.
    DownloadFile(const QString &nameTemplate, const QByteArray &key);
    ~DownloadFile() override;

    // Starts decryption with the IV of the reply (32 hexadecimal digits) and creates the file.
    bool initialize(const QString &ivText);
    bool isInitialized() const { return m_initialized; }
    // The most cipher text this download may bring: that of the plain size the caller expects.
    // update() fails on the first piece beyond it, so a server cannot fill the disk.
    void setExpectedPlainSize(qint64 plainSize);
    qint64 maximumCipherSize() const { return m_maximumCipherSize; }
    bool isOverSize(qint64 cipherBytes) const { return cipherBytes > m_maximumCipherSize; }
    bool hasTooMuch() const { return isOverSize(m_cipherReceived); }
    bool update(const QByteArray &bytes);
    // Checks the padding of the last block, writes it and closes the file.
    bool finish();
    qint64 fileSize() const;
    // "sha256:" and the digest of the plain text written, in the form FileUtil gives; empty until
    // finish() succeeded. Worked out while writing, so the file need not be read once more.
    QString checksum() const { return m_checksum; }
    // Moves the file over the target in one step; a failed move leaves the target as it was.
    bool rename(const QString &target);
    // The temporary file; empty before initialize.
    QString path() const { return m_path; }

private:
    bool writePlain(const char *where);

    QString m_path;
    QByteArray m_key;
    CipherCalculator m_cipher;
    DigestCalculator m_digest{EVP_sha256()};
    QString m_checksum;
    bool m_initialized = false;
    bool m_failed = false;
    qint64 m_maximumCipherSize = std::numeric_limits<qint64>::max();
    qint64 m_cipherReceived = 0;
    QTemporaryFile m_file;
    bool m_renameSucceeded = false;
};
