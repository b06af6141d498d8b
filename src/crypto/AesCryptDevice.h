#pragma once

#include "CipherCalculator.h"

#include <QByteArray>
#include <QIODevice>

// Read-only device that delivers the AES-256-CBC (PKCS#7) encryption of a source device while
// it is read, so an upload can stream cipher text with a length known up front.
// One pass over the source: positioning neither restarts the cipher nor rereads the source.
class AesCryptDevice : public QIODevice
{
    Q_OBJECT
public:
    AesCryptDevice(const QByteArray &key, const QByteArray &iv, QIODevice *source, QObject *parent = nullptr);
    ~AesCryptDevice() override;

    bool isSequential() const override;
    bool open(OpenMode mode) override;
    void close() override;
    // The length of the padded cipher text of the whole source.
    qint64 size() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    qint64 deliverPending(char *data, qint64 room);

    QIODevice *m_source;
    QByteArray m_pending;
    QByteArray m_key;
    CipherCalculator m_cipher;
    bool m_cipherReady = false;
    bool m_finished = false;
};
