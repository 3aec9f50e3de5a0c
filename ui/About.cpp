/*
 * Builds a fixed-size window around one picture and two links, and decides for each mouse press
 * whether it drags the window or goes to a link. The constructor lays out the controls, loading
 * the gradient and the text image into image controls, then ends with FormCreate, which records
 * the links' bounds and merges the parts into the visible picture. Presses on the form and presses
 * filtered from the labels both end in PressMoves, which tests those recorded bounds. ShowAbout
 * can then be called repeatedly on the same form.
 */
#include "ui/About.h"

#include "common/Program.h"
#include "common/hfunc.h"
#include "platform/PictureFiles.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace ui {

using common::TColor;
using platform::TBevel;
using platform::TBevelCut;
using platform::TBitmap;
using platform::TRect;

namespace {

constexpr int ClientWidth = 788;
constexpr int ClientHeight = 352;
// Colours are written blue, green, red from the high byte down: this one is red 75, green 147,
// blue 238.
constexpr TColor FormColor = 0x00EE934B;
constexpr TColor LinkHotColor = 0x00FF6446;
constexpr int BevelWidth = 4;
// The picture leaves 2 pixels free on each side of the client area: 2 + 784 + 2 = 788 and 2 + 348
// + 2 = 352.
constexpr QRect ImageAbout{2, 2, AboutPictureWidth, AboutPictureHeight};
constexpr QRect ImageMascot{453, 2, 333, 348};
// The text's offset on the picture plus the picture's own 2 pixels: 58 + 2 = 60 and 54 + 2 = 56.
constexpr QRect ImageFont{60, 56, 708, 224};
constexpr QRect ImageInformationIcon{10, 11, 48, 48};
constexpr QRect LinkLabelUrl{124, 101, 176, 16};
constexpr QRect LinkLabelEmail{124, 117, 184, 16};
constexpr QRect PanelBtnGrnd{344, 308, 100, 28};

TRect BoundsOf(const QWidget& widget) {
    // Right and Bottom are one past the last pixel, unlike QRect::right() and bottom(): a label at
    // x 124, 176 wide, gets Right 300.
    const QRect r = widget.geometry();
    return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

} // namespace

void LayText(TBitmap& picture, const TBitmap& text, int left, int top) {
    for (int y = 0; y < text.Height(); ++y) {
        const int py = y + top;
        if (py < 0 || py >= picture.Height())
            continue;
        for (int x = 0; x < text.Width(); ++x) {
            const int px = x + left;
            if (px < 0 || px >= picture.Width())
                continue;
            const TColor f = text.GetPixel(x, y);
            // A shortcut: black darkened stays 0, and the difference from 0 is the picture's own
            // pixel.
            if (f == common::clBlack)
                continue;
            const TColor b = picture.GetPixel(px, py);
            // Over a picture pixel of (75, 147, 238) in red, green, blue, the letter colour (0,
            // 56, 160) inverts to (255, 199, 95), and the difference written is (180, 52, 143).
            const TColor ink = f == AboutLetterColor ? common::InvertColor(f) : common::DarkenColor(f, 16);
            picture.SetPixel(px, py, common::ColorDifference(ink, b));
        }
    }
}

TBitmap ComposeAboutPicture(const TBitmap& gradient, const TBitmap& mascot, const TBitmap& text) {
    TBitmap picture = gradient;
    // Width first, as the picture's column 0 is what the rest copies.
    picture.SetWidth(AboutPictureWidth);
    picture.SetHeight(AboutPictureHeight);
    platform::TCanvas canvas(picture);
    // Starts at 1 because column 0 is the source of each copy and must stay untouched until the
    // loop ends.
    for (int x = 1; x < AboutPictureWidth; ++x)
        canvas.CopyRect({x, 0}, picture, {0, 0, 1, AboutPictureHeight});
    if (mascot.Width() > 0 && mascot.Height() > 0)
        canvas.CopyRect({AboutPictureWidth - mascot.Width(), 0}, mascot, {0, 0, mascot.Width(), mascot.Height()});
    // Laid last, since each text pixel is computed from what lies beneath it, the mascot included
    // where they overlap.
    LayText(picture, text, AboutTextLeft, AboutTextTop);
    return picture;
}

bool StrictlyInside(const TRect& rect, QPoint point) {
    return rect.Left < point.x() && point.x() < rect.Right && rect.Top < point.y() && point.y() < rect.Bottom;
}

QUrl WebLink(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // QUrl gives the scheme in lower case, so an address typed with "HTTP" passes too; a bare host
    // name has no scheme and yields the empty URL.
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    return url.isValid() && web && !url.host().isEmpty() ? url : QUrl();
}

QString MailLinkText(const QString& address, const QString& title) {
    // Encoding keeps the title from breaking the query: "A & B" becomes "A%20%26%20B", where a raw
    // "&" would start another mail field.
    return QStringLiteral("mailto:") + QString::fromLatin1(QUrl::toPercentEncoding(address, "@")) +
           QStringLiteral("?subject=") +
           QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("Feedback:") + title, ":"));
}

TAboutForm::TAboutForm(const QString& title, const QString& mascotPath)
    : TForm(QStringLiteral("About")), m_title(title), m_mascotPath(mascotPath) {
    setFixedSize(ClientWidth, ClientHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, platform::ToQColor(FormColor));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(platform::MakeFont({"MS Sans Serif"}, 11));

    Image_About = new platform::TImage(this, ImageAbout, true);
    Image_About->SetPicture(platform::LoadPicture(QStringLiteral(":/about/gradient.png")).Image());
    Image_Mascot = new platform::TImage(this, ImageMascot, false);
    Image_Mascot->hide();
    // Stays hidden: it only holds the text image until FormCreate lays it into the picture.
    Image_Font = new platform::TImage(this, ImageFont, false);
    Image_Font->SetPicture(platform::LoadPicture(QStringLiteral(":/about/text.png")).Image());
    Image_Font->hide();
    Image_InformationIcon = new platform::TImage(this, ImageInformationIcon, false);
    Image_InformationIcon->SetPicture(platform::LoadPicture(QStringLiteral(":/about/information.png")).Image());

    // The captions are the addresses; a label grows to its caption where the
    // address is longer than the designed width.
    const QFont linkFont = platform::MakeFont({"Courier New", "Liberation Mono", "DejaVu Sans Mono"}, 13);
    const auto link = [&](QRect bounds, const char* address) {
        auto* label = new platform::TLinkLabel(this, bounds, QString::fromUtf8(address), linkFont, AboutLetterColor,
                                               LinkHotColor);
        label->resize(std::max(bounds.width(), label->sizeHint().width()), bounds.height());
        // The form sees the label's presses first, so eventFilter can turn one on the label's edge
        // into a window move.
        label->installEventFilter(this);
        return label;
    };
    LinkLabel_URL = link(LinkLabelUrl, common::WebAddress);
    LinkLabel_URL->SetLink(WebLink(LinkLabel_URL->text()));
    LinkLabel_Email = link(LinkLabelEmail, common::MailAddress);

    Panel_BtnGrnd = new platform::TPanel(this, PanelBtnGrnd, FormColor);
    Image_Btn = new platform::TImage(Panel_BtnGrnd, {0, 0, PanelBtnGrnd.width(), PanelBtnGrnd.height()}, false);
    Image_Btn->SetPicture(platform::LoadPicture(QStringLiteral(":/about/button.png")).Image());
    // Created after Image_Btn under the same parent, so it stacks above the face and receives the
    // clicks.
    SpeedButton1 = new platform::TSpeedButton(Panel_BtnGrnd, {0, 0, PanelBtnGrnd.width(), PanelBtnGrnd.height()},
                                              QString(), font(), common::clBlack);
    // Flat and see-through over the face: under the mouse only a frame shows.
    SpeedButton1->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                               "QToolButton:hover { border: 1px solid rgb(0, 40, 120); }"
                                               "QToolButton:pressed { border: 2px solid rgb(0, 40, 120); }"));
    SpeedButton1->SetOnClick([this] { SpeedButton_CloseClick(); });

    // Made after the picture so that they lie over it: each strip is 4 pixels wide and covers the
    // picture's outer 2.
    new TBevel(this, {0, 0, ClientWidth, BevelWidth}, TBevelCut::Raised);
    new TBevel(this, {0, ClientHeight - BevelWidth, ClientWidth, BevelWidth}, TBevelCut::Raised);
    new TBevel(this, {0, 0, BevelWidth, ClientHeight}, TBevelCut::Raised);
    new TBevel(this, {ClientWidth - BevelWidth, 0, BevelWidth, ClientHeight}, TBevelCut::Raised);

    // Must come after the labels have their final size and the images are loaded, as FormCreate
    // reads both.
    FormCreate();
}

void TAboutForm::FormCreate() {
    UrlLinkRect = BoundsOf(*LinkLabel_URL);
    MailLinkRect = BoundsOf(*LinkLabel_Email);
    // The text is already percent-encoded and therefore plain ASCII, so toLatin1 loses nothing and
    // fromEncoded takes it as it stands.
    LinkLabel_Email->SetLink(
        QUrl::fromEncoded(MailLinkText(LinkLabel_Email->text(), m_title).toLatin1(), QUrl::StrictMode));

    // A mascot that cannot be decoded leaves the picture without it.
    const TBitmap mascot = platform::LoadJpeg(m_mascotPath, &MascotError);
    if (!MascotError.empty())
        qWarning("About picture without the mascot: %s", MascotError.c_str());
    Image_Mascot->SetPicture(mascot.Image());
    // Image_About supplies the gradient and then takes the composed picture in its place, so the
    // bare gradient is gone from the control afterwards.
    Image_About->SetPicture(ComposeAboutPicture(Image_About->Bitmap(), mascot, Image_Font->Bitmap()).Image());
}

void TAboutForm::SpeedButton_CloseClick() {
    close();
}

void TAboutForm::ShowAbout() {
    if (!m_shownBefore) {
        m_shownBefore = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            // The screen's own origin is added because it need not be (0, 0). On a 1920 x 1080
            // screen at the origin the window lands at (566, 364).
            move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
        }
    }
    show();
    // For a window already open behind others show() changes nothing; these two calls bring it
    // forward.
    raise();
    activateWindow();
}

bool TAboutForm::PressMoves(QPoint client, QPoint global) {
    if (StrictlyInside(UrlLinkRect, client) || StrictlyInside(MailLinkRect, client))
        return false;
    StartDrag(global);
    return true;
}

// Presses on the picture, the icon and the frame come here.
void TAboutForm::mousePressEvent(QMouseEvent* event) {
    if (!PressMoves(event->position().toPoint(), event->globalPosition().toPoint()))
        QWidget::mousePressEvent(event);
}

// Presses on a link's own border row and column move the window too.
bool TAboutForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // The recorded bounds are in client pixels, the press in the label's. A press at (0, 5) on
        // the web label maps to (124, 106), on the left edge, and moves the window; (1, 5) maps to
        // (125, 106) and is the link's.
        const QPoint client = static_cast<QWidget*>(watched)->mapTo(this, press->position().toPoint());
        // True ends the event here, so the label gets no press that started a move; false lets it
        // through to the link.
        return PressMoves(client, press->globalPosition().toPoint());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ui
