#pragma once

// The user's desktop as a screen reader sees it: the accessibility tree (AT-SPI) that Qt programs publish on the
// session's accessibility bus once accessibility is switched on for the session, as a screen reader switches it on.
// A test finds a program's windows, buttons, fields and texts there by their role and name, with their places on
// the screen, and then acts on them through the X server as a person with mouse and keyboard does.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace desktopsession {

// One object of a tree: the bus name of its program and its path there.
struct AccessibleReference
{
    QString service;
    QDBusObjectPath path;
};

// A place on the screen as AT-SPI gives it.
struct AccessibleExtents
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

inline QDBusArgument &operator<<(QDBusArgument &argument, const AccessibleReference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, AccessibleReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

inline QDBusArgument &operator<<(QDBusArgument &argument, const AccessibleExtents &extents)
{
    argument.beginStructure();
    argument << extents.x << extents.y << extents.width << extents.height;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument &operator>>(const QDBusArgument &argument, AccessibleExtents &extents)
{
    argument.beginStructure();
    argument >> extents.x >> extents.y >> extents.width >> extents.height;
    argument.endStructure();
    return argument;
}

} // namespace desktopsession

Q_DECLARE_METATYPE(desktopsession::AccessibleReference)
Q_DECLARE_METATYPE(desktopsession::AccessibleExtents)

namespace desktopsession {

// What a screen reader knows of one object that shows on the screen.
struct AccessibleNode
{
    QString window;      // the title of the window it is in
    QString role;        // AT-SPI's name of its role: "push button", "check box", "label", "text", "dialog", ...
    QString name;        // its text, as a screen reader says it (a button's or a label's text)
    QString description; // its tool tip
    QString text;        // the content of a text field
    QRect extents;       // on the screen
    quint64 states = 0;

    // AT-SPI's state numbers.
    bool hasState(int state) const { return (states >> state) & 1u; }
    bool isChecked() const { return hasState(4); }
    bool isEnabled() const { return hasState(8) && hasState(24); }
    bool isFocused() const { return hasState(12); }
    QPoint centre() const { return extents.center(); }
    QString toString() const
    {
        return QStringLiteral("%1 \"%2\"%3%4 at %5,%6 %7x%8 in \"%9\"")
            .arg(role, name, description.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(description),
                 text.isEmpty() ? QString() : QStringLiteral(" holding \"%1\"").arg(text))
            .arg(extents.x())
            .arg(extents.y())
            .arg(extents.width())
            .arg(extents.height())
            .arg(window);
    }
};

class AccessibleDesktop
{
public:
    // Switches accessibility on for the session (the status a screen reader sets on the session bus) and joins
    // the accessibility bus; programs that start afterwards publish their trees there. Empty, or why it failed.
    QString switchOn()
    {
        qDBusRegisterMetaType<AccessibleReference>();
        qDBusRegisterMetaType<QList<AccessibleReference>>();
        qDBusRegisterMetaType<AccessibleExtents>();
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return QStringLiteral("no D-Bus session");
        QDBusMessage enable =
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        enable << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
               << QVariant::fromValue(QDBusVariant(true));
        const QDBusMessage enabled = session.call(enable, QDBus::Block, 30000);
        if (enabled.type() == QDBusMessage::ErrorMessage)
            return QStringLiteral("accessibility cannot be switched on (package at-spi2-core): %1")
                .arg(enabled.errorMessage());
        const QDBusMessage address =
            session.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
                         QDBus::Block, 30000);
        if (address.type() == QDBusMessage::ErrorMessage || address.arguments().isEmpty())
            return QStringLiteral("no accessibility bus: %1").arg(address.errorMessage());
        m_bus = QDBusConnection::connectToBus(address.arguments().first().toString(),
                                              QStringLiteral("kelvara-accessibility"));
        if (!m_bus.isConnected())
            return QStringLiteral("the accessibility bus does not answer: %1").arg(m_bus.lastError().message());
        return QString();
    }

    // Every object that shows in the windows of the program of that process, in the tree's order; empty while
    // the program has published none.
    QList<AccessibleNode> showing(qint64 pid)
    {
        QList<AccessibleNode> nodes;
        const AccessibleReference application = applicationOf(pid);
        if (application.service.isEmpty())
            return nodes;
        for (const AccessibleReference &window : children(application)) {
            const QString title = name(window);
            collect(window, title, 0, nodes);
        }
        return nodes;
    }

private:
    static constexpr int showingState = 25;
    static constexpr int callTimeoutMs = 10000;
    QDBusConnection m_bus{QStringLiteral("kelvara-accessibility-unconnected")};
    QHash<qint64, AccessibleReference> m_applications;

    QDBusMessage call(const AccessibleReference &object, const QString &interface, const QString &method,
                      const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path.path(), interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::Block, callTimeoutMs);
    }
    static QVariant firstAnswer(const QDBusMessage &answer)
    {
        return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() ? answer.arguments().first()
                                                                                            : QVariant();
    }
    QString property(const AccessibleReference &object, const QString &propertyName)
    {
        const QVariant value =
            firstAnswer(call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                             {QStringLiteral("org.a11y.atspi.Accessible"), propertyName}));
        return value.value<QDBusVariant>().variant().toString();
    }
    QString name(const AccessibleReference &object) { return property(object, QStringLiteral("Name")).trimmed(); }

    QList<AccessibleReference> children(const AccessibleReference &object)
    {
        QList<AccessibleReference> found;
        const QVariant value =
            firstAnswer(call(object, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren")));
        if (value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> found;
        return found;
    }

    AccessibleReference applicationOf(qint64 pid)
    {
        const auto known = m_applications.constFind(pid);
        if (known != m_applications.cend())
            return *known;
        const AccessibleReference root{QStringLiteral("org.a11y.atspi.Registry"),
                                       QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
        for (const AccessibleReference &application : children(root)) {
            const QDBusMessage owner =
                m_bus.call(QDBusMessage::createMethodCall(
                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"))
                               << application.service,
                           QDBus::Block, callTimeoutMs);
            if (firstAnswer(owner).toLongLong() == pid) {
                m_applications.insert(pid, application);
                return application;
            }
        }
        return AccessibleReference();
    }

    void collect(const AccessibleReference &object, const QString &window, int depth, QList<AccessibleNode> &nodes)
    {
        AccessibleNode node;
        node.window = window;
        QList<uint> states;
        const QVariant stateAnswer =
            firstAnswer(call(object, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState")));
        if (stateAnswer.canConvert<QDBusArgument>())
            stateAnswer.value<QDBusArgument>() >> states;
        for (int word = 0; word < states.size() && word < 2; ++word)
            node.states |= quint64(states[word]) << (32 * word);
        // What does not show is left out with all below it.
        if (!node.hasState(showingState))
            return;
        node.role =
            firstAnswer(call(object, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName")))
                .toString();
        node.name = name(object);
        node.description = property(object, QStringLiteral("Description"));
        AccessibleExtents extents;
        const QVariant place = firstAnswer(call(object, QStringLiteral("org.a11y.atspi.Component"),
                                                QStringLiteral("GetExtents"), {QVariant::fromValue(uint(0))}));
        if (place.canConvert<QDBusArgument>())
            place.value<QDBusArgument>() >> extents;
        node.extents = QRect(extents.x, extents.y, extents.width, extents.height);
        if (node.role == QLatin1String("text"))
            node.text = firstAnswer(call(object, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("GetText"),
                                         {QVariant::fromValue(0), QVariant::fromValue(-1)}))
                            .toString();
        nodes << node;
        if (depth > 60)
            return;
        for (const AccessibleReference &child : children(object))
            collect(child, window, depth + 1, nodes);
    }
};

} // namespace desktopsession
