#include "DesktopEntriesUpdate.h"

#include "BrandingTranslator.h"
#include "ConfigManager.h"
#include "StartOnStartup.h"
#include "platform/ProgramStartCommand.h"
#include "platform/ShareLinkActions.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace {
// The name that the share-link texts of the program tell the user to look for in the file manager.
const char shareLinkContext[] = "DeepLinks";
const char shareLinkAction[] = QT_TRANSLATE_NOOP("DeepLinks", "Share ${APP_NAME} Link");

// The action's name in a language of the program's own catalogues; empty where it has none.
QString actionNameIn(ConfigManager *config, const QString &language)
{
    auto catalogue = std::make_unique<QTranslator>();
    if (!catalogue->load(QStringLiteral("sync_") + language, BrandingTranslator::kResourceFolder))
        return QString();
    const BrandingTranslator translator(config, language, catalogue.release());
    return translator.translate(shareLinkContext, shareLinkAction);
}

ShareLinkActions::Names shareLinkNames(ConfigManager *config)
{
    ShareLinkActions::Names names;
    names.application = config->readString(QStringLiteral("brand/appName"));
    const std::unique_ptr<BrandingTranslator> english(BrandingTranslator::createEnglish(config));
    names.action = english->translate(shareLinkContext, shareLinkAction);
    const QString german = actionNameIn(config, QStringLiteral("de"));
    if (!german.isEmpty())
        names.translatedActions.insert(QStringLiteral("de"), german);
    // In the language of the program's texts; without its translators (none installed) the English name.
    const QString shown = QCoreApplication::translate(shareLinkContext, shareLinkAction);
    names.script = shown.contains(QLatin1String("${")) ? names.action : shown;
    return names;
}
} // namespace

void updateDesktopEntries(ConfigManager *config, bool shareLinksEnabled)
{
    StartOnStartup::renewEntryOfEarlierVersions();
    ShareLinkActions actions;
    if (!shareLinksEnabled) {
        if (!actions.remove())
            qWarning("updateDesktopEntries: a share-link action could not be removed");
        return;
    }
    if (!actions.install(ProgramStartCommand::forRunningProgram(), shareLinkNames(config)))
        qWarning("updateDesktopEntries: a share-link action could not be written");
}
