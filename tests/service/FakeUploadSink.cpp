#include "FakeUploadSink.h"

#include <QRegularExpression>

FakeUploadSink::FakeUploadSink(const QString &partPath, const QByteArray &key, const QByteArray &ivText)
    : m_partPath(partPath), m_part(partPath)
{
    static const QRegularExpression ivForm(QStringLiteral("^[0-9a-fA-F]{32}$"));
    m_failed = !ivForm.match(QString::fromLatin1(ivText)).hasMatch() ||
               !m_cipher.start(false, key, QByteArray::fromHex(ivText)) || !m_part.open(QIODevice::WriteOnly);
}

FakeUploadSink::~FakeUploadSink()
{
    if (!m_taken) {
        m_part.close();
        QFile::remove(m_partPath);
    }
}

void FakeUploadSink::write(const QByteArray &cipherText)
{
    if (m_failed)
        return;
    const QByteArray plain = m_cipher.update(cipherText);
    m_failed = plain.isNull() || m_part.write(plain) != plain.size();
    m_hash.addData(plain);
    m_size += plain.size();
}

bool FakeUploadSink::finish()
{
    QByteArray last;
    m_failed = m_failed || !m_cipher.finish(last) || m_part.write(last) != last.size();
    m_hash.addData(last);
    m_size += last.size();
    m_part.close();
    return !m_failed;
}

bool FakeUploadSink::moveTo(const QString &path)
{
    QFile::remove(path);
    m_taken = QFile::rename(m_partPath, path);
    return m_taken;
}
