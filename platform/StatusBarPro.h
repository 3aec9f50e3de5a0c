#pragma once
// A status bar of fixed-width panels side by side, each with its own centred
// text, font, font colour, background colour and hint. A change shows at once.
#include "common/Colors.h"
#include "platform/FigurePainter.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <vector>

namespace platform {

using common::TColor;

struct TStatusPanel {
    int Width = 50;
    QString Text;
    QFont Font;
    TColor FontColor = common::clBlack;
    TColor Color = 0xFFFFFFFFu; // background; the sentinel means the bar's colour
    QString Hint;
};

inline constexpr TColor ParentColor = 0xFFFFFFFFu;

class TStatusBarPro : public QWidget {
public:
    TStatusBarPro(QWidget* parent, TColor color, std::vector<TStatusPanel> panels);

    int PanelCount() const { return static_cast<int>(m_panels.size()); }
    const TStatusPanel& Panel(int index) const { return m_panels.at(static_cast<std::size_t>(index)); }
    void SetText(int index, const QString& text);
    void SetColor(int index, TColor color);
    void SetFontColor(int index, TColor color);
    TColor Color() const { return m_color; }
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool show) { m_showHint = show; }
    // The panel under a point of the bar, or -1.
    int PanelAt(int x) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    TStatusPanel& At(int index) { return m_panels.at(static_cast<std::size_t>(index)); }
    QRect Box(int index) const;
    TColor m_color;
    std::vector<TStatusPanel> m_panels;
    // One per panel, in the panel's font.
    std::vector<TFigurePainter> m_figures;
    bool m_showHint = true;
};

} // namespace platform
