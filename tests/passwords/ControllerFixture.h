#pragma once

#include <QPixmap>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "ApiTarvekRI.h"
#include "DravoPasswordRI.h"
#include "IPasswordDialog.h"
#include "IPasswordsView.h"
#include "OpenLockPolicy.h"
#include "PasswordController.h"
#include "PasswordServiceFixture.h"
#include "TarvekPasswordRI.h"

// The passwords page as the controller sees it: records what it is asked.
class RecordingPasswordsView : public IPasswordsView
{
public:
    void restoreLockState() override { ++lockStateApplied; }
    // The only answer a test can steer: set editInProgress to make the page look as if the user
    // were editing.
    bool isEditInProgress() override { return editInProgress; }
    void on_getSinglePassword(PasswordViewModel viewModel, bool success) override
    {
        singlePasswords.append({viewModel, success});
    }
    QIcon restrictedViewerIcon() override
    {
        // A plain red square, easy to recognise by its colour when a test looks for this icon.
        QPixmap pixmap(15, 15);
        pixmap.fill(Qt::red);
        return QIcon(pixmap);
    }
    void showQuotaExceeded() override { ++quotaNotices; }
    void rememberSelection(const QString &passwordId, int safeKey) override { remembered = {passwordId, safeKey}; }
    // Any password is found in row 4, so a selectedRow of 4 shows that the controller passed the
    // found row on.
    int findRow(const QString &, int) override { return 4; }
    void selectRow(int row) override { selectedRow = row; }
    void setTableUpdatesEnabled(bool enabled) override { tableUpdates.append(enabled); }
    void showAddPasswordDialog(int safeKey) override { addDialogs.append(safeKey); }
    void requestPasswords() override { ++reloadRequests; }
    // waitForLoad() watches this counter, so it must go up once for each refresh.
    void on_getPasswords() override { ++pagesRefreshed; }
    void lockImmediate() override {}
    void preload() override {}

    int lockStateApplied = 0;
    bool editInProgress = false;
    QList<QPair<PasswordViewModel, bool>> singlePasswords;
    int quotaNotices = 0;
    QPair<QString, int> remembered;
    // -1 means that no row has been selected yet.
    int selectedRow = -1;
    // Holds the calls in order, so a test can check that updates switched off are switched on
    // again, as in false, true.
    QList<bool> tableUpdates;
    QList<int> addDialogs;
    int reloadRequests = 0;
    int pagesRefreshed = 0;
};

// The dialog's side of a save or an edit: records the results.
class RecordingPasswordDialog : public IPasswordDialog
{
public:
    void on_saveNewPasswordResult(bool success, PasswordViewModel viewModel) override
    {
        newResults.append({success, viewModel});
    }
    void on_saveEditPasswordResult(bool success, PasswordViewModel viewModel) override
    {
        editResults.append({success, viewModel});
    }

    QList<QPair<bool, PasswordViewModel>> newResults;
    QList<QPair<bool, PasswordViewModel>> editResults;
};

// A controller over the real interfaces, logged in to the fake over HTTPS.
struct ControllerFixture
{
    static constexpr int privateGatewayId = FakePasswords::defaultPrivateSafeId;

    // The members are built in the order of their declaration, not of this list. The view is not
    // handed to the controller here, so its counters stay at their start values until the
    // controller is given it.
    ControllerFixture()
        : syncApi(&service.session(), nullptr), gateway(&service.session(), nullptr),
          quotaRI(QStringLiteral("/quota"), &service.session(), nullptr),
          controller(&service.session(), &syncApi, &gateway, &quotaRI, &lockPolicy, nullptr, nullptr)
    {
    }

    static FilesafeTO fileSafe(const QString &type, const QString &name, int passwordSafeId, int role,
                               bool passwordsEnabled = true)
    {
        FilesafeTO safe;
        safe.safeType = type;
        safe.safeName = name;
        // The name serves as the id too, so two safes in one test need different names.
        safe.safeId = name;
        safe.passwordSafeId = passwordSafeId;
        safe.roleType = role;
        safe.passwordSafe4TeamsEnabled = passwordsEnabled;
        // Far in the future, so that the safe does not count as expired.
        safe.expiryDate = QStringLiteral("2099-01-01 00:00:00");
        return safe;
    }

    // Waits until the controller's load has ended in the page.
    bool waitForLoad(int pagesBefore, int timeoutMs = 10000)
    {
        // Compares with the count taken before the load, so an earlier refresh is not mistaken for
        // the new one. The event loop runs while waiting; the result is false when the time is up.
        return QTest::qWaitFor([&] { return view.pagesRefreshed > pagesBefore; }, timeoutMs);
    }

    // The request paths that reached the fake, without the gateway and sync-API roots.
    QStringList passwordRequestPaths()
    {
        QStringList paths;
        // Covers what has arrived since the last service.resetRequests(); call that first to see
        // only the requests of one step.
        for (const ReceivedRequest &request : service.requests()) {
            QString path = request.path;
            path.replace(FakePasswords::gatewayRoot(), QStringLiteral("gw"));
            path.replace(FakePasswords::syncApiRoot(), QStringLiteral("sync"));
            // Gives entries of method and shortened path: a GET for the gateway root followed by
            // "/x" becomes "GET gw/x".
            paths.append(QString::fromLatin1(request.method) + QLatin1Char(' ') + path);
        }
        return paths;
    }

    // Must stay ahead of the interfaces and the controller: they take the address of its session,
    // and it has to outlive them.
    PasswordServiceFixture service;
    DravoPasswordRI syncApi;
    TarvekPasswordRI gateway;
    ApiTarvekRI quotaRI;
    OpenLockPolicy lockPolicy;
    PasswordController controller;
    RecordingPasswordsView view;
};
