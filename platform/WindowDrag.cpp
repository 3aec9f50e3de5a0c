/*
 * Moves a window by handing the press to the window manager or, where that fails, by filtering the
 * application's mouse events until a release.
 */
#include "platform/WindowDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace platform {

void TWindowDrag::Start(QPoint globalPos) {
    Stop();
    QWindow* window = m_window.windowHandle();
    if (window && window->startSystemMove())
        return;
    // Stays fixed during the move: a press at (130, 70) on a window at (100, 50) gives (30, 20),
    // so a pointer at (200, 90) puts the window at (170, 70).
    m_grip = globalPos - m_window.pos();
    m_moving = true;
    qApp->installEventFilter(this);
}

void TWindowDrag::Stop() {
    if (!m_moving)
        return;
    m_moving = false;
    qApp->removeEventFilter(this);
}

bool TWindowDrag::eventFilter(QObject* watched, QEvent* event) {
    // Each event reaches the application's filters once per widget it passes:
    // only the widgets' copies count.
    if (!watched->isWidgetType())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        m_window.move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_grip);
        return true;
    case QEvent::MouseButtonRelease: Stop(); return true;
    default: return false;
    }
}

} // namespace platform
