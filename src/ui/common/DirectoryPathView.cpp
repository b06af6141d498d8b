/*
 * Shows a directory path folded behind a fixed text, or wrapped into a few lines when unfolded. A
 * click on the arrow or the text flips the state through setPathHidden, which sets arrow, text and
 * tooltip together. The state itself lives in a property of the arrow button, and isPathHidden
 * reads it back. setPath and clearPath only store the path, so a new one shows from the next
 * unfolding on.
 */
#include "DirectoryPathView.h"

#include "FileUtil.h"
#include "IDravoApplication.h"
#include "StringUtil.h"
#include "ui_DirectoryPathView.h"

#include <QRegularExpression>
#include <QTextDocument>

namespace {
const char *const kHiddenProperty = "hiddenText";
constexpr int kShownLines = 3;

// The path in lines of the given width, broken after a separator where one is in reach, so that a folder's
// name stays whole; a name wider than a line alone is broken where the line ends. More lines than maxLines
// end in an ellipsis on the last one.
QString wrappedPath(const QString &path, const QFontMetrics &metrics, int width, int maxLines)
{
    // Cuts the path after each slash: "/data/logs/x" gives "/", "data/", "logs/" and "x". With
    // room for eight characters the lines become "/data/" and "logs/x". An empty path has no parts
    // and gives an empty text.
    static const QRegularExpression component(QStringLiteral("[^/]*/|[^/]+$"));
    const auto fits = [&metrics, width](const QString &line) { return metrics.boundingRect(line).width() <= width; };
    QStringList lines;
    QString line;
    for (const QRegularExpressionMatch &match : component.globalMatch(path)) {
        const QString part = match.captured();
        if (fits(line + part)) {
            line += part;
            continue;
        }
        if (!line.isEmpty())
            lines.append(line);
        line = part;
        if (!fits(line)) {
            QStringList pieces = StringUtil::wrapText(line, metrics, width, -1, false).split(QLatin1Char('\n'));
            // The last piece stays open, so the following parts can still join its line.
            line = pieces.takeLast();
            lines.append(pieces);
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    if (lines.size() <= maxLines)
        return lines.join(QLatin1Char('\n'));
    // The surplus lines are joined again before eliding: of five lines with a limit of three, the
    // third to fifth become one.
    const QString rest = lines.mid(maxLines - 1).join(QString());
    lines = lines.mid(0, maxLines - 1);
    lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    return lines.join(QLatin1Char('\n'));
}
} // namespace

DirectoryPathView::DirectoryPathView(QWidget *parent) : QWidget(parent), m_ui(new Ui::DirectoryPathView)
{
    m_ui->setupUi(this);
    m_ui->plainTextEdit->setTextFormat(Qt::PlainText);
    connect(m_ui->toolButton, &QToolButton::clicked, this, &DirectoryPathView::on_arrowButtonClicked);
    connect(m_ui->plainTextEdit, &ClickableLabel::clicked, this, &DirectoryPathView::on_arrowButtonClicked);
    setPathHidden(true, true);
    on_styleUpdate();
    IDravoApplication::connectStyleUpdate(this, "on_styleUpdate()");
}

DirectoryPathView::~DirectoryPathView()
{
    delete m_ui;
}

void DirectoryPathView::setPath(const QString &path)
{
    m_path = path;
}

void DirectoryPathView::clearPath()
{
    m_path.clear();
}

void DirectoryPathView::collapse()
{
    // Emits no toggled signal, so an owner that folds the view is not called back.
    setPathHidden(true, false);
}

void DirectoryPathView::setPathHidden(bool hidden, bool notify)
{
    m_ui->toolButton->setProperty(kHiddenProperty, hidden);
    m_arrowPicture = hidden ? QStringLiteral(":/res/forms/da5041.arrow_right.svg")
                            : QStringLiteral(":/res/forms/da5042.arrow_drop_down.svg");
    on_styleUpdate();
    if (hidden) {
        m_ui->plainTextEdit->setText(tr("Show directory path"));
        m_ui->plainTextEdit->setToolTip(QString());
    } else {
        // A path shows as typed: no rich text in the label or its tooltip.
        m_ui->plainTextEdit->setToolTip(Qt::convertFromPlainText(StringUtil::insertLineBreaks(m_path, 80)));
        // Wrapped for the label's width at this moment; a later resize takes effect with the next
        // unfolding.
        m_ui->plainTextEdit->setText(
            wrappedPath(m_path, m_ui->plainTextEdit->fontMetrics(), m_ui->plainTextEdit->width() - 6, kShownLines));
    }
    if (notify)
        emit toggled(hidden);
}

bool DirectoryPathView::isPathHidden() const
{
    return m_ui->toolButton->property(kHiddenProperty).toBool();
}

QString DirectoryPathView::shownText() const
{
    return m_ui->plainTextEdit->text();
}

QString DirectoryPathView::currentArrowPicture() const
{
    return m_arrowPicture;
}

void DirectoryPathView::on_arrowButtonClicked()
{
    setPathHidden(!isPathHidden(), true);
}

// Draws the icon again from m_arrowPicture, so setPathHidden must have chosen the picture first.
void DirectoryPathView::on_styleUpdate()
{
    const QRect rect = m_ui->toolButton->rect();
    m_ui->toolButton->setIcon(QIcon(FileUtil::svgToPixmap(m_arrowPicture, rect, devicePixelRatioF())));
}
