/*
 * Builds, shows and evaluates message boxes. The constructors with arguments, and showMessage for
 * a default-constructed box, store type, header and lines and then call setup, which reads them to
 * fill the form and add the buttons. A click comes through the event queue to on_buttonClicked,
 * which records the button, emits the signal for its role and closes the box; exec then turns the
 * recorded button's role into 0 or 1. Boxes run by exec can also be answered by the shared
 * modalAnswerer, whose chosen button is clicked from inside the event loop.
 */
#include "MessageBoxDialog.h"
#include "ui_MessageBoxDialog.h"

#include "FileUtil.h"
#include "IDravoApplication.h"
#include "StringUtil.h"

#include <QDebug>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTimer>

namespace {
// One pointer for all boxes of the process. exec() calls through it, so it has to be reset with
// setAnswerer(nullptr) before the answerer is destroyed.
IMessageBoxAnswerer *modalAnswerer = nullptr;

const QString kLineBreak = QStringLiteral("<br />");

// Removes a row or column of the form; its widgets stay children of the box but are hidden.
void removeLayout(QLayout *parentLayout, QLayout *layout, QWidget *widget)
{
    // removeItem() only detaches the layout and leaves its ownership to the caller, hence the
    // delete below. The widget is hidden because, without a layout, it would stay drawn at its
    // last place. The form's pointer to the layout dangles afterwards, so no later code may use
    // it.
    parentLayout->removeItem(layout);
    widget->hide();
    delete layout;
}
} // namespace

MessageBoxDialog::MessageBoxDialog() : IMessageBoxDialog(nullptr)
{
    buildStandardButtonTable();
}

MessageBoxDialog::MessageBoxDialog(Type type, const QString &title, const QString &header, const QStringList &lines,
                                   StandardButtons buttons, QWidget *parent)
    : MessageBoxDialog(type, title, header, lines, false, 0, buttons, parent)
{
}

MessageBoxDialog::MessageBoxDialog(Type type, const QString &title, const QString &header, const QStringList &lines,
                                   bool breakLines, int minimumLineLength, StandardButtons buttons, QWidget *parent)
    : IMessageBoxDialog(parent), m_ui(new Ui::MessageBoxDialog), m_breakLines(breakLines),
      m_minimumLineLength(minimumLineLength), m_type(type), m_header(header), m_lines(lines)
{
    buildStandardButtonTable();
    m_ui->setupUi(this);
    setup(title, buttons);
}

MessageBoxDialog::~MessageBoxDialog()
{
    qDebug() << "MessageBoxDialog::~MessageBoxDialog: Destructor called for" << this;
    delete m_ui;
}

void MessageBoxDialog::buildStandardButtonTable()
{
    // Filled per box, so that tr() uses the language in force when the box is built. The roles
    // decide the result: "Use existing" and "Show FAQs" reject, so exec() returns 1 for them just
    // as for "Cancel", while "Create new" gives 0.
    m_standardButtons = {
        {StandardButton::Ok, {tr("OK"), AcceptRole}},
        {StandardButton::Cancel, {tr("Cancel"), RejectRole}},
        {StandardButton::Close, {tr("Close"), RejectRole}},
        {StandardButton::Yes, {tr("Yes"), AcceptRole}},
        {StandardButton::No, {tr("No"), RejectRole}},
        {StandardButton::Continue, {tr("Continue"), AcceptRole}},
        {StandardButton::Logout, {tr("Logout"), AcceptRole}},
        {StandardButton::CreateNew, {tr("Create new"), AcceptRole}},
        {StandardButton::UseExisting, {tr("Use existing"), RejectRole}},
        {StandardButton::ShowFAQ, {tr("Show FAQs"), RejectRole}},
    };
}

QPointer<MessageBoxDialog> MessageBoxDialog::create(Type type, QWidget *parent, const QString &title,
                                                    const QString &header, const QStringList &lines,
                                                    StandardButtons buttons, bool breakLines, int minimumLineLength)
{
    return new MessageBoxDialog(type, title, header, lines, breakLines, minimumLineLength, buttons, parent);
}

int MessageBoxDialog::run(Type type, QWidget *parent, const QString &title, const QString &header,
                          const QStringList &lines, StandardButtons buttons, bool breakLines, int minimumLineLength)
{
    // The box may die while its event loop runs, for example together with its parent. The
    // QPointer is then null, and deleting null does nothing.
    QPointer<MessageBoxDialog> box = create(type, parent, title, header, lines, buttons, breakLines, minimumLineLength);
    IMessageBoxDialog *dialog = box.data();
    const int result = dialog->exec();
    delete box.data();
    return result;
}

int MessageBoxDialog::information(QWidget *parent, const QString &title, const QString &header,
                                  const QStringList &lines, StandardButtons buttons, bool breakLines,
                                  int minimumLineLength)
{
    return run(Type::Information, parent, title, header, lines, buttons, breakLines, minimumLineLength);
}

int MessageBoxDialog::warning(QWidget *parent, const QString &title, const QString &header, const QStringList &lines,
                              StandardButtons buttons, bool breakLines, int minimumLineLength)
{
    return run(Type::Warning, parent, title, header, lines, buttons, breakLines, minimumLineLength);
}

int MessageBoxDialog::critical(QWidget *parent, const QString &title, const QString &header, const QStringList &lines,
                               StandardButtons buttons, bool breakLines, int minimumLineLength)
{
    return run(Type::Critical, parent, title, header, lines, buttons, breakLines, minimumLineLength);
}

QPointer<MessageBoxDialog> MessageBoxDialog::createInformation(QWidget *parent, const QString &title,
                                                               const QString &header, const QStringList &lines,
                                                               StandardButtons buttons, bool breakLines,
                                                               int minimumLineLength)
{
    return create(Type::Information, parent, title, header, lines, buttons, breakLines, minimumLineLength);
}

QPointer<MessageBoxDialog> MessageBoxDialog::createWarning(QWidget *parent, const QString &title, const QString &header,
                                                           const QStringList &lines, StandardButtons buttons,
                                                           bool breakLines, int minimumLineLength)
{
    return create(Type::Warning, parent, title, header, lines, buttons, breakLines, minimumLineLength);
}

QPointer<MessageBoxDialog> MessageBoxDialog::createCritical(QWidget *parent, const QString &title,
                                                            const QString &header, const QStringList &lines,
                                                            StandardButtons buttons, bool breakLines,
                                                            int minimumLineLength)
{
    return create(Type::Critical, parent, title, header, lines, buttons, breakLines, minimumLineLength);
}

void MessageBoxDialog::setAnswerer(IMessageBoxAnswerer *answerer)
{
    modalAnswerer = answerer;
}

int MessageBoxDialog::showMessage(QWidget *parent, const QString &title, const QString &header,
                                  const QStringList &lines, StandardButtons buttons, bool breakLines,
                                  int minimumLineLength)
{
    // The flags are passed along because setParent() with a parent alone clears the window flags
    // and would embed the box in the parent as a plain child widget.
    setParent(parent, windowFlags());
    m_ui = new Ui::MessageBoxDialog;
    m_ui->setupUi(this);
    m_type = Type::Critical;
    m_header = header;
    m_breakLines = breakLines;
    m_minimumLineLength = minimumLineLength;
    m_lines = lines;
    setup(title, buttons);
    return exec();
}

void MessageBoxDialog::setup(const QString &title, StandardButtons buttons)
{
    m_ui->headerText->setStyleSheet(m_ui->headerText->styleSheet() + QStringLiteral("font-size: 10pt;"));
    // Takes the close button off the title bar, as keyPressEvent() takes away Escape, so that
    // people answer with a button. setWindowFlags() hides a widget that is already shown, so this
    // belongs before the box is shown.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    setWindowTitle(title);

    if (buttons != StandardButton::NoButton) {
        // Two passes put accepting buttons before rejecting ones; within a role the map's key
        // order counts, which is the enum value. Cancel | Yes | Ok gives OK (1), Yes (8), then
        // Cancel (2).
        for (ButtonRole role : {AcceptRole, RejectRole}) {
            for (auto entry = m_standardButtons.cbegin(); entry != m_standardButtons.cend(); ++entry) {
                if (entry->role == role && buttons.testFlag(entry.key()))
                    addButton(entry->text, role);
            }
        }
    }

    if (!m_header.isEmpty())
        m_ui->headerText->setText(m_header);
    else
        removeLayout(m_ui->verticalLayout_2, m_ui->headerTextHorizontalLayout, m_ui->headerText);

    m_ui->messageText->setText(formattedMessage());

    const QString message = m_ui->messageText->text();
    const bool hasLinks = message.contains(QLatin1String("https://"), Qt::CaseInsensitive) ||
                          message.contains(QLatin1String("http://"), Qt::CaseInsensitive) ||
                          message.contains(QLatin1String("mailto:"), Qt::CaseInsensitive);
    m_ui->messageText->setTextInteractionFlags(hasLinks ? Qt::LinksAccessibleByMouse : Qt::NoTextInteraction);
    m_ui->messageText->setOpenExternalLinks(hasLinks);

    on_styleUpdate();

    // This case deletes iconVerticalLayout, which both margin cases below use, so they apply only
    // to boxes that keep their icon.
    if (m_type == Type::NoIcon) {
        removeLayout(m_ui->horizontalLayout_1, m_ui->iconVerticalLayout, m_ui->icon);
    } else if (m_header.isEmpty()) {
        // Without a header the icon's top margin is 18 and the text's 5; with one the icon's is 5
        // and the text keeps the form's margin.
        QMargins iconMargins = m_ui->iconVerticalLayout->contentsMargins();
        iconMargins.setTop(18);
        m_ui->iconVerticalLayout->setContentsMargins(iconMargins);
        QMargins textMargins = m_ui->verticalLayout_2->contentsMargins();
        textMargins.setTop(5);
        m_ui->verticalLayout_2->setContentsMargins(textMargins);
    } else {
        QMargins iconMargins = m_ui->iconVerticalLayout->contentsMargins();
        iconMargins.setTop(5);
        m_ui->iconVerticalLayout->setContentsMargins(iconMargins);
    }
    // Holds the window at its size hint: it follows buttons added later, and a person cannot
    // resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

QString MessageBoxDialog::formattedMessage() const
{
    // In Markdown a bare newline does not break the line; two blanks before it make a hard break.
    const QString separator =
        m_ui->messageText->textFormat() == Qt::MarkdownText ? QStringLiteral("  \n") : QStringLiteral("\n");
    QStringList formatted;
    // Blanks after a break would start the next line of the box one space in.
    static const QRegularExpression blanksAfterBreak(QStringLiteral("(<br\\s*/?>) +"),
                                                     QRegularExpression::CaseInsensitiveOption);
    for (QString line : m_lines) {
        line.replace(blanksAfterBreak, QStringLiteral("\\1"));
        formatted.append(m_breakLines ? StringUtil::breakAtSpace(line, kLineBreak, m_minimumLineLength) : line);
    }
    // A single line goes out without separator, while of several each gets one, the last too:
    // plain lines a and b give "a\nb\n". An empty list gives an empty text.
    if (formatted.size() == 1)
        return formatted.constFirst();
    QString text;
    for (const QString &line : std::as_const(formatted))
        text += line + separator;
    return text;
}

void MessageBoxDialog::on_styleUpdate()
{
    if (!m_ui)
        return;
    // Links take the application's link colour when the text is laid out, so a new mode lays it out anew.
    if (!m_ui->messageText->text().isEmpty())
        m_ui->messageText->setText(m_ui->messageText->text());

    QString path;
    switch (m_type) {
    case Type::Information:
        path = QStringLiteral(":/res/tabs/da5010.info.svg");
        break;
    case Type::Warning:
    case Type::Critical:
        path = QStringLiteral(":/res/tabs/da5001.warning.svg");
        break;
    case Type::NoIcon:
        return;
    }
    m_ui->icon->setPixmap(FileUtil::svgToPixmap(path, m_ui->icon->rect(), devicePixelRatioF()));
}

QPointer<PushButton> MessageBoxDialog::addButton(const QString &text, ButtonRole role)
{
    auto *button = new PushButton(text, this, PushButton::ButtonType::Other);
    button->setMinimumWidth(100);
    button->setMinimumHeight(50);
    button->setMaximumHeight(50);
    // A second button with the same text takes over the lookup by text, while both keep their own
    // role.
    m_buttonsByText.insert(text, button);
    m_rolesByButton.insert(button, role);
    if (m_ui)
        m_ui->buttonsHorizontalLayout->addWidget(button);
    // Queued, so the click is handled after the button has finished its own processing.
    connect(button, &QAbstractButton::clicked, this, &MessageBoxDialog::on_buttonClicked, Qt::QueuedConnection);
    qDebug() << "MessageBoxDialog::addButton: button added:" << button << text << "to" << this;
    return button;
}

QPointer<PushButton> MessageBoxDialog::button(StandardButton which) const
{
    return buttonByText(standardButtonText(which));
}

QString MessageBoxDialog::standardButtonText(StandardButtons which) const
{
    // The first match in enum order wins: Cancel | Yes gives the text of Cancel, as 2 comes before
    // 8. NoButton matches no entry and gives an empty text.
    for (auto entry = m_standardButtons.cbegin(); entry != m_standardButtons.cend(); ++entry) {
        if (which.testFlag(entry.key()))
            return entry->text;
    }
    return QString();
}

QPointer<PushButton> MessageBoxDialog::buttonByText(const QString &text) const
{
    return m_buttonsByText.value(text, nullptr);
}

bool MessageBoxDialog::clickedRoleIs(ButtonRole role) const
{
    // No click counts as a rejection, so this answers true for RejectRole on a box nobody has
    // answered. A clicked button of role Invalid matches neither accepting nor rejecting.
    ButtonRole clicked = RejectRole;
    if (m_clickedButton && m_rolesByButton.contains(m_clickedButton.data()))
        clicked = m_rolesByButton.value(m_clickedButton.data());
    return clicked == role;
}

MessageBoxDialog::Type MessageBoxDialog::type() const
{
    return m_type;
}

void MessageBoxDialog::on_buttonClicked()
{
    auto *clicked = qobject_cast<PushButton *>(sender());
    if (!clicked) {
        qWarning() << "MessageBoxDialog::on_buttonClicked: Impossible to determine the button clicked. Possible "
                      "reasons: push button class not compliant or Qt::DirectConnection was used when connecting "
                      "the button signals: don't use it. Check Qt doc for QObject::sender()";
        close();
        return;
    }
    qDebug() << "MessageBoxDialog::on_buttonClicked: button clicked:" << clicked->text() << clicked << "in" << this;
    // Recorded before the signals, so that their slots can already ask clickedRoleIs().
    m_clickedButton = clicked;
    if (clickedRoleIs(AcceptRole))
        emit accepted();
    else if (clickedRoleIs(RejectRole))
        emit rejected();
    // Closing a visible QDialog ends in reject(), whatever the button was; the answer therefore
    // rests on m_clickedButton and not on QDialog's result code.
    close();
}

void MessageBoxDialog::answerIfAsked()
{
    if (!modalAnswerer)
        return;
    // Asked before the loop starts, with the buttons already in place. The text is matched
    // exactly, in the language of the buttons.
    const QPointer<PushButton> answer = buttonByText(modalAnswerer->answer(*this));
    QPointer<MessageBoxDialog> self(this);
    // Clicked from inside the modal loop, so the answer takes the same way as a person's click.
    QTimer::singleShot(0, this, [self, answer] {
        if (answer)
            answer->click();
        else if (self)
            self->close();
    });
}

int MessageBoxDialog::exec()
{
    // The loop may end with the box destroyed, by its parent or through setDeleteOnClose(), so no
    // member is read before this pointer is checked. A lost box counts as not accepted.
    QPointer<MessageBoxDialog> self(this);
    answerIfAsked();
    QDialog::exec();
    if (!self)
        return 1;
    if (!m_clickedButton || clickedRoleIs(RejectRole))
        return 1;
    if (clickedRoleIs(AcceptRole))
        return 0;
    return 1;
}

void MessageBoxDialog::open()
{
    QDialog::open();
}

void MessageBoxDialog::showModal()
{
    // Application-modal, yet it returns at once. Unlike exec(), neither this nor open() asks the
    // answerer, and the answer comes through the signals.
    setModal(true);
    show();
}

void MessageBoxDialog::setDeleteOnClose(bool on)
{
    setAttribute(Qt::WA_DeleteOnClose, on);
}

void MessageBoxDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject the box on Escape; other keys keep their usual effect.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}
