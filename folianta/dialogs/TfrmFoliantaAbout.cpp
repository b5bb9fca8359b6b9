#include "folianta/dialogs/TfrmFoliantaAbout.h"

#include "folianta/dialogs/FoliantaBuildSettings.h"
#include "platform/ui/DesignFont.h"
#include "platform/ui/TShell.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QSvgRenderer>
#include <QUrl>
#include <QVBoxLayout>

const QString TfrmFoliantaAbout::BuildText = QStringLiteral("20040309");

namespace {

// One of the product's pictures, drawn sharp at the screen's scale.
QPixmap Picture(const QString &name, QSize size, qreal scale)
{
    // The renderer draws into the logical rectangle while the pixmap holds size times scale device
    // pixels; the pixel ratio makes the painter scale up and the label lay it out at size. For
    // example, 32 x 32 at scale 2 gives a 64 x 64 pixmap shown as 32 x 32.
    QSvgRenderer renderer(QStringLiteral(":/folianta/%1.svg").arg(name));
    QPixmap pixmap(size * scale);
    pixmap.setDevicePixelRatio(scale);
    // A new pixmap's content is undefined, so it is cleared to transparent before the picture is
    // drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QLabel *MakeLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QWidget *MakeWhitePanel(const QString &name, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(name);
    // The panel paints its background from its own palette, whose window colour is set to white
    // here.
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    panel->setPalette(white);
    return panel;
}

// A line that opens something when clicked, or by Enter or Space once Tab
// reached it: link colour, underlined, a hand.
void MakeLink(QLabel *label)
{
    // StrongFocus lets Tab and a click give the label focus, which a plain label does not take,
    // and focus is what brings its key presses to the event filter.
    label->setFocusPolicy(Qt::StrongFocus);
    label->setCursor(Qt::PointingHandCursor);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Link));
    label->setPalette(palette);
}

// A focused line shows as selected, as a focused link does.
void ShowFocus(QLabel *label, bool focused)
{
    // Without auto-fill a label paints no background, so the highlight role alone would show
    // nothing.
    label->setAutoFillBackground(focused);
    label->setBackgroundRole(focused ? QPalette::Highlight : QPalette::Window);
    label->setForegroundRole(focused ? QPalette::HighlightedText : QPalette::WindowText);
}

} // namespace

TfrmFoliantaAbout::TfrmFoliantaAbout(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmFoliantaAbout"));
    setWindowTitle(QStringLiteral("关于"));
    setFont(DesignFont(QStringLiteral("Tahoma"), 12));
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint)
                   & ~(Qt::WindowContextHelpButtonHint | Qt::WindowMinMaxButtonsHint));
    // Read once and used for both pictures, so each is drawn at the scale of the screen the dialog
    // is created on.
    const qreal scale = devicePixelRatioF();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel3 = MakeWhitePanel(QStringLiteral("Panel3"), this);
    Panel3->setFixedHeight(38);
    Image2 = MakeLabel(QStringLiteral("Image2"), QString(), Panel3);
    Image2->setFixedSize(32, 32);
    Image2->setPixmap(Picture(QStringLiteral("folianta-icon"), {32, 32}, scale));
    Label8 = MakeLabel(QStringLiteral("Label8"), QStringLiteral("关于墨川文章管理II"), Panel3);
    auto *strip = new QHBoxLayout(Panel3);
    strip->setContentsMargins(4, 3, 8, 3);
    strip->setSpacing(8);
    strip->addWidget(Image2);
    strip->addWidget(Label8);
    strip->addStretch();
    layout->addWidget(Panel3);

    Panel5 = new QWidget(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    // 219 pixels wide, wider when the build's addresses need it.
    Panel5->setMinimumWidth(219);
    Panel4 = new QWidget(Panel5);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Image1 = MakeLabel(QStringLiteral("Image1"), QString(), Panel4);
    Image1->setFixedSize(49, 48);
    Image1->setPixmap(Picture(QStringLiteral("folianta-logo"), {49, 48}, scale));
    auto *logo = new QHBoxLayout(Panel4);
    logo->setContentsMargins(0, 0, 0, 0);
    logo->addWidget(Image1);
    Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("墨川文章管理 II"), Panel5);
    Label1->setFont(DesignFont(QStringLiteral("Tahoma"), 14, true));
    lbVer = MakeLabel(QStringLiteral("lbVer"), QStringLiteral("版本: V2.0 Build"), Panel5);
    Label3 = MakeLabel(QStringLiteral("Label3"), QStringLiteral("开发: 墨川工作室"), Panel5);
    // Only the host part of the web address is shown, without scheme or path; WebUrl as a whole is
    // what opens.
    Label4 = MakeLabel(QStringLiteral("Label4"), QStringLiteral("网址: ") + QUrl(WebUrl()).host(), Panel5);
    Label5 = MakeLabel(QStringLiteral("Label5"), QStringLiteral("E-mail: ") + QString::fromUtf8(kMakerEmail), Panel5);
    Label6 = MakeLabel(QStringLiteral("Label6"), QStringLiteral("地址: ") + QString::fromUtf8(kMakerAddress), Panel5);
    // The postal address wraps instead of widening the panel.
    Label6->setWordWrap(true);
    for (QLabel *link : {Label4, Label5}) {
        MakeLink(link);
        // Each link's mouse, key and focus events pass through eventFilter before the label sees
        // them.
        link->installEventFilter(this);
    }
    auto *info = new QGridLayout(Panel5);
    info->setContentsMargins(12, 10, 8, 10);
    info->setHorizontalSpacing(10);
    info->setVerticalSpacing(5);
    info->addWidget(Panel4, 0, 0, 2, 1, Qt::AlignTop | Qt::AlignLeft);
    info->addWidget(Label1, 0, 1, Qt::AlignBottom);
    info->addWidget(lbVer, 1, 1, Qt::AlignTop);
    info->addWidget(Label3, 2, 0, 1, 2);
    // As wide as their text, which is what opens.
    info->addWidget(Label4, 3, 0, 1, 2, Qt::AlignLeft);
    info->addWidget(Label5, 4, 0, 1, 2, Qt::AlignLeft);
    info->addWidget(Label6, 5, 0, 1, 2);
    info->setColumnStretch(1, 1);
    layout->addWidget(Panel5, 1);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    layout->addWidget(Bevel1);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(35);
    Label7 = MakeLabel(QStringLiteral("Label7"), QStringLiteral("版权所有 (C) 墨川工作室"), Panel2);
    // Flat, and the box's default button: Enter closes the box.
    sbExit = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("确定(&O)"), Panel2);
    sbExit->setObjectName(QStringLiteral("sbExit"));
    sbExit->setFlat(true);
    sbExit->setDefault(true);
    auto *bottom = new QHBoxLayout(Panel2);
    bottom->setContentsMargins(8, 2, 6, 2);
    bottom->addWidget(Label7);
    bottom->addStretch();
    bottom->addWidget(sbExit);
    layout->addWidget(Panel2);

    // The size comes from the layout's size hint, so it has to be fixed after every band has been
    // added.
    setFixedSize(sizeHint());
    connect(sbExit, &QPushButton::clicked, this, [this] { sbExitClick(); });
    // The box opens on its button, as message boxes do.
    sbExit->setFocus();
    FormCreate();
}

QString TfrmFoliantaAbout::WebUrl()
{
    return QString::fromUtf8(kMakerWebUrl);
}

QString TfrmFoliantaAbout::MailUrl()
{
    return QStringLiteral("mailto:") + QString::fromUtf8(kMakerEmail);
}

void TfrmFoliantaAbout::FormCreate()
{
    // The version line becomes "版本: V2.0 Build" followed directly by BuildText, with nothing in
    // between.
    lbVer->setText(lbVer->text() + BuildText);
}

bool TfrmFoliantaAbout::eventFilter(QObject *watched, QEvent *event)
{
    // qobject_cast gives null for anything that is not a label, and null matches neither link, so
    // every other watched object goes straight to the base filter.
    auto *link = qobject_cast<QLabel *>(watched);
    if (link != Label4 && link != Label5)
        return QDialog::eventFilter(watched, event);
    const auto open = [this, link] {
        if (link == Label4)
            Label4Click();
        else
            Label5Click();
    };
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            open();
        break;
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Any modifier other than the keypad one skips the keys, so Ctrl+Enter or Shift+Space do
        // not open a link, while the keypad's Enter does.
        if (key->modifiers() & ~Qt::KeypadModifier)
            break;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space) {
            // The line's own key: not the default button's.
            open();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Focus in paints the line in the highlight colours, and focus out restores the window
        // colours.
        ShowFocus(link, event->type() == QEvent::FocusIn);
        break;
    default:
        break;
    }
    // Mouse and focus events are not consumed here, so the label still handles them itself after
    // the link has reacted.
    return QDialog::eventFilter(watched, event);
}

// The desktop's opener takes no window state: the browser and the mail
// program open as they are set to.
void TfrmFoliantaAbout::Label4Click()
{
    TShell::Open(WebUrl());
}

void TfrmFoliantaAbout::Label5Click()
{
    // The mailto address makes the desktop open a new message to the maker's e-mail address.
    TShell::Open(MailUrl());
}

void TfrmFoliantaAbout::sbExitClick()
{
    close();
}
