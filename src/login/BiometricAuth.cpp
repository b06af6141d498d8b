/*
 * Hands a fingerprint check to an IBiometricAuthImpl and passes its result on as
 * biometricAuthCompleted. startAuthentication also opens a transparent modal dialog, which the
 * same completion signal closes; authenticate closes the dialog and then the implementation.
 * m_dialog is a QPointer because the dialog is deleted on closing.
 */
#include "BiometricAuth.h"

#include <QDebug>
#include <QMetaEnum>
#include <QTimer>

#include "IBiometricAuthImpl.h"
#include "platform/BiometricAuthImpl.h"

namespace {
const char *typeName(BiometricAuthType type)
{
    // valueToKey gives null for a number outside the enum, and null must not reach a %s.
    const char *name = QMetaEnum::fromType<BiometricAuthType>().valueToKey(int(type));
    return name ? name : "?";
}
} // namespace

// Takes ownership of impl: the unique_ptr deletes it, so the caller must not.
BiometricAuth::BiometricAuth(IBiometricAuthImpl *impl) : m_impl(impl ? impl : new BiometricAuthImpl)
{
    qRegisterMetaType<BiometricAuthResult>("BiometricAuthResult");
    connect(m_impl.get(), &IBiometricAuthImpl::authenticationCompleted, this, &BiometricAuth::biometricAuthCompleted,
            Qt::DirectConnection);
}

BiometricAuth::~BiometricAuth()
{
    // The dialog has no parent, so a check still pending would leave it behind; once the dialog
    // has been deleted, the pointer is null and the delete does nothing.
    delete m_dialog.data();
}

void BiometricAuth::startAuthentication(Type type)
{
    if (!m_impl) {
        qWarning("BiometricAuth::startAuthentication: _impl is null");
        return;
    }
    if (type != Type::Fingerprint) {
        qWarning("BiometricAuth::startAuthentication: unsupported type: %s", typeName(type));
        return;
    }
    QDialog *dialog = new QDialog;
    m_dialog = dialog;
    dialog->setModal(true);
    dialog->setWindowFlags(dialog->windowFlags() | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowOpacity(0.0);
    // Connected before authenticate, so a completion signalled during that call reaches the dialog
    // too.
    connect(m_impl.get(), &IBiometricAuthImpl::authenticationCompleted, dialog, &QDialog::close, Qt::DirectConnection);
    m_impl->authenticate(type, tr("log in"));
    // Run modally from the event loop, so this call returns first.
    QTimer::singleShot(0, dialog, [dialog]() { dialog->exec(); });
}

bool BiometricAuth::isAvailable(Type type)
{
    if (!m_impl) {
        qWarning("BiometricAuth::isAvailable _impl is null");
        return false;
    }
    if (type != Type::Fingerprint) {
        qWarning("BiometricAuth::isAvailable unsupported type: %s", typeName(type));
        return false;
    }
    const bool available = m_impl->isAvailable(type);
    qInfo() << "BiometricAuth::isAvailable:" << available;
    return available;
}

void BiometricAuth::authenticate()
{
    if (m_dialog)
        m_dialog->close();
    if (!m_impl) {
        qWarning("BiometricAuth::authenticate _impl is null");
        return;
    }
    m_impl->close();
}

QString BiometricAuth::ResultToString(BiometricAuthResult result)
{
    // The enum value is the index, so the order here must match the enum: UserCancel is 3 and
    // names[3] is "UserCancel".
    static const char *const names[] = {"Success",
                                        "UnsupportedType",
                                        "AuthenticationFailed",
                                        "UserCancel",
                                        "UserFallback",
                                        "SystemCancel",
                                        "PasscodeNotSet",
                                        "AppCancel",
                                        "InvalidContext",
                                        "BiometryNotAvailable",
                                        "BiometryNotEnrolled",
                                        "BiometryLockout",
                                        "NotInteractive",
                                        "Other"};
    const int value = int(result);
    if (value < 0 || value >= int(sizeof(names) / sizeof(names[0]))) {
        qWarning("BiometricAuth::ResultToString: missing string for %d", value);
        return QStringLiteral("???");
    }
    return QString::fromLatin1(names[value]);
}
