/*
 * Shows the wizard's pages and passes its buttons on as signals, leaving the decisions to the
 * uninstaller. The uninstaller fills the tables of a page through the setters and then calls
 * switchToWizardPageIndex, which also has the dialog change its title. The buttons that end the
 * wizard share cancelUninstallerWizard, which hands the current page to the dialog. Named rows are
 * UninstallerTableElement widgets laid over inert table items.
 */
#include "UninstallerWizardView.h"

#include "FileUtil.h"
#include "IDravoApplication.h"
#include "SpaceUtil.h"
#include "UninstallerTableElement.h"
#include "UninstallerWizardDialog.h"
#include "ui_UninstallerWizardView.h"

#include <QDateTime>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QSvgWidget>
#include <QTableWidget>

namespace {
const char *const spinnerPicture = ":/res/loginview/da2004.login_screen_spinner_animation.svg";

// Rows of the wizard's tables show what they are given; they take no input.
QTableWidgetItem *inertItem(const QString &text = QString())
{
    // The item has no owner until the caller gives it to a table with setItem, which takes it
    // over.
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::NoItemFlags);
    return item;
}

// A safe without an expiry date has none: it is not shown as expired.
bool isExpired(const SyncSetting &setting)
{
    return setting.expiryDate().isValid() && setting.expiryDate() < QDateTime::currentDateTime();
}
} // namespace

UninstallerWizardView::UninstallerWizardView(QWidget *parent)
    : QStackedWidget(parent), m_ui(new Ui::UninstallerWizardView)
{
    m_ui->setupUi(this);
    // Needs setupUi to have run: the labels and layouts are looked up by their object names in the
    // form, so renaming them there has to be matched here.
    replaceBySpinner("icon_P5", "horizontalLayout_12");
    replaceBySpinner("icon_P6", "horizontalLayout_14");
    // The font rules are appended to the style sheet from the form, so a header's own style there
    // has to be empty or end with a semicolon.
    for (QLabel *header :
         {m_ui->headerText_P1, m_ui->headerText_P2, m_ui->headerText_P3, m_ui->headerText_P4, m_ui->headerText_P5,
          m_ui->headerText_P6, m_ui->headerText_P7, m_ui->headerText_P8, m_ui->headerText_P9})
        header->setStyleSheet(header->styleSheet() + QStringLiteral("font-weight: bold; font-size: 16pt;"));
    // The tables list what the wizard found; taking the focus, their first cell would become the current one and
    // be framed.
    for (QTableWidget *table : findChildren<QTableWidget *>()) {
        table->setFocusPolicy(Qt::NoFocus);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    }

    connect(m_ui->cancelButton_P1, &QPushButton::clicked, this, &UninstallerWizardView::cancelUninstallerWizard);
    // The view does no work on a click. Uninstaller::showWizard connects this signal,
    // openFilesCheckRepeat and decrypt to the methods that do.
    connect(m_ui->continueButton_P1, &QPushButton::clicked, this, [this] { emit collectData(); });
    connect(m_ui->cancelButton_P2, &QPushButton::clicked, this, &UninstallerWizardView::cancelUninstallerWizard);
    connect(m_ui->cancelButton_P3, &QPushButton::clicked, this, &UninstallerWizardView::cancelUninstallerWizard);
    connect(m_ui->repeatButton_P3, &QPushButton::clicked, this, &UninstallerWizardView::openFilesCheckRepeat);
    connect(m_ui->cancelButton_P4, &QPushButton::clicked, this, &UninstallerWizardView::cancelUninstallerWizard);
    connect(m_ui->continueButton_P4, &QPushButton::clicked, this, &UninstallerWizardView::decrypt);
    connect(m_ui->continueButton_P7, &QPushButton::clicked, this, &UninstallerWizardView::processContinueButton_P7);
    connect(m_ui->closeButton_P8, &QPushButton::clicked, this, &UninstallerWizardView::cancelUninstallerWizard);
    // Closing buttons and cancel buttons share a slot, since the dialog tells from the page index
    // whether the program ends too.
    connect(m_ui->okButton_P9, &QPushButton::clicked, this, &UninstallerWizardView::cancelUninstallerWizard);

    on_styleUpdate();
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

UninstallerWizardView::~UninstallerWizardView()
{
    delete m_ui;
}

// Swaps a placeholder label of the form for an animated picture, which a QLabel's pixmap could not
// play. If the label or the layout is not found, the spinner is still made and recorded but takes
// no place in a layout.
void UninstallerWizardView::replaceBySpinner(const char *labelName, const char *layoutName)
{
    auto *placeholder = findChild<QLabel *>(QString::fromLatin1(labelName));
    auto *row = findChild<QLayout *>(QString::fromLatin1(layoutName));
    auto *spinner = new QSvgWidget(QString::fromLatin1(spinnerPicture), this);
    spinner->setObjectName(QString::fromLatin1(labelName) + QStringLiteral("_spinner"));
    spinner->setFixedSize(50, 50);
    if (placeholder && row) {
        spinner->setGeometry(placeholder->geometry());
        // replaceWidget returns the layout item of the old widget, which the caller then owns;
        // deleting it is harmless if it is null. The label itself remains a child of its page, so
        // it has to be hidden.
        delete row->replaceWidget(placeholder, spinner, Qt::FindChildrenRecursively);
        placeholder->hide();
    }
    m_spinners << spinner;
}

// Looks at the top-level window instead of the direct parent, as the view may sit inside other
// widgets. In any other window the cast gives null, and the callers leave out the title change or
// the closing.
UninstallerWizardDialog *UninstallerWizardView::holdingDialog() const
{
    return qobject_cast<UninstallerWizardDialog *>(window());
}

void UninstallerWizardView::switchToWizardPageIndex(int index)
{
    if (auto *dialog = holdingDialog())
        emit dialog->changeWindowTitle(index);
    qInfo() << "UninstallerWizardView::switchToWizardPageIndex: Current page index set to:" << index;
    setCurrentIndex(index);
}

// Each entry becomes a row: "ann" with 3 shows a person, the name and "encrypted safes: 3". A
// QHash has no fixed order, so the rows may come in a different order on another run.
void UninstallerWizardView::setUsersWithEncryptedSafes(const QHash<QString, quint32> &users)
{
    QTableWidget *table = m_ui->table_P2;
    table->setColumnCount(2);
    // The rows have to exist before they are filled, because a table does not take items for cells
    // outside its size.
    table->setRowCount(int(users.size()));
    table->setShowGrid(false);
    int row = 0;
    for (auto it = users.cbegin(); it != users.cend(); ++it, ++row) {
        auto *element = new UninstallerTableElement(this);
        element->setText(it.key(), false);
        element->setIconType(UninstallerTableElement::IconType::PRIVATE);
        table->setItem(row, 0, inertItem());
        // The table takes over the widget and deletes it when another is set for the cell, so
        // refilling leaves no old rows behind.
        table->setIndexWidget(table->model()->index(row, 0), element);
        table->setItem(row, 1, inertItem(tr("encrypted safes: %1").arg(it.value())));
    }
    // Comes last, because the sizes are measured from what the cells hold by then.
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

// Serves the lists before and after the removal, which differ only in their picture. The number is
// cast without a check, so it has to be a value of IconType; setIconType only logs one it does not
// know.
void UninstallerWizardView::fillUsers(QTableWidget *table, const QList<User> &users, int iconType)
{
    table->setColumnCount(1);
    table->setRowCount(int(users.size()));
    table->setShowGrid(false);
    for (int row = 0; row < users.size(); ++row) {
        auto *element = new UninstallerTableElement(this);
        element->setText(users.at(row).accountName(), false);
        element->setIconType(static_cast<UninstallerTableElement::IconType>(iconType));
        table->setItem(row, 0, inertItem());
        table->setIndexWidget(table->model()->index(row, 0), element);
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

void UninstallerWizardView::setUsersToRemove(const QList<User> &users)
{
    fillUsers(m_ui->table_1_P4, users, int(UninstallerTableElement::IconType::BULLET));
}

void UninstallerWizardView::setRemovedUsers(const QList<User> &users)
{
    fillUsers(m_ui->table_1_P7, users, int(UninstallerTableElement::IconType::TICK));
}

// Works in two passes: the first stores each folder's facts in its table item under the roles, the
// second builds the visible row from the item alone. A fact the row is to show therefore has to be
// stored in the first pass.
void UninstallerWizardView::fillFolders(QTableWidget *table, const QList<SyncSetting> &settings, bool bullet)
{
    table->setColumnCount(1);
    table->setRowCount(int(settings.size()));
    table->setShowGrid(false);
    for (int row = 0; row < settings.size(); ++row) {
        const SyncSetting &setting = settings.at(row);
        auto *item = new QTableWidgetItem(folderItemType);
        item->setData(SafeIdRole, setting.safeId());
        item->setData(SafeTypeRole, setting.safeType());
        item->setData(DisplayRemotePathRole, setting.displayRemotePath());
        item->setData(RootFolderIdRole, setting.rootFolderId());
        // Expiry is judged once, when the table is filled; a safe that expires while the page is
        // open keeps its look.
        item->setData(ExpiredRole, isExpired(setting));
        item->setData(EncryptedRole, setting.isEncrypted());
        qDebug() << "UninstallerWizardView: folder of safe" << setting.safeName();
        item->setToolTip(SpaceUtil::spaceTypeDescription(setting.safeType()));
        item->setFlags(Qt::NoItemFlags);
        table->setItem(row, 0, item);
    }
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem *item = table->item(row, 0);
        auto *element = new UninstallerTableElement(this);
        element->setText(item->data(DisplayRemotePathRole).toString(), item->data(ExpiredRole).toBool());
        element->setSafeType(item->data(SafeTypeRole).toString());
        // The padlock stands beside the picture, so a bulleted folder can have one as well.
        if (item->data(EncryptedRole).toBool())
            element->showEncryptionIcon();
        // Comes after setSafeType because the later call decides the picture: with bullet the row
        // shows a dot, without it the picture of the safe's type.
        if (bullet)
            element->setIconType(UninstallerTableElement::IconType::BULLET);
        table->setIndexWidget(table->model()->index(row, 0), element);
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

// Filled before the decryption, so the safes about to be decrypted still carry their padlock here.
void UninstallerWizardView::setFoldersToKeep(const QList<SyncSetting> &settings)
{
    fillFolders(m_ui->table_2_P4, settings, true);
}

// Filled by finalise, after a successful decryption has cleared the encryption marks, so no
// padlock is expected in this list.
void UninstallerWizardView::setKeptFolders(const QList<SyncSetting> &settings)
{
    fillFolders(m_ui->table_2_P7, settings, false);
}

// Splits the path as text, so the program file need not exist: "/opt/tools/editor" gives "editor"
// here and "/opt/tools" from appLocationFromPath.
QString UninstallerWizardView::appNameFromPath(const QString &appPath)
{
    return QFileInfo(appPath).fileName();
}

QString UninstallerWizardView::appLocationFromPath(const QString &appPath)
{
    return QFileInfo(appPath).absolutePath();
}

void UninstallerWizardView::populateOpenAppsList(const QStringList &appPaths)
{
    QTableWidget *table = m_ui->table_P3;
    table->setColumnCount(2);
    // The check can be repeated, so the table may already hold rows. Going from three programs to
    // one drops the two surplus rows, and the loop overwrites the one left.
    table->setRowCount(int(appPaths.size()));
    table->setShowGrid(false);
    table->setEnabled(false);
    const QFileIconProvider icons;
    for (int row = 0; row < appPaths.size(); ++row) {
        const QString &path = appPaths.at(row);
        qDebug() << "UninstallerWizardView::populateOpenAppsList: appPath:" << path;
        const QString name = appNameFromPath(path);
        const QString location = appLocationFromPath(path);
        qDebug() << "UninstallerWizardView::populateOpenAppsList: name =  " << name << ", location = " << location;
        QTableWidgetItem *iconItem = inertItem();
        iconItem->setIcon(icons.icon(QFileInfo(location)));
        table->setItem(row, 0, iconItem);
        table->setItem(row, 1, inertItem(name));
    }
    table->resizeColumnsToContents();
    table->resizeRowsToContents();
}

void UninstallerWizardView::switchToNextWizardPage()
{
    switchToWizardPageIndex(currentIndex() + 1);
}

void UninstallerWizardView::switchToPreviousWizardPage()
{
    switchToWizardPageIndex(currentIndex() - 1);
}

// The page index is read now and sent along, because the dialog acts on it after closing itself.
void UninstallerWizardView::cancelUninstallerWizard()
{
    if (auto *dialog = holdingDialog())
        emit dialog->closeUninstallerWizardDialog(currentIndex());
}

void UninstallerWizardView::processContinueButton_P7()
{
    switchToNextWizardPage();
}

// Runs once from the constructor and again on each style change, as the pixmaps are made for one
// size and pixel ratio. The spinners are left out: a QSvgWidget renders its picture itself.
void UninstallerWizardView::on_styleUpdate()
{
    const double ratio = devicePixelRatioF();
    for (QLabel *warning : {m_ui->icon_P2, m_ui->icon_P3, m_ui->icon_P8, m_ui->icon_P9})
        warning->setPixmap(
            FileUtil::svgToPixmap(QStringLiteral(":/res/tabs/da5001.warning.svg"), warning->rect(), ratio));
    m_ui->icon_P7->setPixmap(
        FileUtil::svgToPixmap(QStringLiteral(":/res/space/da4011.check_circle.svg"), m_ui->icon_P7->rect(), ratio));
}
