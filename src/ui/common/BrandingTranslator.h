#pragma once

#include "VariableExpander.h"

#include <QStringList>
#include <QTranslator>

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

private:
    QTranslator *m_wrapped;
    VariableExpander m_expander;
};
