#pragma once

// What a journey test needs on the client side: the application built as the program builds it, the widgets of
// the running program found by their object names, the activity view's rows as the user reads them, the real
// folder dialog answered as a person would, by typing the folder's path into it, and the wizard left without
// its folders.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include "ApplicationLog.h"
#include "BrandApplicationNames.h"
#include "BrandingTranslator.h"
#include "CaBundle.h"
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DarkModeHandler.h"
#include "DravoApplication.h"
#include "LocalServiceProcess.h"
#include "MainWindow.h"
#include "ServerList.h"
#include "Style.h"

namespace journey {

// The visible widget of that class and name below the root; null while there is none.
template <typename T> T *visibleChild(const QObject *root, const char *name)
{
    if (!root)
        return nullptr;
    for (T *widget : root->findChildren<T *>(QLatin1String(name))) {
        if (widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The visible top-level window of that object name (a sheet such as the add-setting view is one).
inline QWidget *visibleWindow(const char *name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == QLatin1String(name))
            return widget;
    }
    return nullptr;
}

// Every row of a table model as its cells' texts joined with " | ".
inline QStringList rowTexts(const QAbstractItemModel *model)
{
    QStringList rows;
    if (!model)
        return rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(row, column).data().toString();
        rows << cells.join(QStringLiteral(" | "));
    }
    return rows;
}

// The number of rows whose cells contain every one of the texts.
inline int rowsWith(const QStringList &rows, const QStringList &texts)
{
    int count = 0;
    for (const QString &row : rows) {
        bool all = true;
        for (const QString &text : texts)
            all = all && row.contains(text);
        count += all ? 1 : 0;
    }
    return count;
}

// The menus' and the tray's action of that name.
inline QAction *actionOf(DravoApplication *application, const char *name)
{
    if (QAction *action = application->findChild<QAction *>(QLatin1String(name)))
        return action;
    return application->getMainWindow() ? application->getMainWindow()->findChild<QAction *>(QLatin1String(name))
                                        : nullptr;
}

// The main window's page: 0 the login, 1 the main page, 2 the wizard; -1 without a window.
inline int mainPage(const QWidget *window)
{
    auto *stack = window ? window->findChild<QStackedWidget *>(QStringLiteral("mainStack")) : nullptr;
    return stack ? stack->currentIndex() : -1;
}

// Clicks the widget once it takes clicks.
inline void clickWhenEnabled(QWidget *widget)
{
    QVERIFY(widget);
    QTRY_VERIFY_WITH_TIMEOUT(widget->isEnabled(), 20000);
    QTest::mouseClick(widget, Qt::LeftButton);
}

// The row of the add-setting view's safe table that shows the safe of that name; -1 when none does.
inline int safeRow(const QTableWidget *table, const QString &safeName)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        QWidget *cell = table->indexWidget(table->model()->index(row, 0));
        auto *name = cell ? cell->findChild<QLabel *>(QStringLiteral("fileSafeName")) : nullptr;
        if (name && name->text() == safeName)
            return row;
    }
    return -1;
}

// The wizard's folder page offers every safe, ticked; the user unticks them all and finishes, to choose a
// folder of their own afterwards.
inline void leaveTheWizardWithoutItsFolders(QWidget *wizard)
{
    QVERIFY(wizard);
    for (int step = 0; step < 10 && !visibleChild<QPushButton>(wizard, "finishButton"); ++step) {
        if (auto *all = visibleChild<QCheckBox>(wizard, "selectAllCheckBox")) {
            if (all->isChecked())
                QTest::mouseClick(all, Qt::LeftButton);
            auto *table = visibleChild<QTableWidget>(wizard, "tableWidget");
            QVERIFY(table);
            for (QCheckBox *box : table->findChildren<QCheckBox *>()) {
                if (box->isVisible() && box->isChecked() && box->objectName() != QLatin1String("encryptedCheckBox"))
                    QTest::mouseClick(box, Qt::LeftButton);
            }
        }
        clickWhenEnabled(visibleChild<QPushButton>(wizard, "nextButton"));
    }
    clickWhenEnabled(visibleChild<QPushButton>(wizard, "finishButton"));
}

// From the add-setting view's folders page on: Next, the automatic sync switched on, and the setting saved as
// a plain folder; the view is gone afterwards.
inline void saveFromTheFoldersPage(QWidget *window, QWidget *view)
{
    clickWhenEnabled(visibleChild<QPushButton>(view, "nextButton"));
    auto *autoSync = visibleChild<QCheckBox>(view, "autoSyncCheckBox");
    QVERIFY(autoSync);
    if (!autoSync->isChecked())
        QTest::mouseClick(autoSync, Qt::LeftButton);
    // With local encryption on offer, its page comes next; the folder stays a plain one.
    if (!visibleChild<QPushButton>(view, "saveButton"))
        clickWhenEnabled(visibleChild<QPushButton>(view, "nextButton"));
    if (auto *encryption = visibleChild<QCheckBox>(view, "encryptionCheckBox"))
        QVERIFY(!encryption->isChecked());
    clickWhenEnabled(visibleChild<QPushButton>(view, "saveButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!visibleChild<QWidget>(window, "AddSettingView"), 20000);
}

// One start of the client in this process: the application built as the program's start builds it (the settings
// adjusted first, as the user left them), on the "CUSTOM" server at that address; the steps made for it run as a
// test from inside its event loop, and then the real quit action ends that loop. 0 when the steps passed and the
// quit ended the program.
inline int runClientSteps(char *programName, const QString &serviceUrl,
                          const std::function<void(QSettings &)> &adjustSettings,
                          const std::function<std::unique_ptr<QObject>(DravoApplication *)> &makeSteps)
{
    ConfigManager config;
    config.load(QStringLiteral(":/config.json"));
    setBrandApplicationNames(config);
    ConfigManager core;
    core.load(QStringLiteral(":/core.json"));
    config.writeString(QStringLiteral("core/appVersion"), core.readString(QStringLiteral("brand/appVersion")));
    ClientConfig::create(&config);
    QSettings settings;
    if (adjustSettings)
        adjustSettings(settings);
    config.attachSettings(&settings);
    ApplicationLog log(ClientConfig::instance(), nullptr);
    ApplicationLog::install(&log);
    int argc = 1;
    char *argv[] = {programName, nullptr};
    DravoApplication application(&log, ClientConfig::instance(), argc, argv);
    LocalServiceProcess::prepareClientProcess();
    CaBundle::useFromEnvironment();
    DarkModeHandler::initApplicationColorMode(&application);
    BrandingTranslator::install(&config);
    Style::install(&application, true);
    // The selected server is remembered in the settings; the address of the "CUSTOM" one is not.
    application.getServerList()->setCustomUrl(serviceUrl);
    if (!application.initApp(OptionalCommandLineParametersTO())) {
        qWarning("journey: the application did not start");
        return 2;
    }
    const std::unique_ptr<QObject> steps = makeSteps(&application);
    int failures = -1;
    bool quitTriggered = false;
    // A quit that does not end the program within a minute is a failure of its own.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &application, [] {
        qWarning("journey: the quit action did not end the program");
        QCoreApplication::exit(4);
    });
    QTimer::singleShot(0, &application, [&] {
        failures = QTest::qExec(steps.get(), QStringList{QString::fromLocal8Bit(programName)});
        QAction *quit = actionOf(&application, "actionQuit");
        if (!quit) {
            qWarning("journey: no quit action");
            QCoreApplication::exit(3);
            return;
        }
        quitTriggered = true;
        quit->trigger();
        watchdog.start(60000);
    });
    const int status = application.exec();
    if (status != 0)
        return status;
    if (!quitTriggered)
        return 5;
    return failures == 0 ? 0 : 1;
}

// Answers the next folder dialog the program runs modally: puts the path into its name field and clicks its
// accept button, as a person who knows the folder does. Polls, since the dialog exists only inside the call that runs it.
class FolderDialogAnswer : public QObject
{
public:
    explicit FolderDialogAnswer(QString path) : m_path(std::move(path))
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name || !name->isVisible())
                return;
            // Set whole rather than typed key by key: typing opens the completer's list, which takes the
            // Return of a slow run for itself.
            name->setText(m_path);
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QPushButton *choose = nullptr;
            for (QAbstractButton *button : buttons ? buttons->buttons() : QList<QAbstractButton *>()) {
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    choose = qobject_cast<QPushButton *>(button);
            }
            if (!choose || !choose->isEnabled())
                return;
            m_timer.stop();
            m_caption = dialog->windowTitle();
            QTest::mouseClick(choose, Qt::LeftButton);
            m_answered = true;
        });
        m_timer.start();
    }

    bool answered() const { return m_answered; }
    const QString &caption() const { return m_caption; }

private:
    QString m_path;
    QTimer m_timer;
    QString m_caption;
    bool m_answered = false;
};

} // namespace journey
