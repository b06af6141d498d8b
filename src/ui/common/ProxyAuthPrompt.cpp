/*
 * Builds a fresh dialog for each request, puts the question about the given proxy in it and passes
 * it to the runner, which decides how it is answered.
 */
#include "ProxyAuthPrompt.h"

#include "ProxyAuthDialog.h"
#include "ProxyAuthResponder.h"

ProxyAuthPrompt::ProxyAuthPrompt() : ProxyAuthPrompt([](ProxyAuthDialog &dialog) { return dialog.exec(); }) {}

ProxyAuthPrompt::ProxyAuthPrompt(Runner runner) : m_runner(std::move(runner)) {}

bool ProxyAuthPrompt::askProxyCredentials(const QNetworkProxy &proxy, QString &user, QString &password)
{
    ProxyAuthDialog dialog;
    dialog.setText(ProxyAuthResponder::questionText(proxy));
    dialog.adjustSize();
    // On any other result the caller's user and password stay untouched.
    if (m_runner(dialog) != QDialog::Accepted)
        return false;
    user = dialog.username();
    password = dialog.password();
    return true;
}
