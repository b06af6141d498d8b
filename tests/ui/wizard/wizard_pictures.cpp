// Draws the setup wizard's screenshots from the program's own windows: the main window over the fake service
// with a synchronised folder and its activity, the login page, the settings page and a folder window on the
// local root of the synchronised safes. Each is written about 2800 pixels wide into the picture bundles:
// <images>/<mode>/res/wizard/wiz_page<N>_<M><ending>.png, for both colour modes, in the language given.
// wizard_pictures <resources/images folder> <en|de>
#include "ClientConfig.h"
#include "ConfigManager.h"
#include "DaemonStatus.h"
#include "DarkModeHandler.h"
#include "DirUtil.h"
#include "FakePasswords.h"
#include "FileSyncSettingsView.h"
#include "FilesafeTO.h"
#include "IAppConfig.h"
#include "IMainFileSafeView.h"
#include "LoginChecklistView.h"
#include "LoginModel.h"
#include "LoginSectionState.h"
#include "LoginView.h"
#include "MainSettingsView.h"
#include "MainView.h"
#include "MainWindow.h"
#include "MainWindowFixture.h"
#include "MultiSyncher.h"
#include "ScreenshotRun.h"
#include "SyncSettingsDao.h"
#include "TestApplication.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

namespace {
// Logical width of the windows, and the scale that makes them about 2800 pixels wide.
constexpr int windowWidth = 1120;
constexpr int windowHeight = 730;
constexpr const char *scale = "2.5";

// A folder window of our own on the root of the synchronised safes: the path above, the safe folders below,
// each with the program's shield on its folder icon, and the count of items at the bottom.
class FolderWindow : public QWidget
{
public:
    // The path bar shows the shown path, the list the folder at root; the status line reads as given.
    FolderWindow(const QString &root, const QString &shownPath, const QString &status)
    {
        // The window's face in the mode's colours, as the style sheet gives the program's own windows: the
        // palette's light face left the light status text of the dark mode unreadable.
        setObjectName(QStringLiteral("folderWindow"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("QWidget#folderWindow { background: %1; }")
                          .arg(DarkModeHandler::color(QStringLiteral("MAIN_BG"))));
        auto *layout = new QVBoxLayout(this);
        auto *path = new QLineEdit(shownPath, this);
        path->setReadOnly(true);
        layout->addWidget(path);
        auto *list = new QListView(this);
        list->setViewMode(QListView::IconMode);
        list->setIconSize(QSize(64, 64));
        list->setGridSize(QSize(150, 110));
        list->setSpacing(12);
        m_model.setIconProvider(&m_icons);
        m_model.setRootPath(root);
        list->setModel(&m_model);
        list->setRootIndex(m_model.index(root));
        layout->addWidget(list);
        layout->addWidget(new QLabel(status, this));
    }

private:
    class ShieldedFolders : public QFileIconProvider
    {
    public:
        QIcon icon(const QFileInfo &info) const override
        {
            // Asked from the model's own thread: drawn on an image, which any thread may paint.
            if (!info.isDir())
                return QFileIconProvider::icon(info);
            QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.drawImage(QRect(0, 0, 160, 160),
                              QFileIconProvider::icon(QFileIconProvider::Folder).pixmap(160).toImage());
            painter.setBrush(QColor(0x28, 0x55, 0x91));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QRectF(84, 84, 72, 72));
            QSvgRenderer shield(QStringLiteral(":/res/statusbar/da7001.shield.svg"));
            QImage mark(48, 48, QImage::Format_ARGB32_Premultiplied);
            mark.fill(Qt::transparent);
            QPainter markPainter(&mark);
            shield.render(&markPainter, QRectF(0, 0, 48, 48));
            markPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            markPainter.fillRect(mark.rect(), Qt::white);
            markPainter.end();
            painter.drawImage(QRect(96, 96, 48, 48), mark);
            painter.end();
            return QIcon(QPixmap::fromImage(image));
        }
    };
    ShieldedFolders m_icons;
    QFileSystemModel m_model;
};

// The columns narrowed as a user would drag them, so that the last one shows its heading whole within the
// window's width: the German headings are wider than the English ones the columns' first widths suit.
void fitColumnsIntoView(QTableView *table)
{
    if (!table) {
        std::fprintf(stderr, "the passwords table is missing; its columns keep their widths\n");
        return;
    }
    table->window()->show();
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
    QHeaderView *header = table->horizontalHeader();
    const int last = header->count() - 1;
    if (last < 1)
        return;
    const int room = table->viewport()->width() - header->sectionSizeHint(last);
    int taken = 0;
    for (int column = 0; column < last; ++column)
        taken += header->sectionSize(column);
    if (taken <= room || room <= 0)
        return;
    for (int column = 0; column < last; ++column) {
        const int width = header->sectionSize(column) * room / taken;
        header->resizeSection(column, qMax(width, header->sectionSizeHint(column)));
    }
}

bool save(QWidget *widget, const QString &images, bool dark, const QString &name, const QString &language)
{
    widget->show();
    widget->activateWindow();
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(10);
    }
    const QString ending = language == QLatin1String("de") ? QStringLiteral("_de.png") : QStringLiteral(".png");
    const QString folder = QStringLiteral("%1/%2/res/wizard").arg(images, dark ? "dark" : "light");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + ending;
    QImage picture = widget->grab().toImage().convertToFormat(QImage::Format_RGB888);
    // Drawn on in pixels: at the scale of the grab the frame's right and bottom sides would fall outside.
    picture.setDevicePixelRatio(1.0);
    // A frame, so that the window stands apart from the wizard's page of the same colour.
    QPainter frame(&picture);
    frame.setPen(QPen(QColor(0x9A, 0xA3, 0xB5), 4));
    frame.drawRect(QRectF(2, 2, picture.width() - 4, picture.height() - 4));
    frame.end();
    if (!picture.save(path, "PNG", 0)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(path), picture.width(), picture.height());
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", scale);
    // The German pictures show dates as a German-speaking user's system writes them.
    if (argc > 2 && qstrcmp(argv[2], "de") == 0)
        qputenv("LC_ALL", "de_CH.UTF-8");
    TestApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: wizard_pictures <resources/images folder> <en|de>\n");
        return 2;
    }
    const QString images = QString::fromLocal8Bit(argv[1]);
    const QString language = QString::fromLocal8Bit(argv[2]);
    MainWindowFixture::prepareProcess();
    const ScreenshotRun run(argc, argv);
    // The biometric login is offered, so that its page and its setting can be shown.
    ClientConfig::instance()->appConfig()->setValue(QStringLiteral("login/keyCredentialsEnabled"), true, true);
    // The settings page's language box shows the language the pictures are drawn in.
    ClientConfig::instance()->config->writeString(QStringLiteral("ui/language"), language);
    MainWindowFixture fixture;
    if (!fixture.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(fixture.errorString()));
        return 1;
    }
    // The password safe opens with the login and holds a few entries in two categories.
    ClientConfig::instance()->appConfig()->setValue(QStringLiteral("password/lockSeconds"), qint64(3600), true);
    ClientConfig::instance()->appConfig()->setValue(QStringLiteral("app/auto_unlock_pwd_safe"), true, true);
    FakePasswords &passwords = fixture.service().passwords();
    FakePasswordSafe &own = passwords.privateSafe();
    const int mail = passwords.addCategory(own, QStringLiteral("Mail"));
    const int bank = passwords.addCategory(own, QStringLiteral("Banking"));
    const auto entry = [](const char *title, const char *user, const char *url, QList<int> categories) {
        FakePasswordEntry e;
        e.title = QString::fromUtf8(title);
        e.username = QString::fromUtf8(user);
        e.password = QStringLiteral("k4#Lp9!vQz");
        e.url = QString::fromUtf8(url);
        e.categoryIds = categories;
        return e;
    };
    passwords.addPassword(own, entry("Mail", "alice", "https://mail.example.org", {mail}));
    passwords.addPassword(own, entry("Newsletter", "alice@example.org", "https://news.example.org", {mail}));
    passwords.addPassword(own, entry("Online banking", "alice-42", "https://bank.example.org", {bank}));
    passwords.addPassword(own, entry("Router", "admin", "http://192.168.1.1", {}));
    fixture.service().fileSafes().addSafe(QStringLiteral("TEAMSAFE"), QStringLiteral("Team Projects"));
    fixture.service().fileSafes().addSafe(QStringLiteral("INBOX"), QStringLiteral("Inbox"));
    MainWindow *window = fixture.window();
    window->resize(windowWidth, windowHeight);
    auto *app2 = static_cast<TestApplication *>(qApp);
    bool ok = true;

    if (!fixture.logInToMainPage()) {
        std::fprintf(stderr, "the login did not reach the main page\n");
        return 1;
    }
    window->refreshTimer()->stop();
    // One run that brings files down, so that the activity has rows.
    const QString privateId = fixture.privateSafe().safeId;
    for (const char *folderPath : {"/Contracts", "/Notes"})
        fixture.service().fileSafes().addFolder(privateId, QString::fromUtf8(folderPath));
    for (const char *file : {"/Contracts/Lease 2026.pdf", "/Budget.xlsx", "/Notes/Meeting minutes.docx"})
        fixture.service().fileSafes().addFile(privateId, QString::fromUtf8(file), "content");
    const SyncSetting folder = fixture.addSyncedFolder();
    QSignalSpy finished(fixture.scheduler(), &MultiSyncher::syncFinished);
    fixture.scheduler()->startFullSync();
    if (!finished.wait(30000))
        std::fprintf(stderr, "the run did not finish; the activity stays empty\n");

    // The local root with one folder per safe.
    QTemporaryDir home;
    const QString root = home.path() + QStringLiteral("/Kelvara");
    for (const QString &name : {QStringLiteral("Private"), QStringLiteral("Team Projects"), QStringLiteral("Inbox")})
        QDir().mkpath(root + QLatin1Char('/') + name);

    for (bool dark : {false, true}) {
        app2->switchColorMode(dark);
        FolderWindow folders(root, QStringLiteral("/home/alice/Kelvara"),
                             language == QLatin1String("de") ? QStringLiteral("3 Ordner")
                                                             : QStringLiteral("3 folders"));
        folders.resize(windowWidth, windowHeight);
        ok = save(&folders, images, dark, QStringLiteral("wiz_page1_1"), language) && ok;

        fixture.mainView()->selectTab(MainView::MAIN_TAB_FILESAFE);
        fixture.mainView()->selectFileSafeViewTab(IMainFileSafeView::FILE_SAFE_TAB_SYNC_FOLDERS);
        ok = save(window, images, dark, QStringLiteral("wiz_page2_1"), language) && ok;
        fixture.mainView()->selectFileSafeViewTab(IMainFileSafeView::FILE_SAFE_TAB_ACTIVITY);
        ok = save(window, images, dark, QStringLiteral("wiz_page2_2"), language) && ok;

        SyncSetting encrypted = folder;
        encrypted.setEncryptionValue(2);
        fixture.syncSettings()->updateLocalEncryption(encrypted);
        // Encrypted and mounted: the storage folder is there and its drive runs.
        QDir().mkpath(encrypted.encryptedLocalDir());
        auto *folderList = window->findChild<FileSyncSettingsView *>();
        folderList->reloadSyncSettings();
        emit fixture.drives().daemonStatusChanged(encrypted, halvorn::daemon::api::Running, false);
        fixture.mainView()->selectFileSafeViewTab(IMainFileSafeView::FILE_SAFE_TAB_SYNC_FOLDERS);
        ok = save(window, images, dark, QStringLiteral("wiz_page3_1"), language) && ok;
        fixture.syncSettings()->updateLocalEncryption(folder);
        folderList->reloadSyncSettings();

        fixture.mainView()->selectTab(MainView::MAIN_TAB_PASSWORDS);
        fitColumnsIntoView(window->findChild<QTableView *>(QStringLiteral("passwordsTableView")));
        ok = save(window, images, dark, QStringLiteral("wiz_page5_1"), language) && ok;
        // The login settings with the biometric login switched on, as the page shows a stored choice.
        fixture.mainView()->selectTab(MainView::MAIN_TAB_SETTINGS);
        auto *settings = window->findChild<MainSettingsView *>();
        LoginSectionState state;
        state.rememberUsername = true;
        state.biometricLogin = true;
        settings->setLoginSettings(state);
        settings->updateBiometricLoginText(true, QString::fromLatin1(MainWindowFixture::accountName));
        ok = save(window, images, dark, QStringLiteral("wiz_page6_2"), language) && ok;
    }
    // The login screen, after a logout, while a biometric login waits for the user.
    if (!fixture.logOut()) {
        std::fprintf(stderr, "the logout did not end\n");
        return 1;
    }
    LoginView *login = window->loginView();
    LoginModel user;
    user.userName = QString::fromLatin1(MainWindowFixture::accountName);
    for (bool dark : {false, true}) {
        app2->switchColorMode(dark);
        window->show();
        login->set2FALightVisible(false);
        login->setCheckStatus(ILoginChecklistView::CONNECTION, ILoginChecklistView::DONE);
        login->showSpinner(false);
        login->showBiometricPage(user, false, -1);
        ok = save(window, images, dark, QStringLiteral("wiz_page6_1"), language) && ok;
    }
    return ok ? 0 : 1;
}
