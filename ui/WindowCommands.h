#pragma once
// The main window's own commands: showing and hiding it, the About window,
// the exit. Each is given what it works on in a TWindowContext, which the
// main window binds once to its parts.
#include "platform/Form.h"
#include "platform/Menus.h"
#include "ui/About.h"

#include <memory>

class QWidget;

namespace ui {

struct TWindowContext {
    platform::TForm& Window;
    // The two popup menus and the items the window reaches by name: all null
    // once the exit was chosen.
    std::unique_ptr<platform::TPopupMenu>& PopupMenu_Main;
    std::unique_ptr<platform::TPopupMenu>& PopupMenu_Tray;
    platform::TMenuItem*& ShowTool;
    platform::TMenuItem*& X4singleicon;
    // Created hidden right after the main window; null once the exit was chosen.
    std::unique_ptr<TAboutForm>& AboutForm;
};

// A shown window hides; a hidden one shows, brought back onto the screen
// first where too little of it could be seen.
void ShowOrHide(QWidget& window);
// ShowOrHide from the tray; the tray item's caption says what choosing it
// again does. A window that now shows comes to the front, not minimised.
void ShowOrHideTool(const TWindowContext& context);
// "Unhide Tool" that never hides: a hidden window shows as ShowOrHideTool
// shows it; a shown one stays and comes to the front, not minimised.
void ShowOrRaiseTool(const TWindowContext& context);
// The About window takes this window's transparency as it is now and shows,
// not modal.
void ShowAbout(const TWindowContext& context);
// Requests the exit. The rest runs once the menu that chose it is off the
// stack: the menus and the About window go, and the window closes.
void Exit(const TWindowContext& context);

// The window in the middle of the primary screen: the first run, or a place
// where it cannot be seen.
void CentreOnScreen(QWidget& window);
// A place from a damaged file (or from screens since removed) can leave too
// little of the window on any screen to see or grab it: it then comes back
// in the middle. The next save keeps where the window really is.
void BringOntoScreen(QWidget& window);

} // namespace ui
