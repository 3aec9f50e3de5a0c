/*
 * Passes opacity, stay-on-top and close requests on to Qt; ExitRequested alone decides whether a
 * close goes through.
 */
#include "platform/Form.h"

#include <QCloseEvent>

#include <cmath>

namespace platform {

TForm::TForm(const QString& title) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle(title);
    setAttribute(Qt::WA_QuitOnClose, false);
}

std::uint8_t TForm::AlphaBlendValue() const {
    // Rounded, since a product just under 128 would otherwise be cut to 127.
    return static_cast<std::uint8_t>(std::lround(windowOpacity() * 255.0));
}

void TForm::SetAlphaBlendValue(std::uint8_t value) {
    setWindowOpacity(value / 255.0);
}

void TForm::SetStayOnTop(bool on) {
    if (on == StayOnTop())
        return;
    // Read first: setWindowFlag hides the window, so isVisible() would be false afterwards.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (shown)
        show();
}

void TForm::closeEvent(QCloseEvent* event) {
    if (!ExitRequested) {
        // Close events arrive accepted; without this Qt would hide the window even where a
        // CloseRefused override keeps it shown.
        event->ignore();
        CloseRefused();
        return;
    }
    FormClose();
    event->accept();
}

} // namespace platform
