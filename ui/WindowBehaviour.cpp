// The main window's own behaviour: the move by its title bar and bare
// surface, its buttons, transparency and stay-on-top, the activation colours,
// the keyboard shortcuts, the main popup menu's marks and the look of the
// message boxes.
#include "ui/WindowBehaviour.h"

#include "platform/Dialogs.h"
#include "platform/Keyboard.h"
#include "settings/ConfigRecord.h"
#include "ui/fmTest.h"

#include <QGuiApplication>
#include <QMouseEvent>

namespace ui {

using platform::TBevelCut;

TGraphPanel::TGraphPanel(QWidget* parent, std::function<void(QPoint)> onContextMenu)
    : QWidget(parent), m_onContextMenu(std::move(onContextMenu)) {}

void TGraphPanel::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::RightButton && m_onContextMenu)
        platform::Guarded([&] { m_onContextMenu(event->globalPosition().toPoint()); });
}

void TMain::BindWindowBehaviour() {
    for (platform::TImage* image : {Image_TitleBar, TitleLogo}) {
        image->SetOnMouseDown([this, image](platform::TMouseButton, int x, int y) {
            Image_TitleBarMouseDown(image->mapToGlobal(QPoint(x, y)));
        });
    }
    Title->SetOnMouseDown(
        [this](platform::TMouseButton, int x, int y) { Image_TitleBarMouseDown(Title->mapToGlobal(QPoint(x, y))); });
    Btn_Minimize->SetOnClick([this] { Btn_MinimizeClick(); });
    Btn_Close->SetOnClick([this] { Btn_CloseClick(); });
    onTop->SetOnClick([this] { Set_onTop(); });
    // Key preview: before the control with the focus.
    platform::SetKeyPreview(*this, [this] { platform::Guarded([this] { FormKeyDown(); }); });
}

void TMain::HookActivation() {
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            FormActivate();
        else
            FormDeactivate();
    });
}

// Any button: the window follows the mouse until it is released.
void TMain::Image_TitleBarMouseDown(QPoint globalPos) {
    StartDrag(globalPos);
}

// The press reaches the window itself only where no control takes it: the
// backgrounds and the frame.
void TMain::mousePressEvent(QMouseEvent* event) {
    Image_TitleBarMouseDown(event->globalPosition().toPoint());
}

void TMain::Btn_MinimizeClick() {
    showMinimized();
}

// The close query hides the window (the exit aside).
void TMain::Btn_CloseClick() {
    close();
}

void TMain::Set_AlphaBlend(platform::TMenuItem& item) {
    item.SetChecked(true);
    const auto value = static_cast<std::uint8_t>(item.Tag);
    settings::Config.AlphaBlendValue = value;
    // 255 is no blending at all.
    SetAlphaBlendValue(value);
}

// A loaded opacity checks its item; a value no item offers leaves the
// designed "20 %" checked.
void TMain::CheckTransparencyItem() {
    const platform::TMenuItem* transparency = MainItems.Transparency;
    for (const auto& item : transparency->Items())
        if (item->Tag == settings::Config.AlphaBlendValue)
            item->SetChecked(true);
}

// The panel's bevel holds the switch: lowered is on top.
void TMain::Set_onTop() {
    const bool on = onTop->BevelOuter() == TBevelCut::Raised;
    onTop->SetBevelOuter(on ? TBevelCut::Lowered : TBevelCut::Raised);
    onTop->SetColor(on ? common::clLime : common::clBtnFace);
    SetStayOnTop(on);
    settings::Config.WindowFormStyle = StayOnTop() ? settings::fsStayOnTop : settings::fsNormal;
}

void TMain::SetTitleColors(common::TColor color) {
    Title->SetFontColor(color);
    Btn_Minimize->SetFontColor(color);
    Btn_Close->SetFontColor(color);
}

void TMain::FormActivate() {
    SetTitleColors(common::clNavy);
}

void TMain::FormDeactivate() {
    SetTitleColors(common::clSilver);
}

// Whichever key went down: the keys' states now decide, so a held
// combination repeats with the key's repeat.
void TMain::FormKeyDown() {
    using platform::KeyDown;
    // Also brings back a window dragged off the screen.
    if (KeyDown(Qt::Key_Control) && KeyDown(Qt::Key_R))
        CentreOnScreen(*this);
    if (KeyDown(Qt::Key_Control) && KeyDown(Qt::Key_T)) {
        settings::Config.DetailedTrayHint = settings::Config.DetailedTrayHint == 0 ? 1 : 0;
        DetailedTrayHintChanged();
    }
}

void TMain::OpenMainMenu(QPoint at) {
    if (!PopupMenu_Main)
        return;
    PopupMenu_MainPopup();
    PopupMenu_Main->Popup(at);
}

// The marks and enabled entries follow the settings record each time the
// menu opens.
void TMain::PopupMenu_MainPopup() {
    if (!PopupMenu_Main)
        return;
    MarkGradientAndStyle();
}

// Every message box and input query of the program looks like this; the
// standard handler's error box keeps the platform's look. The texts are the
// English ones.
void TMain::InitializeMsgOptions() {
    platform::TMsgDlgOptions dialogs;
    dialogs.DialogBorder = true;
    dialogs.ColoredButtons = true;
    dialogs.BackgroundPanel = true;
    // A desktop without the face gets the fixed-pitch face nearest to it.
    dialogs.FontName = platform::FixedFontFamily("Courier New").toStdString();
    platform::SetMsgDlgOptions(dialogs);
}

} // namespace ui
