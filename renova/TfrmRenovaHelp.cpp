/*
 * Builds the updater's fixed-size help dialog: a header band on top, the read-only usage text next
 * to a narrow side pane with the maker details and a close button, and a status bar at the bottom.
 * The constructor shrinks the usage font once, through FitUsageText. The width it fits against
 * comes from the same constants that size the window and the side pane. The close button closes
 * the dialog. Activating the address label opens the maker address through TShell, not through the
 * link's own target.
 */
#include "renova/TfrmRenovaHelp.h"

#include "platform/ui/DesignFont.h"
#include "platform/ui/TShell.h"
#include "renova/RenovaBuildSettings.h"
#include "renova/RenovaWindowParts.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>

namespace {

// Nineteen lines, blank ones included. Each element is one shown line: the lines are joined with
// newlines for the memo, and FitUsageText measures them one by one. The first line also serves as
// the memo's accessible name.
const QStringList kUsage = {
    QStringLiteral("使用说明"),
    QString(),
    QStringLiteral("   本软件是自动更新软件，需要连接到"),
    QStringLiteral("Internet网络方能使用；软件自动寻找最新的"),
    QStringLiteral("软件进行更新，如果你所选择的新产品已经更"),
    QStringLiteral("新过，则不会重复下载。"),
    QString(),
    QStringLiteral("第一步："),
    QStringLiteral("   选择你所在地的最近服务器，将是你所选"),
    QStringLiteral("择的服务器进行软件更新；"),
    QStringLiteral("第二步："),
    QStringLiteral("   选择你目前所使用的软件版本，然后点击"),
    QStringLiteral("安装，出现下载进度条，显示当前所显示的下"),
    QStringLiteral("载进行，当进度达到100%后，系统会自动运行"),
    QStringLiteral("所下载的程序进行安装；"),
    QStringLiteral("第三步：完成。"),
    QString(),
    QStringLiteral("   如果在下载的过程中出现中断，则需重新"),
    QStringLiteral("下载。"),
};

// Window size in pixels, fixed in the constructor, so kWidth is also the real width that
// FitUsageText divides up.
constexpr int kWidth = 445;
constexpr int kHeight = 306;
// Width of the right-hand pane; the memo gets what is left of kWidth after this pane and the
// bevel.
constexpr int kSidePaneWidth = 194;
constexpr int kBevelWidth = 2; // MakeBevel's

// The usage text keeps its lines one a line, as written: its font is made
// smaller than the window's where needed, so that the widest line fits
// beside the scroll bar that nineteen lines need. Should a font still not
// fit, a line wraps instead of being cut.
void FitUsageText(QPlainTextEdit *memo)
{
    // Wrapping stays on only as a fallback: at a font size that fits, no line reaches the edge, so
    // the lines still break where written.
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // 445 - 194 - 2 = 249 pixels, the memo's share of the row. It is computed from the constants
    // because the memo has not been laid out yet when this runs.
    const int paneWidth = kWidth - kSidePaneWidth - kBevelWidth;
    // The cursor takes a pixel at the end of a line.
    const qreal room = paneWidth - 2 * memo->frameWidth()
                       - memo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, memo)
                       - 2 * memo->document()->documentMargin() - 1;
    // The search starts from the font the memo inherited from the dialog.
    QFont font = memo->font();
    // Counts down one pixel at a time and stops at the first size whose widest line fits. If none
    // fits, the loop ends with 9 pixels set. A pixel size of 8 or less, including the -1 that
    // QFont reports for a font set in points, skips the loop and keeps the font.
    for (int pixels = font.pixelSize(); pixels > 8; --pixels) {
        font.setPixelSize(pixels);
        // Fractional metrics, so sub-pixel advances are compared against the fractional room
        // without rounding.
        const QFontMetricsF metrics(font);
        qreal widest = 0;
        for (const QString &line : kUsage)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        // Example: with a 1-pixel frame, a 16-pixel scroll bar and 4-pixel document margins, room
        // is 249 - 2 - 16 - 8 - 1 = 222. A widest line of 230 at 12 pixels fails, so 11 pixels is
        // measured next.
        if (widest <= room)
            break;
    }
    // Applied once, after the search, so the memo lays out only with the final size.
    memo->setFont(font);
}

} // namespace

TfrmRenovaHelp::TfrmRenovaHelp(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmRenovaHelp"));
    setWindowTitle(QStringLiteral("帮助..."));
    // Set before any child is made, so the memo and labels inherit this font, and FitUsageText
    // starts from it.
    setFont(DesignFont(QStringLiteral("宋体"), 12));
    // The dialog cannot be resized, which is what lets FitUsageText work from fixed widths.
    setFixedSize(kWidth, kHeight);
    // Removes the title-bar help button and keeps every other flag.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *layout = new QVBoxLayout(this);
    // No margins and no spacing anywhere in the column, so the memo, bevel and pane add up to
    // exactly kWidth.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The band's widgets are kept as fields. band.row is the header's row, which takes the centred
    // title label with stretch 1.
    const TRenovaHeader band = AddHeaderBand(this, layout, QStyle::SP_MessageBoxQuestion);
    Panel1 = band.panel;
    Image1 = band.image;
    Bevel1 = band.bevel;
    Label1 = MakeNamedLabel(QStringLiteral("Label1"), QStringLiteral("墨川软件 自动更新程序帮助说明."), Panel1);
    Label1->setAlignment(Qt::AlignCenter);
    band.row->addWidget(Label1, 1);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // The first usage line doubles as the name screen readers announce for the memo.
    Memo1->setAccessibleName(kUsage.constFirst());
    Memo1->setReadOnly(true);
    Memo1->setPlainText(kUsage.join(u'\n'));
    // Called after the text is set and before the palette change; it reads kUsage directly, not
    // the memo's text.
    FitUsageText(Memo1);
    // Only the text colour changes; the rest of the memo's palette stays as inherited.
    QPalette teal = Memo1->palette();
    teal.setColor(QPalette::Text, QColor(0, 128, 128));
    Memo1->setPalette(teal);
    body->addWidget(Memo1, 1);
    // The vertical separator whose kBevelWidth is subtracted in FitUsageText.
    Bevel2 = MakeBevel(QStringLiteral("Bevel2"), QFrame::VLine, this);
    body->addWidget(Bevel2);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // Must stay equal to the width subtracted in FitUsageText, or the fitted font will not match
    // the memo's real width.
    Panel2->setFixedWidth(kSidePaneWidth);
    Image2 = MakeNamedLabel(QStringLiteral("Image2"), QString(), Panel2);
    Image2->setFixedSize(32, 32);
    Image2->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    Label2 = MakeNamedLabel(QStringLiteral("Label2"), QStringLiteral("开发:墨川工作室"), Panel2);
    Label3 = MakeNamedLabel(QStringLiteral("Label3"), QStringLiteral("版本:1.2"), Panel2);
    Label4 = MakeNamedLabel(QStringLiteral("Label4"), QStringLiteral("网站:"), Panel2);
    // The same constant feeds both the shown text and lbUrlClick.
    const QString makerUrl = QString::fromUtf8(kRenovaMakerUrl);
    lbUrl = MakeNamedLabel(
        QStringLiteral("lbUrl"),
        QStringLiteral("<a href=\"site\" style=\"color:#0000ff\">%1</a>").arg(makerUrl.toHtmlEscaped()), Panel2);
    // Makes the link reachable by Tab and activatable by keyboard as well as by mouse.
    lbUrl->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lbUrl->setCursor(Qt::PointingHandCursor);
    // The address has a line of its own below "网站:", and a long one
    // wraps where it must: the narrow pane shows it whole.
    lbUrl->setWordWrap(true);
    SpeedButton1 = new QToolButton(Panel2);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("关闭(&X)"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton1->setAutoRaise(true);
    auto *side = new QVBoxLayout(Panel2);
    side->setContentsMargins(12, 12, 8, 8);
    side->setSpacing(8);
    side->addWidget(Image2);
    side->addWidget(Label2);
    side->addWidget(Label3);
    side->addWidget(Label4);
    side->addWidget(lbUrl);
    // The stretch pushes the close button to the bottom right of the pane.
    side->addStretch();
    side->addWidget(SpeedButton1, 0, Qt::AlignRight);
    body->addWidget(Panel2);
    layout->addLayout(body, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // No size grip, since the window has a fixed size.
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->showMessage(QStringLiteral("欢迎使用墨川工作室出品的软件!"));
    layout->addWidget(StatusBar1);

    // Both lambdas drop the signal arguments, so the link's href plays no part in what opens.
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(lbUrl, &QLabel::linkActivated, this, [this] { lbUrlClick(); });
}

void TfrmRenovaHelp::SpeedButton1Click()
{
    close();
}

void TfrmRenovaHelp::lbUrlClick()
{
    // Opens the address from kRenovaMakerUrl, the same text that lbUrl shows.
    TShell::Open(QString::fromUtf8(kRenovaMakerUrl));
}
