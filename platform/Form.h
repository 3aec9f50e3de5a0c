#pragma once
// The program's top-level windows: borderless (they draw their own title bar
// or frame), see-through to a chosen degree, optionally above every other
// window, moved by a press on their own parts, and hidden rather than closed
// until the program exits.
#include "platform/WindowDrag.h"

#include <QString>
#include <QWidget>

#include <cstdint>

namespace platform {

class TForm : public QWidget {
public:
    // A hidden top-level window with this title; closing it never ends the
    // application by itself.
    explicit TForm(const QString& title);

    // 0 (invisible) to 255 (opaque: no blending at all). Where no compositor
    // runs every value shows the window opaque.
    std::uint8_t AlphaBlendValue() const;
    void SetAlphaBlendValue(std::uint8_t value);

    // Above the other windows while on. A shown window stays shown (the
    // toolkit re-creates it to change this, which hides it) and in place.
    bool StayOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
    void SetStayOnTop(bool on);

    // The mouse button went down at `globalPos` (screen pixels): the window
    // follows the mouse until the button is released, moved by the window
    // manager where it offers that.
    void StartDrag(QPoint globalPos) { m_drag.Start(globalPos); }

    // Set once the program is to end: from then on a close request closes.
    bool ExitRequested = false;

protected:
    // A close request while no exit is requested is refused and runs this
    // instead; the default hides the window.
    virtual void CloseRefused() { hide(); }
    // The close goes ahead (an exit was requested); the window hides after.
    virtual void FormClose() {}

    void closeEvent(QCloseEvent* event) final;

private:
    TWindowDrag m_drag{*this};
};

} // namespace platform
