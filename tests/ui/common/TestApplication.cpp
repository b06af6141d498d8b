/*
 * Keeps one configuration tree per process, and ClientConfig, the translators and the colour mode
 * all work from it. The configuration has to be loaded before switchColorMode runs, since that
 * goes through ClientConfig::instance(). A colour switch passes through stored value, image bundle
 * and style before styleUpdate tells the listeners. The other setters only keep what they are
 * given, for a test to read back.
 */
#include "TestApplication.h"

#include "AppConfig.h"
#include "BrandingTranslator.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DarkModeHandler.h"
#include "Style.h"

#include <QDebug>
#include <QMainWindow>

TestApplication::TestApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Halvorn"));
    setApplicationName(QStringLiteral("kelvara"));
}

ConfigManager *TestApplication::loadBuiltInConfiguration(const QString &brand)
{
    static ConfigManager tree;
    static bool loaded = false;
    if (!loaded) {
        tree.load(QStringLiteral(":/config.json"));
        // The brand has to be in the tree before ClientConfig is created from it.
        if (!brand.isEmpty())
            tree.writeString(QStringLiteral("brand/brand"), brand);
        ClientConfig::create(&tree);
        loaded = true;
    }
    return &tree;
}

void TestApplication::useLanguage(const QString &language)
{
    // Deleting a QTranslator also uninstalls it, so no text of the earlier language can answer
    // afterwards.
    qDeleteAll(qApp->findChildren<BrandingTranslator *>(Qt::FindDirectChildrenOnly));
    BrandingTranslator::installForLanguageList(loadBuiltInConfiguration(), {language});
}

ClientConfig *TestApplication::getConfig() const
{
    return ClientConfig::instance();
}

QPointer<ApplicationLog> TestApplication::getApplicationLog() const
{
    return m_log;
}

void TestApplication::changeColorMode(bool dark)
{
    qInfo() << "DravoApplication::changeColorMode to " << (dark ? "dark" : "light");
    Style::install(this, !dark);
    emit styleUpdate(dark);
}

void TestApplication::switchColorMode(bool dark)
{
    // Stored first and signalled last: whoever restyles on styleUpdate finds the new mode and its
    // images in place.
    ClientConfig::instance()->appConfig()->setValue(QStringLiteral("app/dark_mode_last"),
                                                    dark ? QStringLiteral("true") : QStringLiteral("false"), true);
    DarkModeHandler::registerResources(ClientConfig::instance()->brand, dark);
    changeColorMode(dark);
}

void TestApplication::setApplicationLog(ApplicationLog *log)
{
    m_log = log;
}

void TestApplication::setAppState(AppState state)
{
    // Setting the same state again stays silent, also state 0 on a fresh object.
    if (state == m_appState)
        return;
    m_appState = state;
    emit appStateChanged(state);
}

void TestApplication::setStatusMessage(const QString &text)
{
    m_statusMessages.append(text);
}

QWidget *TestApplication::mainWindowWidget() const
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow *>(widget))
            return widget;
    }
    return nullptr;
}
