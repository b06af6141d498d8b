#pragma once

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QTimer>

// Cancels every share-link dialog soon after it opens, as a user would: the dialog runs modally, so a test
// that lets a share-link answer through would otherwise wait for a person.
class DeepLinkDialogCloser : public QObject
{
public:
    DeepLinkDialogCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QDialog *>(widget);
                if (dialog && dialog->objectName() == QLatin1String("DeepLinkDialog") && dialog->isVisible()) {
                    dialog->reject();
                    ++m_closed;
                }
            }
        });
        m_timer.start(20);
    }

    int closedCount() const { return m_closed; }

private:
    QTimer m_timer;
    int m_closed = 0;
};
