#pragma once

#include "VariableExpander.h"

#include <QLocale>
#include <QStringList>
#include <QTranslator>

class QDate;

class ConfigManager;

// A translator that fills the brand placeholders (${APP_NAME}, ${URL_HELP}, ...) into every text it answers.
// It wraps one loaded translation file; the English instance wraps none and only expands source texts that
// carry a placeholder.
class BrandingTranslator : public QTranslator
{
    Q_OBJECT

public:
    // The folder of the program's own translation files in the resources.
    static const QString kResourceFolder;

    BrandingTranslator(ConfigManager *config, const QString &language, QTranslator *wrapped);

    QString translate(const char *context, const char *sourceText, const char *disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override;

    // Loads and installs every translator of the process for the settings language or the system's.
    static void install(ConfigManager *config);
    // The installation for a given list of language tags, most wanted first.
    static void installForLanguageList(ConfigManager *config, const QStringList &languages);
    // Installs the first file prefix + candidate that exists in the folder for the languages; false when
    // none exists.
    static bool installForLanguages(ConfigManager *config, const QString &prefix, const QString &folder,
                                    const QStringList &languages);
    static BrandingTranslator *createEnglish(ConfigManager *config);

    // Each tag followed by its part before the first "-", as the loading tries them.
    static QStringList candidateLanguages(const QStringList &languages);

    // The build date as the about text shows it: the month's three-letter name in the locale's language, the
    // day right-aligned in two characters and the year ("Dec 28 2026", "Dez  8 2026").
    static QString buildDate(const QDate &date, const QLocale &locale);
    // The locale of the dates and numbers for texts in that language: the system's when it speaks it, else
    // the language's own.
    static QLocale interfaceLocale(const QString &language);

private:
    // installForLanguages, answering the candidate whose file was installed (empty when none).
    static QString installFamily(ConfigManager *config, const QString &prefix, const QString &folder,
                                 const QStringList &languages);

    QTranslator *m_wrapped;
    VariableExpander m_expander;
};
