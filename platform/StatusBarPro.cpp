#include "platform/StatusBarPro.h"

#include "platform/Bitmap.h"

#include <QHelpEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

namespace platform {

TStatusBarPro::TStatusBarPro(QWidget* parent, TColor color, std::vector<TStatusPanel> panels)
    : QWidget(parent), m_color(color), m_panels(std::move(panels)) {
    setAttribute(Qt::WA_OpaquePaintEvent); // the bar's colour fills it whole
    // The glyphs of a font are taken once: panels in the same font share them.
    m_figures.reserve(m_panels.size());
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        std::size_t same = 0;
        while (same < i && m_figures[same].Font() != m_panels[i].Font)
            ++same;
        if (same < i)
            m_figures.push_back(m_figures[same]);
        else
            m_figures.emplace_back(m_panels[i].Font);
    }
}

void TStatusBarPro::SetText(int index, const QString& text) {
    TStatusPanel& panel = At(index);
    if (panel.Text == text)
        return;
    panel.Text = text;
    update(Box(index));
}

void TStatusBarPro::SetColor(int index, TColor color) {
    TStatusPanel& panel = At(index);
    if (panel.Color == color)
        return;
    panel.Color = color;
    update(Box(index));
}

void TStatusBarPro::SetFontColor(int index, TColor color) {
    TStatusPanel& panel = At(index);
    if (panel.FontColor == color)
        return;
    panel.FontColor = color;
    update(Box(index));
}

// A panel paints nothing outside its box (its text is clipped to it), so a
// change to one panel repaints just that box.
QRect TStatusBarPro::Box(int index) const {
    int left = 0;
    for (int i = 0; i < index; ++i)
        left += m_panels[static_cast<std::size_t>(i)].Width;
    return QRect(left, 0, m_panels[static_cast<std::size_t>(index)].Width, height());
}

int TStatusBarPro::PanelAt(int x) const {
    int left = 0;
    for (int i = 0; i < PanelCount(); ++i) {
        const int width = m_panels[static_cast<std::size_t>(i)].Width;
        if (x >= left && x < left + width)
            return i;
        left += width;
    }
    return -1;
}

void TStatusBarPro::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), ToQColor(m_color));
    int left = 0;
    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        const TStatusPanel& panel = m_panels[i];
        const QRect box(left, 0, panel.Width, height());
        // A panel outside the area asked for is not laid out again: its
        // pixels stay as they are on the screen.
        if (!box.intersects(event->rect())) {
            left += panel.Width;
            continue;
        }
        if (panel.Color != ParentColor)
            painter.fillRect(box.adjusted(1, 1, -1, -1), ToQColor(panel.Color));
        // A sunken edge around each panel, as status panels have: one-pixel
        // lines, filled as rectangles (the same pixels as drawn lines, without
        // the line rasteriser's code on every paint).
        const QColor shadow(160, 160, 160);
        const QColor light(255, 255, 255);
        painter.fillRect(box.left(), box.top(), box.width() - 1, 1, shadow);
        painter.fillRect(box.left(), box.top(), 1, box.height(), shadow);
        painter.fillRect(box.left(), box.bottom(), box.width(), 1, light);
        painter.fillRect(box.right(), box.top(), 1, box.height(), light);
        if (!panel.Text.isEmpty()) {
            painter.setPen(ToQColor(panel.FontColor));
            m_figures[i].Draw(painter, box, panel.Text);
        }
        left += panel.Width;
    }
}

bool TStatusBarPro::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = PanelAt(help->pos().x());
        if (m_showHint && index >= 0 && !Panel(index).Hint.isEmpty())
            QToolTip::showText(help->globalPos(), Panel(index).Hint, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace platform
