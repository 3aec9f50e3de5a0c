#pragma once
// Hyperlink labels and the desktop's opener behind them.
#include "common/Colors.h"

#include <QLabel>
#include <QRect>
#include <QUrl>

#include <functional>

namespace platform {

using common::TColor;

// Hands a link to the desktop's opener (which runs xdg-open; no shell is
// involved). Only http, https and mailto links go out; anything else, or a
// link the desktop cannot open, gives false.
bool OpenLink(const QUrl& link);
// Test seam: tests catch the links instead of opening them; an empty
// function restores the desktop's opener. The scheme check above applies either way.
using LinkOpener = std::function<bool(const QUrl&)>;
void SetLinkOpener(LinkOpener opener);

// A transparent label whose whole area is the link: hand cursor, its own
// colour under the mouse, and a click (press and release on it) opens the
// link. Without a link a click does nothing.
class TLinkLabel : public QLabel {
public:
    TLinkLabel(QWidget* parent, QRect bounds, const QString& caption, const QFont& font, TColor color, TColor hotColor);
    const QUrl& Link() const { return m_link; }
    void SetLink(const QUrl& link) { m_link = link; }
    // Whether the mouse is over the label, and so it shows the hot colour.
    bool Hot() const { return m_hot; }
    // What a click does: opens the link (when there is one). True when it
    // went to the opener and the opener took it.
    bool Click() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetHot(bool hot);

    QUrl m_link;
    TColor m_color;
    TColor m_hotColor;
    bool m_hot = false;
    bool m_pressed = false; // the left button went down on the label
};

} // namespace platform
