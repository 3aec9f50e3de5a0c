#include "platform/Forms.h"

#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include <cstdlib>

namespace platform {

TTimer::TTimer(int intervalMs, Handler onTimer) : m_onTimer(std::move(onTimer)) {
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        if (m_onTimer)
            Guarded(m_onTimer);
    });
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == m_timer.isActive())
        return;
    if (enabled)
        m_timer.start();
    else
        m_timer.stop();
}

namespace {
const QEvent::Type InterfaceCallEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
}

// Lives on the interface thread; its events carry nothing but the request.
class TInterfaceCall::Receiver final : public QObject {
public:
    explicit Receiver(TInterfaceCall& call) : m_call(call) {}
    bool event(QEvent* event) override;

private:
    TInterfaceCall& m_call;
};

bool TInterfaceCall::Receiver::event(QEvent* event) {
    if (event->type() != InterfaceCallEvent)
        return QObject::event(event);
    // Cleared first: a request made while the handler runs runs it again.
    m_call.m_pending.store(false, std::memory_order_release);
    if (m_call.m_handler)
        Guarded(m_call.m_handler);
    return true;
}

TInterfaceCall::TInterfaceCall(Handler handler)
    : m_receiver(std::make_unique<Receiver>(*this)), m_handler(std::move(handler)) {}

// The receiver takes its waiting event with it.
TInterfaceCall::~TInterfaceCall() = default;

void TInterfaceCall::Post() {
    if (!m_pending.exchange(true, std::memory_order_acq_rel))
        QCoreApplication::postEvent(m_receiver.get(), new QEvent(InterfaceCallEvent));
}

QFont MakeFont(std::initializer_list<const char*> families, int pixelHeight, bool bold) {
    QFont font;
    QStringList list;
    for (const char* family : families)
        list << QString::fromLatin1(family);
    // Metric-compatible stand-ins for the designed faces, then the desktop's own.
    list << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans");
    font.setFamilies(list);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QString FixedFontFamily(const char* family) {
    QFont wanted(QString::fromLatin1(family));
    wanted.setStyleHint(QFont::TypeWriter);
    const QFontInfo shown(wanted);
    if (shown.fixedPitch())
        return shown.family();
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

TImage::TImage(QWidget* parent, QRect bounds, bool stretch) : QWidget(parent), m_stretch(stretch) {
    setGeometry(bounds);
    m_bitmap.SetWatcher(this);
}

void TImage::SetPicture(const QImage& picture) {
    m_bitmap.Assign(picture); // reports it replaced
}

// A picture without alpha that covers the control paints every pixel of it:
// Qt then draws nothing beneath (a graph's tick would otherwise repaint the
// stretched background under it).
void TImage::UpdateOpaque() {
    const QImage& picture = m_bitmap.Image();
    setAttribute(Qt::WA_OpaquePaintEvent,
                 !picture.isNull() && !picture.hasAlphaChannel() && ShownWidth() == width() &&
                     (m_stretch || (picture.width() >= width() && picture.height() >= height())));
}

void TImage::SetShownWidth(int width) {
    const int before = ShownWidth();
    m_shownWidth = std::max(width, 0);
    const int after = ShownWidth();
    if (after == before)
        return;
    UpdateOpaque();
    update(std::min(before, after), 0, std::abs(after - before), height());
}

bool TImage::event(QEvent* event) {
    // Past the shown columns the control is not there: the hint is the
    // parent's to give.
    if (event->type() == QEvent::ToolTip && static_cast<QHelpEvent*>(event)->pos().x() >= ShownWidth()) {
        event->ignore();
        return false;
    }
    return QWidget::event(event);
}

void TImage::resizeEvent(QResizeEvent* event) {
    UpdateOpaque();
    QWidget::resizeEvent(event);
}

void TImage::Changed() {
    UpdateOpaque();
    update(); // Qt returns at once while hidden, or when the control is already dirty whole
}

// Each change goes to Qt as it is made: Qt keeps the region still to be
// painted and moves it along with a scroll, so outside that region the screen
// holds the bitmap after every change. A stretched picture is redone whole.
void TImage::Touched(const TRect& rect) {
    if (m_stretch)
        update();
    else
        update(rect.Left, rect.Top, rect.Width(), rect.Height());
}

// Qt shifts what the screen holds and marks the columns left behind; where it
// cannot shift (a control that is not opaque, one overlapped, junk under the
// block) it marks the whole rectangle instead.
void TImage::Scrolled(const TRect& rect, int dx) {
    if (m_stretch)
        update();
    else
        scroll(dx, 0, QRect(rect.Left, rect.Top, rect.Width(), rect.Height()));
}

void TImage::Replaced() {
    Changed();
}

// At 1:1 only the part asked for is painted: after a scroll that is the
// columns it left behind, not the whole picture.
void TImage::paintEvent(QPaintEvent* event) {
    const QImage& picture = m_bitmap.Image();
    if (picture.isNull())
        return;
    QPainter painter(this);
    if (m_stretch) {
        if (ShownWidth() < width())
            painter.setClipRect(0, 0, ShownWidth(), height());
        painter.drawImage(rect(), picture);
        return;
    }
    const QRect area = event->rect() & picture.rect() & QRect(0, 0, ShownWidth(), height());
    if (!area.isEmpty())
        painter.drawImage(area.topLeft(), picture, area);
}

namespace {

// The press to the handler, in the control's pixels.
void MouseDown(const MouseHandler& onMouseDown, const QMouseEvent& event) {
    const TMouseButton button = event.button() == Qt::RightButton    ? TMouseButton::Right
                                : event.button() == Qt::MiddleButton ? TMouseButton::Middle
                                                                     : TMouseButton::Left;
    const QPoint at = event.position().toPoint();
    Guarded([&] { onMouseDown(button, at.x(), at.y()); });
}

} // namespace

void TImage::mousePressEvent(QMouseEvent* event) {
    if (!m_onMouseDown || event->position().x() >= ShownWidth()) {
        event->ignore();
        return;
    }
    MouseDown(m_onMouseDown, *event);
}

namespace {

void DrawBevelBox(QPainter& painter, QRect box, TBevelCut cut) {
    if (cut == TBevelCut::None)
        return;
    const QColor light(255, 255, 255);
    const QColor shadow(160, 160, 160);
    const QColor& topLeft = cut == TBevelCut::Raised ? light : shadow;
    const QColor& bottomRight = cut == TBevelCut::Raised ? shadow : light;
    // One-pixel lines, filled as rectangles: the same pixels as drawn lines,
    // without the line rasteriser's code at every repaint under a graph.
    painter.fillRect(box.left(), box.top(), box.width(), 1, topLeft);
    painter.fillRect(box.left(), box.top(), 1, box.height(), topLeft);
    painter.fillRect(box.left(), box.bottom(), box.width(), 1, bottomRight);
    painter.fillRect(box.right(), box.top(), 1, box.height(), bottomRight);
}

} // namespace

TBevel::TBevel(QWidget* parent, QRect bounds, TBevelCut cut) : QWidget(parent), m_cut(cut) {
    setGeometry(bounds);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TBevel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawBevelBox(painter, rect(), m_cut);
}

TPanel::TPanel(QWidget* parent, QRect bounds, TColor color, TBevelCut bevelOuter)
    : QWidget(parent), m_color(color), m_bevelOuter(bevelOuter) {
    setGeometry(bounds);
    setAttribute(Qt::WA_OpaquePaintEvent); // its colour fills it whole
}

void TPanel::SetColor(TColor color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TPanel::SetBevelOuter(TBevelCut cut) {
    m_bevelOuter = cut;
    update();
}

void TPanel::SetCaption(const QString& caption) {
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(m_color));
    DrawBevelBox(painter, rect(), m_bevelOuter);
    if (!m_caption.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        // The glyphs are taken again only when the panel's font changed.
        if (!m_figures || m_figures->Font() != font())
            m_figures.emplace(font());
        m_figures->Draw(painter, rect(), m_caption);
    }
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (m_onClick && rect().contains(event->position().toPoint()))
        Guarded(m_onClick);
}

TLabel::TLabel(QWidget* parent, QRect bounds, const QString& caption, const QFont& font, TColor color)
    : QLabel(caption, parent) {
    setGeometry(bounds);
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    SetFontColor(color);
}

void TLabel::SetFontColor(TColor color) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, ToQColor(color));
    setPalette(pal);
}

void TLabel::mousePressEvent(QMouseEvent* event) {
    if (!m_onMouseDown) {
        event->ignore();
        return;
    }
    MouseDown(m_onMouseDown, *event);
}

TSpeedButton::TSpeedButton(QWidget* parent, QRect bounds, const QString& caption, const QFont& font, TColor fontColor)
    : QToolButton(parent) {
    setGeometry(bounds);
    setText(caption);
    setFont(font);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    SetFontColor(fontColor);
    connect(this, &QToolButton::clicked, [this] {
        if (m_onClick)
            Guarded(m_onClick);
    });
}

void TSpeedButton::SetOnClick(Handler onClick) {
    m_onClick = std::move(onClick);
}

void TSpeedButton::SetGlyph(const TBitmap& glyph, TColor transparentColor) {
    const TColor clear = ColorToRGB(transparentColor);
    QImage image(glyph.Width(), glyph.Height(), QImage::Format_ARGB32);
    for (int y = 0; y < glyph.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < glyph.Width(); ++x) {
            const TColor color = glyph.GetPixel(x, y);
            line[x] = color == clear ? qRgba(0, 0, 0, 0)
                                     : qRgb(common::RedOf(color), common::GreenOf(color), common::BlueOf(color));
        }
    }
    setIcon(QIcon(QPixmap::fromImage(image)));
    setIconSize(image.size());
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

void TSpeedButton::SetFontColor(TColor color) {
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, ToQColor(color));
    setPalette(pal);
}

} // namespace platform
