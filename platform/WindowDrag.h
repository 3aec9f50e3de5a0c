#pragma once
// Moving a borderless window with the mouse.
#include <QObject>
#include <QPoint>

class QWidget;

namespace platform {

// Moves a top-level window with the mouse, from a press until its button is
// released: the window manager's own move where it offers one, else by hand
// (the window follows the pointer's moves, which it catches from the whole
// application while the move lasts).
class TWindowDrag : public QObject {
public:
    explicit TWindowDrag(QWidget& window) : m_window(window) {}
    // The button went down at `globalPos` (screen pixels).
    void Start(QPoint globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Stop();

    QWidget& m_window;
    QPoint m_grip; // the press, relative to the window's top-left corner
    bool m_moving = false;
};

} // namespace platform
