/*
 * Shows, hides, places and closes the main window for its menus, tray and buttons. The tray
 * commands go through ShowOrHide, which has BringOntoScreen check the place first; that falls back
 * on CentreOnScreen. The context holds references, so what Exit clears is cleared in the main
 * window itself.
 */
#include "ui/WindowCommands.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace ui {

void ShowOrHide(QWidget& window) {
    if (!window.isVisible())
        BringOntoScreen(window);
    window.setVisible(!window.isVisible());
}

void ShowOrHideTool(const TWindowContext& context) {
    QWidget& window = context.Window;
    ShowOrHide(window);
    if (context.ShowTool)
        context.ShowTool->SetCaption(window.isVisible() ? QStringLiteral("Hide Tool") : QStringLiteral("Unhide Tool"));
    // A minimised window still counts as visible to Qt, so showNormal is needed to restore it.
    if (window.isVisible()) {
        window.showNormal();
        window.raise();
        window.activateWindow();
    }
}

void ShowOrRaiseTool(const TWindowContext& context) {
    QWidget& window = context.Window;
    if (!window.isVisible()) {
        ShowOrHideTool(context);
        return;
    }
    window.showNormal();
    window.raise();
    window.activateWindow();
}

void ShowAbout(const TWindowContext& context) {
    if (!context.AboutForm)
        return;
    context.AboutForm->SetAlphaBlendValue(context.Window.AlphaBlendValue());
    context.AboutForm->ShowAbout();
}

void Exit(const TWindowContext& context) {
    // Set at once, not in the timer: ShowRequested already ignores requests while the exit is
    // pending.
    context.Window.ExitRequested = true;
    // The captured copy still refers to the window's own members; with the window as context
    // object, the call is dropped if the window goes first.
    QTimer::singleShot(0, &context.Window, [context] {
        context.PopupMenu_Main.reset();
        context.PopupMenu_Tray.reset();
        context.AboutForm.reset();
        context.ShowTool = nullptr;
        context.X4singleicon = nullptr;
        context.Window.close();
    });
}

void CentreOnScreen(QWidget& window) {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a screen 1920 wide starting at x 0, a window 300 wide goes to x = (1920 - 300) / 2 =
        // 810.
        window.move(area.x() + (area.width() - window.width()) / 2, area.y() + (area.height() - window.height()) / 2);
    }
}

void BringOntoScreen(QWidget& window) {
    constexpr int MinVisiblePart = 16; // pixels in each direction, enough to grab
    const QRect place(window.pos(), window.size());
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Each screen counts alone. A window 300 wide at x -290 shows 10 pixels on a screen
        // starting at 0, under 16, so that screen does not count.
        const QRect visible = screen->geometry().intersected(place);
        if (visible.width() >= MinVisiblePart && visible.height() >= MinVisiblePart)
            return;
    }
    CentreOnScreen(window);
}

} // namespace ui
