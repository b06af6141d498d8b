#pragma once

#include "FakeFileSafes.h"
#include "ForgetCredentialsConfirmationDialog.h"
#include "MainWindow.h"
#include "MessageBoxDialog.h"
#include "ModalAnswer.h"
#include "MultiSyncher.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

// What the tests of the settings reset in the real window share: the reset chosen in the menu, the boxes it shows
// read as the user sees them, and the safe's files of each test.
namespace ResetTestSupport {

struct SeenBox
{
    QString title;
    QString header;
    QString text;
};

// Reads the message boxes the test meets, as the user sees their text, and closes each.
class BoxReader : public IMessageBoxAnswerer
{
public:
    BoxReader() { MessageBoxDialog::setAnswerer(this); }
    ~BoxReader() override { MessageBoxDialog::setAnswerer(nullptr); }

    QString answer(const MessageBoxDialog &box) override
    {
        const auto *header = box.findChild<QLabel *>(QStringLiteral("headerText"));
        const auto *label = box.findChild<QLabel *>(QStringLiteral("messageText"));
        QTextDocument shown;
        if (label)
            shown.setMarkdown(label->text());
        // The box breaks long paths over lines; the names are read whole.
        seen << SeenBox{box.windowTitle(), header ? header->text() : QString(),
                        shown.toPlainText().remove(QChar(0x2028)).remove(QLatin1Char('\n'))};
        return QString();
    }

    // Each box by its window title, or by its header where it has no title.
    QStringList titles() const
    {
        QStringList titles;
        for (const SeenBox &box : seen)
            titles << (box.title.isEmpty() ? box.header : box.title);
        return titles;
    }

    QStringList texts() const
    {
        QStringList texts;
        for (const SeenBox &box : seen)
            texts << box.text;
        return texts;
    }

    QList<SeenBox> seen;
};

inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Everything of the safe but its root, so that each test syncs files of its own.
inline void emptySafe(FakeFileSafes &safes, const QString &safeId)
{
    for (const FakeObject &object : safes.objects(safeId)) {
        if (object.id != safes.rootFolderId(safeId) && safes.object(object.id))
            safes.removeObject(object.id);
    }
}

inline bool syncOnce(MultiSyncher *scheduler)
{
    QSignalSpy finished(scheduler, &MultiSyncher::syncFinished);
    scheduler->startFullSync();
    return finished.wait(30000);
}

// Chooses the reset in the window's menu and confirms it with the local files ticked; back once the reset is over.
inline void resetWithFiles(MainWindow *window)
{
    auto *reset = window->findChild<QAction *>(QStringLiteral("actionReset"));
    QVERIFY(reset);
    ModalAnswer confirm([](QWidget *modal) {
        modal->findChild<QCheckBox *>(QStringLiteral("checkBox"))->setChecked(true);
        QTest::mouseClick(
            modal->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Yes),
            Qt::LeftButton);
    });
    reset->trigger();
    QVERIFY(qobject_cast<ForgetCredentialsConfirmationDialog *>(confirm.answered()));
}

} // namespace ResetTestSupport
