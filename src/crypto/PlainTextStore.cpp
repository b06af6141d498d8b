/*
 * Reads, writes and removes credential entries in a QSettings object, either the caller's or one
 * opened here for the service. Each operation leaves its result in m_error and m_errorString, with
 * 0 and an empty text for success. Changes are synced at once, so the result covers the actual
 * write.
 */
#include "PlainTextStore.h"

#include "PrivateFile.h"

#include <QCoreApplication>

namespace QKeychain {

namespace {
const char *const Context = "QKeychain::PlainTextStore";
}

PlainTextStore::PlainTextStore(const QString &service, QSettings *settings)
{
    if (!settings) {
        m_ownSettings = std::make_unique<QSettings>(service);
        // The entries are credentials: the file must not be readable by anyone else.
        PrivateFile::ensure(m_ownSettings->fileName());
    }
    // A caller's settings object is only borrowed and must outlive this store; m_ownSettings stays
    // empty then.
    m_settings = settings ? settings : m_ownSettings.get();
}

QVariant PlainTextStore::read(const QString &key)
{
    const QVariant value = m_settings->value(key);
    // A missing key gives an invalid QVariant, which counts as null. Code 8 is the one the
    // keychain jobs use for an absent entry.
    if (value.isNull()) {
        m_error = 8;
        m_errorString = QCoreApplication::translate("QKeychain::PlainTextStore", "Entry not found");
    } else {
        m_error = 0;
        m_errorString.clear();
    }
    return value;
}

QByteArray PlainTextStore::readData(const QString &key)
{
    return read(key).toByteArray();
}

// Translates the two texts only when needed; callers mark them with QT_TRANSLATE_NOOP so that the
// translation tools still find the literals.
void PlainTextStore::takeStatus(const char *accessText, const char *formatText)
{
    switch (m_settings->status()) {
    case QSettings::AccessError:
        m_error = 11;
        m_errorString = QCoreApplication::translate(Context, accessText);
        break;
    case QSettings::FormatError:
        m_error = 14;
        m_errorString = QCoreApplication::translate(Context, formatText);
        break;
    case QSettings::NoError:
        m_error = 0;
        m_errorString.clear();
        break;
    }
}

void PlainTextStore::write(const QString &key, const QByteArray &data)
{
    const char *accessText =
        QT_TRANSLATE_NOOP("QKeychain::PlainTextStore", "Could not store data in settings: access error");
    const char *formatText =
        QT_TRANSLATE_NOOP("QKeychain::PlainTextStore", "Could not store data in settings: format error");
    // A settings object that failed before cannot take the change: report that, never success.
    if (m_settings->status() != QSettings::NoError) {
        takeStatus(accessText, formatText);
        return;
    }
    m_settings->setValue(key, data);
    // setValue only changes memory. Without the sync, the status read next would not yet show a
    // failed write.
    m_settings->sync();
    takeStatus(accessText, formatText);
}

void PlainTextStore::remove(const QString &key)
{
    const char *accessText =
        QT_TRANSLATE_NOOP("QKeychain::PlainTextStore", "Could not delete data from settings: access error");
    const char *formatText =
        QT_TRANSLATE_NOOP("QKeychain::PlainTextStore", "Could not delete data from settings: format error");
    // As in write, an earlier failure is reported and the entry is left alone.
    if (m_settings->status() != QSettings::NoError) {
        takeStatus(accessText, formatText);
        return;
    }
    // QSettings also drops sub-settings, so removing "a" takes "a/b" with it.
    m_settings->remove(key);
    m_settings->sync();
    takeStatus(accessText, formatText);
}

} // namespace QKeychain
