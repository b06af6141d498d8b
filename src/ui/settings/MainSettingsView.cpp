/*
 * Fills the settings page from the stored configuration and the controllers, and hands each change
 * straight back to them; there is no apply step. Check boxes mostly react to clicks, so loading
 * them stores nothing, while the sliders are loaded at every show and write their value back. The
 * login switches go through a controller that holds their state and is replaced whenever the page
 * is loaded again. Switching on a login option may first need a logout, which is asked for in a
 * box whose answer reaches the controller later. The offline-decryption switch is held by two
 * independent activities, synchronisation and drive changes.
 */
#include "MainSettingsView.h"
#include "ui_MainSettingsView.h"

#include "BiometricConfig.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DarkModeHandler.h"
#include "DeviceInfo.h"
#include "DravoSession.h"
#include "GlobalActions.h"
#include "IFileSystemDriverManager.h"
#include "LoginController.h"
#include "MainSettingsViewController.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MessageBoxDialog.h"
#include "MultiSyncher.h"
#include "PasswordController.h"
#include "PushButton.h"
#include "StartOnStartup.h"
#include "StringUtil.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLocale>
#include <QMetaEnum>
#include <QSignalBlocker>
#include <QStyle>

#include <cmath>

namespace {
const QString CheckUpdatesKey = QStringLiteral("app/check_updates");
const QString StartMinimizedKey = QStringLiteral("app/start_minimized");
const QString SyncIntervalKey = QStringLiteral("app/sync_interval_minutes");
const QString DecryptWhenOfflineKey = QStringLiteral("app/decrypt_when_offline");
const QString LanguageKey = QStringLiteral("ui/language");
// The interval slider counts in steps, not minutes: position 12 stands for 60 minutes. Loading
// divides by this value and storing multiplies by it, so both have to use the same one.
constexpr int MinutesPerSliderStep = 5;

// One activation box for all pages of the process.
QPointer<MessageBoxDialog> activationBox;

IAppConfig *pageSettings()
{
    return ClientConfig::instance()->appConfig();
}

// The programs' file names, each once.
QStringList programFileNames(const QStringList &programs)
{
    QStringList names;
    for (const QString &program : programs) {
        const QString name = QFileInfo(program).fileName();
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

// The same names escaped for the Markdown of the boxes, so that each shows as written, one per line.
QString programList(const QStringList &programs)
{
    QStringList escaped;
    for (const QString &name : programFileNames(programs))
        escaped.append(StringUtil::escapeMarkdown(name));
    return escaped.join(QStringLiteral("<br />"));
}

// valueToKey returns null for a number that is not in the enum; such a preference is reported as
// SYSTEM.
QString preferenceName(int preference)
{
    const char *name = QMetaEnum::fromType<DarkModeHandler::DarkModePreference>().valueToKey(preference);
    return name ? QString::fromLatin1(name) : QStringLiteral("SYSTEM");
}
} // namespace

// The order matters: the form comes first, the biometric texts must exist before initFromQSettings
// puts one of them on its check box, and the appearance buttons are set up last, on their own. The
// dark mode handler may be null, the other controllers may not.
MainSettingsView::MainSettingsView(MultiSyncher *multiSyncher, PasswordController *passwordController,
                                   LoginController *loginController, IFileSystemDriverManager *driveManager,
                                   DarkModeHandler *darkModeHandler, BiometricConfig *biometricConfig,
                                   QWidget *parent)
    : IMainSettingsView(parent), m_ui(std::make_unique<Ui::MainSettingsView>()),
      m_passwordController(passwordController), m_loginController(loginController), m_multiSyncher(multiSyncher),
      m_driveManager(driveManager), m_darkModeHandler(darkModeHandler), m_biometricConfig(biometricConfig)
{
    // Besides building the widgets, setupUi connects slots named on_<object>_<signal>, such as the
    // four login check boxes and the start-at-login box. It has to run before the renaming below,
    // as it finds the widgets by their object names. Renaming one of those slots or widgets
    // silently drops its connection.
    m_ui->setupUi(this);
    renameForStyleSheet();
    m_ui->bioLoginCheckbox->setText(QStringLiteral("PLACEHOLDER"));
    if (ClientConfig::instance()->isBriselBrand())
        m_ui->line->hide();

    // textActivated is emitted for a choice by the user only, so the setCurrentText in
    // setUpLangCombo does not count as a language change.
    connect(m_ui->langComboBox, &QComboBox::textActivated, this, &MainSettingsView::on_langSelection);
    setUpLangCombo();

    connect(m_ui->syncIntervalSlider, &QSlider::valueChanged, this, &MainSettingsView::on_syncIntervalChanged);
    connect(m_ui->lockSlider, &QSlider::valueChanged, this, &MainSettingsView::on_lockValueChanged);
    connect(m_ui->clipboardSlider, &QSlider::valueChanged, this, &MainSettingsView::on_clipboardValueChanged);
    // arg fills the lowest placeholder, %1, and leaves %2 in the text. updateBiometricLoginText
    // puts the user in later, when it is known.
    m_biometricUserText = QStringLiteral(" ") + tr("Use %1 (only for user %2)").arg(biometricLoginName());
    m_biometricText = QStringLiteral(" ") + tr("Use %1").arg(biometricLoginName());

    initFromQSettings();

    // Both conditions are needed: biometric login that is switched on keeps its frame even when
    // the availability check fails.
    if (!m_biometricConfig->checkAvailability() && !m_biometricConfig->biometricLoginEnabled())
        m_ui->frame_9->hide();

    // clicked is used rather than toggled, so that setChecked calls during loading do not write
    // the settings again.
    connect(m_ui->startMinimizedCheckbox, &QCheckBox::clicked, this, &MainSettingsView::on_startMinimizedChanged);
    connect(m_ui->checkUpdateCheckbox, &QCheckBox::clicked, this, &MainSettingsView::on_checkUpdatesChanged);
    connect(m_ui->autoUnlockCheckbox, &QCheckBox::clicked, this, &MainSettingsView::on_autoUnlockChanged);

    // The drives may already be changing when the page is made, so the offline-decryption switch
    // starts out held in that case.
    if (!m_driveManager->allProcessesStable())
        encryptionInProgress(false);

    connect(m_ui->decryptWhenOfflineCheckbox, &QCheckBox::clicked, this,
            &MainSettingsView::on_decryptWhenOfflineChanged);
    connect(m_multiSyncher, &MultiSyncher::syncStarted, this, &MainSettingsView::on_syncStarted);
    // A cancelled synchronisation releases the switch just like a finished one.
    connect(m_multiSyncher, &MultiSyncher::syncCanceled, this, &MainSettingsView::on_syncFinished);
    connect(m_multiSyncher, &MultiSyncher::syncFinished, this, &MainSettingsView::on_syncFinished);
    connect(m_multiSyncher, &MultiSyncher::syncFailed, this, &MainSettingsView::on_syncFailed);
    connect(m_multiSyncher, &MultiSyncher::invalidStorage, this, &MainSettingsView::on_invalidStorage);

    setUpAppearance();
}

MainSettingsView::~MainSettingsView() = default;

// Gives groups of widgets a common object name, so that one style sheet selector matches the whole
// group. Code keeps reaching the widgets through m_ui; a findChild with a name from the form no
// longer finds them.
void MainSettingsView::renameForStyleSheet()
{
    for (QWidget *heading : {static_cast<QWidget *>(m_ui->generalSettingsTitleLabel),
                             static_cast<QWidget *>(m_ui->loginLabel), static_cast<QWidget *>(m_ui->fileSafeLabel),
                             static_cast<QWidget *>(m_ui->appearanceLabel), static_cast<QWidget *>(m_ui->langLabel)})
        heading->setObjectName(QStringLiteral("sectionTitle"));
    for (QWidget *section : {m_ui->sectionGeneralSettings, m_ui->sectionLogin, m_ui->sectionFileSafe,
                             m_ui->sectionDark, m_ui->sectionLang})
        section->setObjectName(QStringLiteral("section"));
    for (QWidget *title : {m_ui->syncIntervalTitle, m_ui->clipboardTitleLabel, m_ui->lockTitleLabel})
        title->setObjectName(QStringLiteral("elementTitle"));
    // A page built inside a shown window was styled under the form's names already.
    // Setting the page's own sheet again restyles the page and everything in it.
    const QString ownSheet = styleSheet();
    // This sheet holds nothing but a comment and adds no rule. It makes the next call a real
    // change even when the page has no sheet of its own.
    setStyleSheet(QStringLiteral("/**/"));
    setStyleSheet(ownSheet);
}

// Leaves the section hidden and unconnected when dark mode is off or there is no handler.
void MainSettingsView::setUpAppearance()
{
    m_ui->sectionDark->hide();
    if (!ClientConfig::instance()->isDarkModeEnabled() || !m_darkModeHandler)
        return;
    m_ui->sectionDark->show();
    for (QRadioButton *radio : {m_ui->applySystemRadio, m_ui->lightRadio, m_ui->darkRadio})
        connect(radio, &QRadioButton::toggled, this, &MainSettingsView::on_appearanceCheckboxToggled);
    const int preference = m_darkModeHandler->preference();
    qDebug("MainSettingsView ctor current appearance: %s", qUtf8Printable(preferenceName(preference)));
    m_appearanceGroup.setExclusive(true);
    // The enum values serve as button ids, so the stored preference finds its button directly and
    // checkedId can be cast back to the enum.
    m_appearanceGroup.addButton(m_ui->applySystemRadio, DarkModeHandler::SYSTEM);
    m_appearanceGroup.addButton(m_ui->darkRadio, DarkModeHandler::DARK);
    m_appearanceGroup.addButton(m_ui->lightRadio, DarkModeHandler::LIGHT);
    // The buttons are in the group by now, so the toggled signal of this call finds the right id
    // and only sets the same preference once more. A preference without a button changes no
    // selection.
    if (QAbstractButton *current = m_appearanceGroup.button(preference))
        current->setChecked(true);
}

QString MainSettingsView::biometricLoginName() const
{
    return QCoreApplication::translate("QObject", "BIOMETRIC_LOGIN_NAME");
}

// Looks along the parents first. A page that has not been placed in a window yet falls back to the
// top-level widgets. The result is null when there is no main window at all, so callers have to
// check it.
MainWindow *MainSettingsView::mainWindow() const
{
    for (QWidget *widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto *window = qobject_cast<MainWindow *>(widget))
            return window;
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<MainWindow *>(widget))
            return window;
    }
    return nullptr;
}

// Null without a main window. The result is asked for at each use instead of being kept, since the
// page may be placed in its window later.
GlobalActions *MainSettingsView::globalActions() const
{
    MainWindow *window = mainWindow();
    return window ? window->getGlobalActions().data() : nullptr;
}

// Loading

void MainSettingsView::initFromQSettings()
{
    // The controller comes first because setLoginSettings below reads its state. The assignment
    // destroys the controller of an earlier load, so no pointer to it may be kept across a reload.
    m_loginSection = std::make_unique<MainSettingsViewController>(this, m_biometricConfig, m_loginController,
                                                                  globalActions(), DravoSession::instance());
    // Besides the text and state of the password manager box, this call connects its click
    // handler, the first time it finds the private space unlocked.
    on_privateSpaceLockStateChanged();

    m_ui->autoUnlockCheckbox->setChecked(m_passwordController->isAutoUnlock());
    m_ui->startMinimizedCheckbox->setChecked(pageSettings()->value(StartMinimizedKey, true).toBool());
    m_ui->checkUpdateCheckbox->setChecked(pageSettings()->value(CheckUpdatesKey, true).toBool());
    showStartOnStartupState();
    m_ui->decryptWhenOfflineCheckbox->setChecked(pageSettings()->value(DecryptWhenOfflineKey, true).toBool());

    applyLoginSectionEnabling();
    setLoginSettings(*m_loginSection->state());
}

void MainSettingsView::showEvent(QShowEvent *event)
{
    IMainSettingsView::showEvent(event);
    // The start-at-login entry lives outside the application's settings and can change while the
    // page is hidden, so it is read again at each show.
    showStartOnStartupState();

    // The direct calls take the slider's value, so that a stored value out of the slider's range is shown,
    // stored and used as the slider shows it.
    const int lockMinutes = m_passwordController->getLockTimeoutInMinutes();
    // A negative timeout means never and is shown at the right end of the slider. The round trip
    // holds: -1 moves the slider to its maximum, and on_lockValueChanged turns the maximum back
    // into -1.
    m_ui->lockSlider->setValue(lockMinutes < 0 ? m_ui->lockSlider->maximum() : lockMinutes);
    // setValue emits nothing when the value stays the same, and the label would then keep its old
    // text. When the value does change, the slot runs twice with the same number, which has no
    // further effect on what is stored.
    on_lockValueChanged(m_ui->lockSlider->value());

    m_ui->clipboardSlider->setValue(m_passwordController->getClipboardTimeoutInSeconds());
    on_clipboardValueChanged(m_ui->clipboardSlider->value());

    // Whole-number division rounds down to a slider step: a stored 17 minutes becomes position 3,
    // and the call below then shows and stores 15. It also hands the interval to setSyncTimer, so
    // each show of the page sets the timer.
    m_ui->syncIntervalSlider->setValue(MultiSyncher::storedSyncIntervalMinutes() / MinutesPerSliderStep);
    on_syncIntervalChanged(m_ui->syncIntervalSlider->value());
}

// General

void MainSettingsView::showStartOnStartupState()
{
    // A change of state goes through the slot, which writes or removes the entry.
    m_ui->startOnSystemStartupCheckBox->setChecked(StartOnStartup::isEnabled());
}

// Changes the box without running its slot. It is for showing a state that already holds, not for
// bringing one about.
void MainSettingsView::setStartOnStartupChecked(bool checked)
{
    const QSignalBlocker blocker(m_ui->startOnSystemStartupCheckBox);
    m_ui->startOnSystemStartupCheckBox->setChecked(checked);
}

// Runs for changes made in code too, not just for clicks, unless the box's signals are blocked.
// setupUi connects it by its name.
void MainSettingsView::on_startOnSystemStartupCheckBox_stateChanged(int state)
{
    qInfo("MainSettingsView::on_startOnSystemStartupCheckBox_stateChanged: state: %d", state);
    bool written = true;
    if (state == Qt::Unchecked) {
        written = StartOnStartup::disable();
    } else if (state == Qt::Checked) {
        written = StartOnStartup::enable();
    } else if (state == Qt::PartiallyChecked) {
        qWarning("MainSettingsView::on_startOnSystemStartupCheckBox_stateChanged: Unexpected state: PartiallyChecked");
        return;
    } else {
        qWarning("MainSettingsView::on_startOnSystemStartupCheckBox_stateChanged: Unexpected state: %d", state);
        return;
    }
    if (!written) {
        // The box shows what the desktop will do, not what was asked for.
        qWarning("MainSettingsView::on_startOnSystemStartupCheckBox_stateChanged: the start-at-login entry could "
                 "not be changed");
        // The signals have to stay blocked here. If switching off failed, checking the box again
        // would otherwise call this slot, which would then try to write the entry anew.
        setStartOnStartupChecked(StartOnStartup::isEnabled());
    }
}

void MainSettingsView::on_startMinimizedChanged(bool enabled)
{
    pageSettings()->setValue(StartMinimizedKey, enabled, true);
}

void MainSettingsView::on_checkUpdatesChanged(bool enabled)
{
    pageSettings()->setValue(CheckUpdatesKey, enabled, true);
}

// Appearance

void MainSettingsView::on_appearanceCheckboxToggled(bool)
{
    // Moving from one button to another toggles both, so this runs twice. The argument is ignored
    // and the group is asked instead, so both runs pass on the newly checked id. The id is -1 when
    // no button is checked.
    const int id = m_appearanceGroup.checkedId();
    if (id == -1 || !m_darkModeHandler)
        return;
    m_darkModeHandler->setPreference(static_cast<DarkModeHandler::DarkModePreference>(id));
}

// Language

QString MainSettingsView::selectedLanguageCode(const QString &stored, const QStringList &systemLanguages)
{
    // Only the system's language is cut to two letters. With nothing stored, "de-AT" becomes "de"
    // and German is chosen; a stored "DE" matches as well, because case is ignored. A stored "fr"
    // gives English, even on a German system, since a stored value wins.
    const QString system = systemLanguages.isEmpty() ? QString() : systemLanguages.first().left(2);
    const QString chosen = stored.isEmpty() ? system : stored;
    return chosen.toLower() == QLatin1String("de") ? QStringLiteral("de") : QStringLiteral("en");
}

// Adds the entries without clearing the box, so it may run only once for each page.
void MainSettingsView::setUpLangCombo()
{
    const QString english = tr("English");
    const QString german = tr("German");
    const QString stored = ClientConfig::instance()->config->readString(LanguageKey, QString());
    const QStringList systemLanguages = QLocale::system().uiLanguages();
    const QString system = systemLanguages.isEmpty() ? QString() : systemLanguages.first().left(2);
    const QString selected =
        selectedLanguageCode(stored, systemLanguages) == QLatin1String("de") ? german : english;
    qInfo() << "MainSettingsView::setUpLangCombo languageFromSettings:" << stored << "languageFromSystem:" << system
            << "languageSelected:" << selected;
    m_ui->langComboBox->addItem(english);
    m_ui->langComboBox->addItem(german);
    m_ui->langComboBox->setCurrentText(selected);
    // Remembered in its translated form, as on_langSelection compares it with the text of the box.
    m_selectedLanguage = selected;
}

void MainSettingsView::on_langSelection()
{
    const QString text = m_ui->langComboBox->currentText();
    // Choosing the current entry again also emits textActivated; without this check it would bring
    // up the restart box for no change.
    if (text == m_selectedLanguage) {
        qDebug() << "MainSettingsView::on_langSelection" << text << "was already selected";
        return;
    }
    const QString code = text == tr("German") ? QStringLiteral("de") : QStringLiteral("en");
    m_selectedLanguage = text;
    // Stored before the open files are looked at, so the choice is kept for the next start even if
    // the application cannot quit now.
    ClientConfig::instance()->config->writeString(LanguageKey, code);
    qInfo() << "MainSettingsView::on_langSelection language changed to:" << code;

    // Programs with open files stand in the way of quitting, so the user gets a warning that names
    // them, and no offer to quit.
    const QStringList applications = m_driveManager->getAllAppsWithOpenFiles();
    if (!applications.isEmpty()) {
        if (GlobalActions *actions = globalActions())
            actions->warnOnQuitForOpenDocsInEncryptedSafes(programFileNames(applications));
        return;
    }
    auto *box = new MessageBoxDialog(IMessageBoxDialog::Type::Information, QString(), QString(),
                                     {tr("Your changes will be reflected once the app is restarted.")},
                                     IMessageBoxDialog::StandardButton::Ok, this);
    box->setObjectName(QStringLiteral("languageRestartBox"));
    box->setDeleteOnClose(true);
    // The roles are the reverse of what one may expect: "Quit Now" carries the reject role, so
    // rejected leads to quitting below, while accepted only means that the user goes on working.
    if (QPointer<PushButton> quitNow = box->addButton(tr("Quit Now"), IMessageBoxDialog::ButtonRole::RejectRole))
        quitNow->setType(PushButton::ButtonType::Primary);
    connect(box, &MessageBoxDialog::accepted, this,
            []() { qInfo("MainSettingsView::on_langSelection: Ok button clicked"); });
    connect(box, &MessageBoxDialog::rejected, this, [this]() {
        qInfo("MainSettingsView::on_langSelection: Quit Now button clicked");
        if (GlobalActions *actions = globalActions())
            actions->tryQuit();
    });
    box->showModal();
}

// Files and passwords

void MainSettingsView::on_syncIntervalChanged(int value)
{
    // Position 25 gives 125 minutes, so 2 hours and a rest of 5, shown as "2 hours 5 minutes".
    // Position 12 gives 60 minutes and just "1 hour", as a rest of 0 is left out. Position 0 gives
    // "0 minute".
    const int minutes = value * MinutesPerSliderStep;
    const int hours = int(std::floor(minutes / 60.0));
    const int rest = minutes % 60;
    const QString hourWord = hours == 1 ? tr("hour") : tr("hours");
    const QString minuteWord = rest <= 1 ? tr("minute") : tr("minutes");
    QString text;
    if (hours > 0 && rest > 0)
        text = QStringLiteral("%1 %2 %3 %4").arg(hours).arg(hourWord).arg(rest).arg(minuteWord);
    else if (hours > 0)
        text = QStringLiteral("%1 %2").arg(hours).arg(hourWord);
    else
        text = QStringLiteral("%1 %2").arg(rest).arg(minuteWord);
    m_ui->syncIntervalValue->setText(text);
    pageSettings()->setValue(SyncIntervalKey, minutes, true);
    // The setting is kept in minutes but the timer gets 60 times that: 125 minutes are passed on
    // as 7500.
    m_multiSyncher->setSyncTimer(minutes * 60);
}

void MainSettingsView::on_lockValueChanged(int value)
{
    // The right end of the slider stands for never and not for a time. With a maximum of 60,
    // position 59 locks after 59 minutes, and position 60 stores -1, the value showEvent maps back
    // to the right end.
    if (value < 0 || value >= m_ui->lockSlider->maximum()) {
        qDebug("MainSettingsView::on_lockValueChanged: set %d (Never lock automatically)", value);
        m_ui->lockValueLabel->setText(tr("Never lock automatically"));
        m_passwordController->setLockTimeoutInMinutes(-1);
        return;
    }
    qDebug("MainSettingsView::on_lockValueChanged: set %d", value);
    m_ui->lockValueLabel->setText(
        QStringLiteral("%1 %2").arg(value).arg(value <= 1 ? tr("minute") : tr("minutes")));
    m_passwordController->setLockTimeoutInMinutes(m_ui->lockSlider->value());
}

void MainSettingsView::on_clipboardValueChanged(int value)
{
    m_ui->clipboardValueLabel->setText(
        QStringLiteral("%1 %2").arg(value).arg(value <= 1 ? tr("second") : tr("seconds")));
    // Takes the slider's own value, which Qt keeps within the slider's range.
    m_passwordController->setClipboardTimeoutInSeconds(m_ui->clipboardSlider->value());
}

void MainSettingsView::on_showPwdSafeChanged(bool enabled)
{
    // The new state is stored first, because pwdSafeSwitchUpdate is given no value. The tab
    // follows only if a main view is set.
    m_passwordController->setPwdSafeEnabled(enabled);
    if (m_mainView)
        m_mainView->setPasswordsTabVisible(enabled);
    if (GlobalActions *actions = globalActions())
        actions->pwdSafeSwitchUpdate();
}

void MainSettingsView::on_autoUnlockChanged(bool enabled)
{
    m_passwordController->setAutoUnlock(enabled);
}

// Brings the password manager box in line with the lock of the private space. Unlocked, it shows
// the controller's setting under its plain text, which also removes the locked suffix; locked, it
// is off and cannot be clicked.
void MainSettingsView::on_privateSpaceLockStateChanged()
{
    QCheckBox *box = m_ui->showPwdSafeCheckbox;
    if (!m_passwordController->isPrivateSpaceLocked()) {
        box->setChecked(m_passwordController->isPwdSafeEnabled());
        box->setText(tr("Show password manager"));
        box->setEnabled(true);
        // This slot can run again after each unlocking. A second connection would make one click
        // call on_showPwdSafeChanged twice.
        if (!m_showPwdSafeConnected) {
            connect(box, &QCheckBox::clicked, this, &MainSettingsView::on_showPwdSafeChanged);
            m_showPwdSafeConnected = true;
        }
        return;
    }
    box->setChecked(false);
    box->setEnabled(false);
    const QString suffix = QStringLiteral(" (") + tr("SAFE LOCKED") + QStringLiteral(")");
    // The state may be reported as locked several times in a row; the check keeps the suffix from
    // being added again each time.
    if (!box->text().endsWith(suffix))
        box->setText(box->text() + suffix);
    // Unchecking the box in code emits no clicked signal, so on_showPwdSafeChanged does not run
    // and the controller has to be told here.
    m_passwordController->setPwdSafeEnabled(false);
}

// The offline-decryption switch, held while a synchronisation runs or the drives change.

void MainSettingsView::setDecryptSwitch(bool enabled, const QString &toolTip)
{
    m_ui->decryptWhenOfflineCheckbox->setEnabled(enabled);
    m_ui->decryptWhenOfflineCheckbox->setToolTip(toolTip);
}

void MainSettingsView::on_decryptWhenOfflineChanged(bool enabled)
{
    qInfo() << "MainSettingsView::on_decryptWhenOfflineChanged enabled:" << enabled;
    pageSettings()->setValue(DecryptWhenOfflineKey, enabled, true);
    // The switch is held before the drives start to change, so the user cannot ask for a second
    // change while the first one runs. It is released by encryptionInProgress(true), or by the end
    // of a synchronisation that finds the drives stable.
    encryptionInProgress(false);
    m_driveManager->changeOfflineDecryption(enabled);
}

// False holds the switch, true releases it, but only when no synchronisation runs. If the drives
// finish during one, the switch stays off and on_syncFinished releases it, so whichever activity
// ends last gives it back.
void MainSettingsView::encryptionInProgress(bool completed)
{
    qInfo() << "MainSettingsView::encryptionInProgress completed: " << completed
            << " multiSyncher.isSyncing: " << m_multiSyncher->isSyncing();
    if (!completed)
        setDecryptSwitch(false, tr("Encryption in progress"));
    else if (!m_multiSyncher->isSyncing())
        setDecryptSwitch(true, QString());
}

void MainSettingsView::on_syncStarted()
{
    qInfo("MainSettingsView::on_syncStarted");
    setDecryptSwitch(false, tr("Synchronisation in progress"));
}

void MainSettingsView::on_syncFinished()
{
    // The counterpart of the isSyncing check in encryptionInProgress: while the drives still
    // change, the switch stays held and their completion has to release it.
    const bool driveChangeOn = !m_driveManager->allProcessesStable();
    qInfo() << "MainSettingsView::on_syncFinished decryptWhenOffline change on:" << driveChangeOn;
    if (!driveChangeOn)
        setDecryptSwitch(true, QString());
}

// The error details do not matter here. A failed synchronisation is over too, and without this
// call the switch would stay disabled.
void MainSettingsView::on_syncFailed(ErrorCode, bool, int)
{
    on_syncFinished();
}

void MainSettingsView::on_invalidStorage(int syncSettingId)
{
    qInfo() << "MainSettingsView::on_invalidStorage ssId:" << syncSettingId;
    m_driveManager->restartProcess(syncSettingId);
}

// Usage statistics

StatisticsData MainSettingsView::statisticsData(int localSafes, int localEncryptedSafes, bool consentAgreed)
{
    // The switches are taken from the check boxes, so the record follows the page: the password
    // manager counts as off while the private space is locked, because its box is unchecked then.
    // The biometric name stays empty unless that login is on.
    const bool biometricsUsed = m_ui->bioLoginCheckbox->isChecked();
    const QString appearance =
        m_darkModeHandler ? preferenceName(m_darkModeHandler->preference()) : QStringLiteral("SYSTEM");
    // The values are passed by position, several of them strings or bools in a row. Swapping two
    // of the same type still compiles but mixes up the record.
    return StatisticsData(QSysInfo::productType(), ClientConfig::instance()->appVersion,
                          biometricsUsed ? biometricLoginName() : QString(), appearance,
                          pageSettings()->value(SyncIntervalKey, true).toString(),
                          QString::number(m_passwordController->getLockTimeoutInMinutes()),
                          QString::number(m_passwordController->getClipboardTimeoutInSeconds()),
                          DeviceInfo::current().deviceId(), biometricsUsed,
                          m_ui->rememberUsernamePasswordCheckbox->isChecked(),
                          m_ui->decryptWhenOfflineCheckbox->isChecked(), m_ui->showPwdSafeCheckbox->isChecked(),
                          consentAgreed, localSafes, localEncryptedSafes);
}

// Login section

void MainSettingsView::applyLoginSectionEnabling()
{
    ISession *session = DravoSession::instance();
    qDebug("MainSettingsView::initFromQSettings: Biometric login user: %s, current user: %s",
           qUtf8Printable(m_biometricConfig->username()), qUtf8Printable(session->userAccountName()));
    const QList<QCheckBox *> boxes{m_ui->rememberUsernameCheckbox, m_ui->rememberUsernamePasswordCheckbox,
                                   m_ui->autoLoginCheckbox, m_ui->bioLoginCheckbox};
    // Once biometric login is on, this branch decides alone: all four boxes get the same state,
    // and availability is not asked for.
    if (m_biometricConfig->biometricLoginEnabled()) {
        // Biometric login of another user, or without its password, locks the whole section.
        const bool ok = m_biometricConfig->isEnabled(session->userAccountName(), session->serverPrefix());
        for (QCheckBox *box : boxes)
            box->setEnabled(ok);
        return;
    }
    // Without biometrics on the device the box is hidden and not just greyed out. The other three
    // switches do not depend on it.
    if (m_biometricConfig->checkAvailability())
        m_ui->bioLoginCheckbox->setEnabled(true);
    else
        m_ui->bioLoginCheckbox->hide();
    for (QCheckBox *box : {m_ui->rememberUsernameCheckbox, m_ui->rememberUsernamePasswordCheckbox,
                           m_ui->autoLoginCheckbox})
        box->setEnabled(true);
}

// setChecked emits no clicked signal, so showing the state does not call back into the controller
// it came from. The biometric text is set last and names the configured user, not the one logged
// in.
void MainSettingsView::setLoginSettings(const LoginSectionState &state)
{
    m_ui->rememberUsernameCheckbox->setChecked(state.rememberUsername);
    m_ui->rememberUsernamePasswordCheckbox->setChecked(state.rememberUsernamePassword);
    m_ui->autoLoginCheckbox->setChecked(state.autoLogin);
    m_ui->bioLoginCheckbox->setChecked(state.biometricLogin);
    updateBiometricLoginText(state.biometricLogin, m_biometricConfig->username());
}

void MainSettingsView::updateBiometricLoginText(bool enabled, const QString &user)
{
    // Works on a copy, so the stored text keeps its %2 and can be filled again for another user.
    m_ui->bioLoginCheckbox->setText(enabled ? QString(m_biometricUserText).replace(QLatin1String("%2"), user)
                                            : m_biometricText);
}

void MainSettingsView::on_rememberUsernameCheckbox_clicked(bool checked)
{
    qDebug() << "MainSettingsView::on_rememberUsernameCheckbox_clicked: checked:" << checked;
    m_loginSection->rememberUsernameCheckbox(checked);
}

void MainSettingsView::on_rememberUsernamePasswordCheckbox_clicked(bool checked)
{
    qDebug() << "MainSettingsView::on_rememberUsernamePasswordCheckbox_clicked: checked:" << checked;
    // Switching off needs no logout and asks nothing. The second argument tells the controller
    // whether the user agreed to be logged out now, hence false here.
    if (!checked)
        m_loginSection->rememberUsernamePasswordCheckbox(false, false);
    else
        askToLogOut(&MainSettingsViewController::rememberUsernamePasswordCheckbox,
                    m_ui->rememberUsernamePasswordCheckbox);
}

void MainSettingsView::on_autoLoginCheckbox_clicked(bool checked)
{
    qDebug() << "MainSettingsView::on_autoLoginCheckbox_clicked: checked:" << checked;
    if (!checked)
        m_loginSection->autoLogin(false, false);
    else if (m_loginSection->state()->rememberUsernamePassword)
        m_loginSection->autoLogin(true, false);
    else
        askToLogOut(&MainSettingsViewController::autoLogin, m_ui->autoLoginCheckbox);
}

void MainSettingsView::on_bioLoginCheckbox_clicked(bool checked)
{
    qDebug() << "MainSettingsView::on_bioLoginCheckbox_clicked: checked:" << checked;
    // Follows the same three ways as automatic login: off at once, on at once when the password is
    // remembered, and otherwise on only after the question about logging out.
    if (!checked)
        m_loginSection->biometricCheckbox(false, false);
    else if (m_loginSection->state()->rememberUsernamePassword)
        m_loginSection->biometricCheckbox(true, false);
    else
        askToLogOut(&MainSettingsViewController::biometricCheckbox, m_ui->bioLoginCheckbox);
}

// Puts the logout question for one login switch and passes the answer to the given controller
// method. The box is already checked by the click at this point, so each way out that stores
// nothing has to uncheck it again. If programs have files open, the question is replaced by a
// refusal that lists them.
void MainSettingsView::askToLogOut(LoginSectionSlot targetSlot, QCheckBox *targetBox)
{
    const QStringList applications = m_driveManager->getAllAppsWithOpenFiles();
    MessageBoxDialog *box = nullptr;
    if (applications.isEmpty()) {
        box = new MessageBoxDialog(IMessageBoxDialog::Type::Warning, tr("Logout"), QString(),
                                   {tr("Logout is required to change this setting.<br />Do you want to log out now?")},
                                   IMessageBoxDialog::StandardButton::NoButton, this);
        box->setObjectName(QStringLiteral("loginSettingLogoutBox"));
        box->setDeleteOnClose(true);
        box->addButton(tr("Later"), IMessageBoxDialog::ButtonRole::RejectRole);
        box->addButton(tr("Log out now"), IMessageBoxDialog::ButtonRole::AcceptRole);
    } else {
        box = new MessageBoxDialog(
            IMessageBoxDialog::Type::Warning, tr("Logout"), tr("The change could not be applied"),
            {tr("Please close:<br /><br />*%1*<br /><br />first and then change the settings again.")
                 .arg(programList(applications))},
            IMessageBoxDialog::StandardButton::Ok, this);
        box->setObjectName(QStringLiteral("loginSettingRefusalBox"));
        box->setDeleteOnClose(true);
    }

    // The controller is made anew at every reload: the answer goes to the one of that moment.
    auto answered = std::make_shared<bool>(false);
    // The handlers below run after this function has returned. The answer flag is therefore shared
    // between them by pointer, and the check box is guarded in case it is gone by then.
    const QPointer<QCheckBox> guardedBox(targetBox);
    const bool refused = !applications.isEmpty();
    connect(box, &MessageBoxDialog::accepted, this, [this, answered, refused, guardedBox, targetSlot]() {
        if (refused) {
            // Unchecked without a click: the controller keeps its flag, nothing was stored.
            if (guardedBox)
                guardedBox->setChecked(false);
            return;
        }
        *answered = true;
        (m_loginSection.get()->*targetSlot)(true, true);
    });
    // The refusal offers only Ok, so it has no "Later" to handle. In the question, "Later" still
    // passes the wish on, as (true, false): switch on, but do not log out now.
    if (!refused) {
        connect(box, &MessageBoxDialog::rejected, this, [this, answered, targetSlot]() {
            *answered = true;
            (m_loginSection.get()->*targetSlot)(true, false);
        });
    }
    // Closed by the window's close button, with no answer: nothing was stored, so the box shows that.
    connect(box, &QDialog::finished, this, [answered, guardedBox]() {
        // Relies on the answer handlers having set the flag by the time finished is handled. After
        // a refusal the flag stays false and the box is unchecked a second time, which changes
        // nothing.
        if (!*answered && guardedBox)
            guardedBox->setChecked(false);
    });
    box->showModal();
}

// Null before the first activation and again after the box has been deleted, since the pointer
// behind it clears itself.
MessageBoxDialog *MainSettingsView::biometricActivationBox()
{
    return activationBox;
}

void MainSettingsView::showBiometricLoginActivated()
{
    // Replaces a box that is still there, so that two never show at once. Deleting null is allowed
    // and does nothing.
    delete activationBox.data();
    const QString name = biometricLoginName();
    const QString instructions =
        tr("<ol><li>&nbsp;<a href=\"${URL_WEB_APP_LOGIN}\"><span style=\" text-decoration: underline; "
           "color:%1;\">Log in to your ${APP_NAME} account here.</span></a></li><li>Click your username in the upper "
           "right-hand corner and choose<br/> \"Settings\" from the drop-down menu.</li><li>Click \"Recovery\" and "
           "either note down the code manually or click<br/> \"Display PDF\" to download a PDF version.</li><li>Once "
           "done,&nbsp;click \"Save and close\".</li></ol><br />")
            .arg(DarkModeHandler::color(QStringLiteral("HYPERLINK")));
    const QStringList lines{
        tr("Please download the recovery code for your ${APP_NAME} account.<br />"),
        tr("The recovery code is a document with a 36-digit code<br />allowing you to access your account if you "
           "forget your username<br />or password.<br />"),
        tr("You can find your recovery code by following the steps below:"), instructions,
        tr("<b>Please note:</b> %1 can only be used after a successful login with<br/> username and password has "
           "been performed.")
            .arg(name)};
    // The main window is the parent, not this page, so the box stays when the page is destroyed.
    // Without a main window it has no parent, and the next activation deletes it.
    activationBox = new MessageBoxDialog(IMessageBoxDialog::Type::NoIcon, tr("%1 activated").arg(name),
                                         tr("Login with %1 activated").arg(name), lines,
                                         IMessageBoxDialog::StandardButton::Close, mainWindow());
    activationBox->setObjectName(QStringLiteral("biometricActivatedBox"));
    activationBox->showModal();
}
