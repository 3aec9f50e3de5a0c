#pragma once
// The form kit: small typed widgets in the vocabulary the program's forms use
// (timers, images, panels, bevels, labels, speed buttons), thin over Qt.
#include "common/Colors.h"
#include "platform/Bitmap.h"
#include "platform/FigurePainter.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace platform {

using Handler = std::function<void()>;

// A window timer. Its handler runs on the user-interface thread; whatever it
// throws goes to the standard handler and the timer keeps running.
class TTimer {
public:
    explicit TTimer(int intervalMs, Handler onTimer = {});
    bool Enabled() const { return m_timer.isActive(); }
    void SetEnabled(bool enabled);
    void SetOnTimer(Handler onTimer) { m_onTimer = std::move(onTimer); }

private:
    QTimer m_timer;
    Handler m_onTimer;
};

// A handler the interface thread runs when another thread asks for it: the
// requests that come while one still waits run it once. The handler runs
// guarded, like a timer's. Made and destroyed on the interface thread, and
// only after every thread that posts has stopped.
class TInterfaceCall {
public:
    explicit TInterfaceCall(Handler handler);
    ~TInterfaceCall();
    TInterfaceCall(const TInterfaceCall&) = delete;
    TInterfaceCall& operator=(const TInterfaceCall&) = delete;
    // Any thread.
    void Post();
    // A request still waits for the interface thread.
    bool Pending() const { return m_pending.load(std::memory_order_acquire); }

private:
    class Receiver;
    std::unique_ptr<Receiver> m_receiver;
    std::atomic<bool> m_pending{false};
    Handler m_handler;
};

// Pixel heights as the forms give them ("height -11" is an 11-pixel font).
// Families are tried in order; the desktop substitutes the first it has.
QFont MakeFont(std::initializer_list<const char*> families, int pixelHeight, bool bold = false);
// The family the desktop draws `family` with, when that is a fixed-pitch face
// (the face itself, or the stand-in the font configuration gives for it);
// otherwise the desktop's own fixed-pitch family.
QString FixedFontFamily(const char* family);

enum class TMouseButton { Left, Right, Middle };
// Button and position in the control's pixels.
using MouseHandler = std::function<void(TMouseButton button, int x, int y)>;

// An image control: owns a bitmap and shows it, stretched to the control or
// at 1:1 from the top-left corner. Every change to the bitmap (through any
// canvas on it, or its own calls) shows at the next repaint by itself; shown
// at 1:1, only the pixels that changed are painted again, and a block shifted
// sideways within the bitmap is shifted on the screen. Changed() repaints it
// all. The bitmap starts empty (0 x 0).
class TImage : public QWidget, private TBitmapWatcher {
public:
    TImage(QWidget* parent, QRect bounds, bool stretch);
    // The picture becomes the bitmap (its alpha channel kept, so see-through
    // parts show the parent).
    void SetPicture(const QImage& picture);
    TBitmap& Bitmap() { return m_bitmap; }
    const TBitmap& Bitmap() const { return m_bitmap; }
    TCanvas& Canvas() { return m_canvas; }
    // Shows the whole bitmap as it is now, at the next repaint.
    void Changed();
    // Any button pressed over the control; without a handler the press goes
    // on to the parent.
    void SetOnMouseDown(MouseHandler onMouseDown) { m_onMouseDown = std::move(onMouseDown); }
    // Shows only the first `width` columns, as if the control were that wide:
    // past them it paints nothing and takes no hint or press. A strip that
    // grows and shrinks on every tick is not laid out again each time. At
    // first the whole control shows.
    void SetShownWidth(int width);
    int ShownWidth() const { return m_shownWidth < 0 ? width() : std::min(m_shownWidth, width()); }

    int Tag = 0;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateOpaque();
    void Touched(const TRect& rect) override;
    void Scrolled(const TRect& rect, int dx) override;
    void Replaced() override;

    TBitmap m_bitmap;
    TCanvas m_canvas{m_bitmap};
    bool m_stretch;
    MouseHandler m_onMouseDown;
    int m_shownWidth = -1; // all of it
};

enum class TBevelCut { None, Raised, Lowered };

// A 3-D frame line or box, as the forms use for edges and button frames.
class TBevel : public QWidget {
public:
    TBevel(QWidget* parent, QRect bounds, TBevelCut cut = TBevelCut::Lowered);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TBevelCut m_cut;
};

// A panel: a plain rectangle in a colour, with an optional outer bevel.
class TPanel : public QWidget {
public:
    TPanel(QWidget* parent, QRect bounds, TColor color, TBevelCut bevelOuter = TBevelCut::None);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut cut);
    void SetCaption(const QString& caption);
    const QString& Caption() const { return m_caption; }
    void SetOnClick(Handler onClick) { m_onClick = std::move(onClick); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TColor m_color;
    TBevelCut m_bevelOuter;
    QString m_caption;
    std::optional<TFigurePainter> m_figures; // in the font of the last paint
    Handler m_onClick;
};

// A transparent text label.
class TLabel : public QLabel {
public:
    TLabel(QWidget* parent, QRect bounds, const QString& caption, const QFont& font, TColor color);
    void SetFontColor(TColor color);
    // Any button pressed over the label; without a handler the press goes on
    // to the parent.
    void SetOnMouseDown(MouseHandler onMouseDown) { m_onMouseDown = std::move(onMouseDown); }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    MouseHandler m_onMouseDown;
};

// A flat button with a caption or a glyph.
class TSpeedButton : public QToolButton {
public:
    TSpeedButton(QWidget* parent, QRect bounds, const QString& caption, const QFont& font, TColor fontColor);
    void SetOnClick(Handler onClick);
    void SetFontColor(TColor color);
    // The glyph, centred at 1:1 in place of the caption; its pixels of exactly
    // `transparentColor` show the button's face.
    void SetGlyph(const TBitmap& glyph, TColor transparentColor);

private:
    Handler m_onClick;
};

} // namespace platform
