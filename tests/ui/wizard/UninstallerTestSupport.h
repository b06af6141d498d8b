#pragma once

#include "DatabaseTestSupport.h"
#include "MainWindow.h"
#include "PushButton.h"
#include "UninstallerTableElement.h"
#include "UninstallerWizardDialog.h"
#include "UninstallerWizardView.h"
#include "UserCredUtil.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QStringList>
#include <QTableWidget>
#include <QTest>

// What the tests of the profile removal share: the wizard opened from the window's application menu, its
// buttons and tables, and the database and credential store read from outside.
namespace UninstallerTestSupport {

inline QAction *uninstallAction(MainWindow *window)
{
    return window->findChild<QAction *>(QStringLiteral("actionUninstall"));
}

// The open wizard; null when none is.
inline UninstallerWizardDialog *liveDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<UninstallerWizardDialog *>(widget))
            return dialog;
    }
    return nullptr;
}

// The menu entry, as the user chooses it; null when it is not offered.
inline UninstallerWizardDialog *openWizard(MainWindow *window)
{
    QAction *action = uninstallAction(window);
    if (!action || !action->isVisible())
        return nullptr;
    action->trigger();
    return liveDialog();
}

template <typename T> T *child(QWidget *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

inline void click(QWidget *dialog, const char *button)
{
    auto *pushButton = child<PushButton>(dialog, button);
    QVERIFY2(pushButton, button);
    QTest::mouseClick(pushButton, Qt::LeftButton);
}

inline QList<UninstallerTableElement *> rows(QTableWidget *table)
{
    QList<UninstallerTableElement *> elements;
    for (int row = 0; row < table->rowCount(); ++row) {
        if (auto *element = qobject_cast<UninstallerTableElement *>(table->indexWidget(table->model()->index(row, 0))))
            elements << element;
    }
    return elements;
}

inline QStringList rowTexts(QTableWidget *table)
{
    QStringList texts;
    for (const UninstallerTableElement *element : rows(table))
        texts << element->text();
    return texts;
}

// A program working in the folder stops the run, opened from the window's menu, on page 2, which names it; once it
// has ended, "Repeat" leads on to the confirmation page, and the wizard is cancelled there.
inline void verifyProgramInFolderStopsTheRun(MainWindow *window, const QString &folder)
{
    QProcess holder;
    holder.setWorkingDirectory(folder);
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(holder.waitForStarted());
    auto endHolder = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
    });

    UninstallerWizardDialog *dialog = openWizard(window);
    QVERIFY(dialog);
    click(dialog, "continueButton_P1");
    QCOMPARE(dialog->wizardView()->currentIndex(), int(UninstallerWizardView::APPS_USING_FILES_PAGE_INDEX));
    auto *programs = child<QTableWidget>(dialog, "table_P3");
    QCOMPARE(programs->rowCount(), 1);
    QCOMPARE(programs->item(0, 1)->text(), QStringLiteral("sleep"));

    endHolder.dismiss();
    holder.kill();
    QVERIFY(holder.waitForFinished());
    click(dialog, "repeatButton_P3");
    QCOMPARE(dialog->wizardView()->currentIndex(), int(UninstallerWizardView::CONFIRM_REMOVAL_PAGE_INDEX));
    const QPointer<UninstallerWizardDialog> cancelled = dialog;
    click(dialog, "cancelButton_P4");
    QTRY_VERIFY(!cancelled);
}

// The single number a query answers in the database file, read by the sqlite3 program; -1 when none.
inline int countIn(const QString &databasePath, const QString &sql)
{
    const QString output = DatabaseTestSupport::sqlite3(databasePath, sql).trimmed();
    bool ok = false;
    const int value = output.toInt(&ok);
    return ok ? value : -1;
}

inline bool hasDatabaseKey(int userId)
{
    try {
        return !UserCredUtil().getDatabaseKey(userId).isEmpty();
    } catch (...) {
        return false;
    }
}

} // namespace UninstallerTestSupport
