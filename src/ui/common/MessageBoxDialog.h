/*
 * Declares a message box with two ways of use. The static information, warning and critical
 * functions build a box, wait for the answer and return 0 or 1; their create counterparts return a
 * box that is not yet shown, to which the caller can add buttons first. Buttons are kept by text
 * and by role, and the role of the one clicked last decides what clickedRoleIs and exec report.
 */
#pragma once

#include "IMessageBoxDialog.h"
#include "PushButton.h"

#include <QMap>
#include <QPointer>

namespace Ui {
class MessageBoxDialog;
}

class MessageBoxDialog;

// Picks the button that answers a modal box in place of a person, so that whole flows run unattended.
class IMessageBoxAnswerer
{
public:
    virtual ~IMessageBoxAnswerer() = default;
    // The text of the button to click; a text that names no button closes the box unanswered.
    virtual QString answer(const MessageBoxDialog &box) = 0;
};

// The program's message box: an icon by type, an optional header, Markdown message lines and a row of
// buttons. exec() returns 0 when a button of the accepting role was clicked and 1 otherwise.
class MessageBoxDialog : public IMessageBoxDialog
{
    Q_OBJECT

public:
    // Leaves the box without a form and without buttons; showMessage() has to fill it before it is
    // shown.
    MessageBoxDialog();
    MessageBoxDialog(Type type, const QString &title, const QString &header, const QStringList &lines,
                     StandardButtons buttons, QWidget *parent = nullptr);
    MessageBoxDialog(Type type, const QString &title, const QString &header, const QStringList &lines, bool breakLines,
                     int minimumLineLength, StandardButtons buttons, QWidget *parent = nullptr);
    ~MessageBoxDialog() override;

    // Blocks in a nested event loop and deletes the box before returning.
    static int information(QWidget *parent, const QString &title, const QString &header, const QStringList &lines,
                           StandardButtons buttons, bool breakLines = false, int minimumLineLength = 40);
    static int warning(QWidget *parent, const QString &title, const QString &header, const QStringList &lines,
                       StandardButtons buttons, bool breakLines = false, int minimumLineLength = 40);
    static int critical(QWidget *parent, const QString &title, const QString &header, const QStringList &lines,
                        StandardButtons buttons, bool breakLines = false, int minimumLineLength = 40);
    // The QPointer only watches the box: a parent deletes it, otherwise the caller or
    // setDeleteOnClose() must.
    static QPointer<MessageBoxDialog> createInformation(QWidget *parent, const QString &title, const QString &header,
                                                        const QStringList &lines, StandardButtons buttons,
                                                        bool breakLines = false, int minimumLineLength = 40);
    static QPointer<MessageBoxDialog> createWarning(QWidget *parent, const QString &title, const QString &header,
                                                    const QStringList &lines, StandardButtons buttons,
                                                    bool breakLines = false, int minimumLineLength = 40);
    static QPointer<MessageBoxDialog> createCritical(QWidget *parent, const QString &title, const QString &header,
                                                     const QStringList &lines, StandardButtons buttons,
                                                     bool breakLines = false, int minimumLineLength = 40);

    // Answers every modal box from now on through the answerer (not owned); null lets people answer again.
    static void setAnswerer(IMessageBoxAnswerer *answerer);

    // The box owns the button, so the pointer turns null with it. The role decides the signal and
    // the result of a click; Invalid brings no signal and the result 1.
    QPointer<PushButton> addButton(const QString &text, ButtonRole role);
    QPointer<PushButton> button(StandardButton which) const;
    QString standardButtonText(StandardButtons which) const;
    // Null when no button has exactly this text, as translated.
    QPointer<PushButton> buttonByText(const QString &text) const;
    bool clickedRoleIs(ButtonRole role) const;
    Type type() const;

    int exec() override;
    void open() override;
    void showModal();
    void setDeleteOnClose(bool on);

    int showMessage(QWidget *parent, const QString &title, const QString &header, const QStringList &lines,
                    StandardButtons buttons, bool breakLines, int minimumLineLength) override;

signals:
    // These hide the QDialog signals of the same names. They are emitted from the click handler
    // alone; a box closed without a click emits only QDialog's own rejected().
    void accepted();
    void rejected();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_styleUpdate();
    void on_buttonClicked();

private:
    struct StandardButtonEntry
    {
        QString text;
        ButtonRole role;
    };

    static QPointer<MessageBoxDialog> create(Type type, QWidget *parent, const QString &title, const QString &header,
                                             const QStringList &lines, StandardButtons buttons, bool breakLines,
                                             int minimumLineLength);
    static int run(Type type, QWidget *parent, const QString &title, const QString &header, const QStringList &lines,
                   StandardButtons buttons, bool breakLines, int minimumLineLength);
    void buildStandardButtonTable();
    void setup(const QString &title, StandardButtons buttons);
    QString formattedMessage() const;
    void answerIfAsked();

    // Stays null in a default-constructed box until showMessage() builds the form.
    Ui::MessageBoxDialog *m_ui = nullptr;
    // Sorted by enum value, which gives the order of the standard buttons within a role.
    QMap<StandardButton, StandardButtonEntry> m_standardButtons;
    bool m_breakLines = false;
    // Used only when m_breakLines is set.
    int m_minimumLineLength = 0;
    Type m_type = Type::Critical;
    QString m_header;
    QStringList m_lines;
    // This map and the next refer to child widgets of the box and own nothing.
    QMap<QString, PushButton *> m_buttonsByText;
    QMap<PushButton *, ButtonRole> m_rolesByButton;
    // Null until a button is clicked, and kept after the box closes, so that the answer can still
    // be read then.
    QPointer<PushButton> m_clickedButton;
};
