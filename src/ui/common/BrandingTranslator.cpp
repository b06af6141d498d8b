#include "BrandingTranslator.h"

#include "ClientConfig.h"
#include "ConfigManager.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QtGlobal>

#include <cstring>

const QString BrandingTranslator::kResourceFolder = QStringLiteral(":/trl");

namespace {
constexpr int kLoggedLanguages = 5;

// The product names that the brands built here write in brand/appName, as lupdate is to find them: a catalogue
// gives each the form of its language in this context, and a name it has no form for is shown as the brand wrote it.
constexpr const char *kProductNameContext = "BrandingTranslator";
[[maybe_unused]] constexpr const char *kProductNames[] = {
    QT_TRANSLATE_NOOP("BrandingTranslator", "Kelvara desktop app"),
};

// The day the compiler ran, from its fixed form "Mmm dd yyyy" (English month, blank-padded day).
QDate compileDate()
{
    return QLocale::c().toDate(QStringLiteral(__DATE__).simplified(), QStringLiteral("MMM d yyyy"));
}

QMap<QString, QString> brandValues(ConfigManager *config, const QString &language)
{
    const QString fallbackEmail = ClientConfig::instance() ? ClientConfig::instance()->crashReportEmail : QString();
    const QDate built = compileDate();
    auto brand = [config](const char *key, const QString &fallback = QString()) {
        return config->readString(QStringLiteral("brand/") + QLatin1String(key), fallback);
    };
    return {
        {QStringLiteral("APP_NAME_INTERNAL"), brand("appNameInternal")},
        {QStringLiteral("APP_NAME"), brand("appName")},
        {QStringLiteral("SERVICE_NAME"), brand("serviceName")},
        {QStringLiteral("APP_VERSION"), brand("appVersion")},
        {QStringLiteral("APP_DEVSTAGE"), brand("devstage")},
        {QStringLiteral("APP_BASE_URL"), brand("baseUrl")},
        {QStringLiteral("APP_REV"), brand("appRev")},
        // The compiler's forms are "Mmm dd yyyy" (blank-padded day) and "hh:mm:ss"; the month is named in the
        // language of the texts.
        {QStringLiteral("BUILD_DATE"), built.isValid() ? BrandingTranslator::buildDate(built, QLocale(language))
                                                       : QStringLiteral(__DATE__)},
        {QStringLiteral("BUILD_TIME"), QStringLiteral(__TIME__)},
        {QStringLiteral("ORG_NAME"), brand("orgName")},
        {QStringLiteral("ORG_NAME_SHORT"), brand("orgNameShort")},
        {QStringLiteral("EXECUTABLE_NAME"), brand("executable")},
        {QStringLiteral("CRASH_REPORT_EMAIL"), brand("crashReportEmail", fallbackEmail)},
    };
}

QString joinedForLog(const QStringList &languages)
{
    if (languages.size() <= kLoggedLanguages)
        return languages.join(QLatin1Char(','));
    return languages.mid(0, kLoggedLanguages).join(QLatin1Char(',')) +
           QStringLiteral(",... (%1 languages)").arg(languages.size());
}
} // namespace

BrandingTranslator::BrandingTranslator(ConfigManager *config, const QString &language, QTranslator *wrapped)
    : m_wrapped(wrapped)
{
    if (m_wrapped)
        m_wrapped->setParent(this);
    QMap<QString, QString> values = brandValues(config, language);
    if (m_wrapped) {
        const QString &name = values[QStringLiteral("APP_NAME")];
        const QString localName = m_wrapped->translate(kProductNameContext, name.toUtf8().constData());
        if (!localName.isEmpty())
            values.insert(QStringLiteral("APP_NAME"), localName);
    }
    m_expander.merge(values);
    m_expander.merge({{QStringLiteral("LANG"), language},
                      {QStringLiteral("BRISEL_URL_LANG"),
                       language == QLatin1String("de") ? QString() : QStringLiteral("_") + language}});
    m_expander.merge(config->subConfig(QStringLiteral("substitutions")).toStringMap());
}

QString BrandingTranslator::translate(const char *context, const char *sourceText, const char *disambiguation,
                                      int n) const
{
    if (m_wrapped) {
        const QString translated = m_wrapped->translate(context, sourceText, disambiguation, n);
        if (translated.isNull())
            return QString();
        return m_expander.expand(translated);
    }
    if (!sourceText || !std::strchr(sourceText, '$'))
        return QString();
    return m_expander.expand(QString::fromUtf8(sourceText));
}

bool BrandingTranslator::isEmpty() const
{
    return false;
}

QStringList BrandingTranslator::candidateLanguages(const QStringList &languages)
{
    QStringList candidates;
    for (const QString &tag : languages) {
        candidates.append(tag);
        const int dash = tag.indexOf(QLatin1Char('-'));
        if (dash >= 0)
            candidates.append(tag.left(dash));
    }
    return candidates;
}

bool BrandingTranslator::installForLanguages(ConfigManager *config, const QString &prefix, const QString &folder,
                                             const QStringList &languages)
{
    return !installFamily(config, prefix, folder, languages).isEmpty();
}

QString BrandingTranslator::installFamily(ConfigManager *config, const QString &prefix, const QString &folder,
                                          const QStringList &languages)
{
    auto *plain = new QTranslator;
    for (const QString &candidate : candidateLanguages(languages)) {
        if (plain->load(prefix + candidate, folder)) {
            qInfo("BrandingTranslator::install: lang=%s: translation loaded: '%s'/'%s'", qPrintable(candidate),
                  qPrintable(folder), qPrintable(plain->filePath()));
            // Owned by the application so it lives as long as the process does.
            auto *translator = new BrandingTranslator(config, candidate, plain);
            translator->setParent(QCoreApplication::instance());
            QCoreApplication::installTranslator(translator);
            return candidate;
        }
        // English is the source language: nothing after it is wanted for this family.
        if (candidate == QLatin1String("en"))
            break;
    }
    delete plain;
    return QString();
}

QString BrandingTranslator::buildDate(const QDate &date, const QLocale &locale)
{
    return QStringLiteral("%1 %2 %3")
        .arg(locale.standaloneMonthName(date.month(), QLocale::ShortFormat))
        .arg(date.day(), 2)
        .arg(date.year());
}

QLocale BrandingTranslator::interfaceLocale(const QString &language)
{
    const QLocale system = QLocale::system();
    const QLocale chosen(language);
    // The desktop's own regional forms stay wherever they name things in the language of the texts; the C
    // locale of a session without a language writes English.
    const QLocale::Language systemLanguage = system.language() == QLocale::C ? QLocale::English : system.language();
    return systemLanguage == chosen.language() ? system : chosen;
}

BrandingTranslator *BrandingTranslator::createEnglish(ConfigManager *config)
{
    return new BrandingTranslator(config, QStringLiteral("en"), nullptr);
}

void BrandingTranslator::install(ConfigManager *config)
{
    const QLocale system = QLocale::system();
    qInfo("BrandingTranslator::install: system format: date: '%s' time: '%s'",
          qPrintable(system.dateFormat(QLocale::LongFormat)), qPrintable(system.timeFormat(QLocale::LongFormat)));

    const QString language = config->readString(QStringLiteral("ui/language"));
    QStringList languages;
    if (language.isEmpty()) {
        languages = system.uiLanguages();
    } else {
        qInfo("BrandingTranslator::install: Set language by settings: %s", qPrintable(language));
        languages = QStringList{language};
    }
    installForLanguageList(config, languages);
}

void BrandingTranslator::installForLanguageList(ConfigManager *config, const QStringList &languages)
{
    qInfo("BrandingTranslator::initTranslations: ui languages: %s", qPrintable(joinedForLog(languages)));

    installForLanguages(config, QStringLiteral("qt_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath), languages);
    BrandingTranslator *english = createEnglish(config);
    english->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(english);
    // The platform words name this system and its key login: a language without its own file shows them in
    // English, never as their keys.
    if (!installForLanguages(config, QStringLiteral("win_"), kResourceFolder, languages))
        installForLanguages(config, QStringLiteral("win_"), kResourceFolder, {QStringLiteral("en")});
    const QString textLanguage = installFamily(config, QStringLiteral("sync_"), kResourceFolder, languages);
    // Dates and numbers, the program's and those of Qt's own dialogs, follow the language of the texts.
    const QLocale locale = interfaceLocale(textLanguage.isEmpty() ? QStringLiteral("en") : textLanguage);
    QLocale::setDefault(locale);
    qInfo("BrandingTranslator::install: dates and numbers as %s", qPrintable(locale.name()));
    const QString brand = config->readString(QStringLiteral("brand/brand"));
    qInfo().noquote() << "Install" << brand;
    installForLanguages(config, brand + QStringLiteral("_"), kResourceFolder, languages);

    QCoreApplication *application = QCoreApplication::instance();
    if (application && !application->property("ui_lang").isValid())
        application->setProperty("ui_lang", QStringLiteral("C"));

    qInfo("Translation test: %s",
          qPrintable(QCoreApplication::translate("BrandingTranslator", "This sentence is in English.")));
}
