#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace QKeychain {

// One value per key in a settings object, for the alternative backend. The key is used as the
// settings key unchanged. Lives for one job.
class PlainTextStore
{
public:
    // Without a settings object, one is created with organisation = service and no application name.
    PlainTextStore(const QString &service, QSettings *settings);

    QVariant read(const QString &key);
    QByteArray readData(const QString &key);
    void write(const QString &key, const QByteArray &data);
    void remove(const QString &key);

    int error() const { return m_error; }
    QString errorString() const { return m_errorString; }

private:
    // The settings object's status becomes this store's error code and text.
    void takeStatus(const char *accessText, const char *formatText);

    std::unique_ptr<QSettings> m_ownSettings;
    QSettings *m_settings;
    QString m_errorString;
    int m_error = 0;
};

} // namespace QKeychain
