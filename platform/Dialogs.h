#pragma once
// Message boxes, the input query and the colour chooser, behind a seam: the
// program shows them through Dialogs(), tests install a scripted service with
// SetDialogs(). Texts are UTF-8.
#include "common/Colors.h"

#include <array>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using common::TColor;

// A set of the values of a small enum (at most 32 values).
template <typename E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> values) {
        for (E value : values)
            m_bits |= Bit(value);
    }
    constexpr bool Contains(E value) const { return (m_bits & Bit(value)) != 0; }
    constexpr bool Empty() const { return m_bits == 0; }
    constexpr bool operator==(const TSet&) const = default;

private:
    static constexpr std::uint32_t Bit(E value) { return std::uint32_t{1} << static_cast<unsigned>(value); }
    std::uint32_t m_bits = 0;
};

// The kind of a message box, which gives its title and symbol.
enum class TMsgDlgType { Warning, Error, Information, Confirmation };
// The buttons a box can have; they appear in this order.
enum class TMsgDlgBtn { Yes, No, OK, Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// "Warning", "Error", "Information", "Confirm".
const char* MsgDlgTitle(TMsgDlgType type);
// "Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "No to All", "Yes to All".
const char* MsgDlgButtonText(TMsgDlgBtn button);
// The button that Enter presses unless the caller names one: OK, else Yes,
// else Retry, else the first button of the set.
TMsgDlgBtn DefaultMsgDlgButton(TMsgDlgButtons buttons);

struct TMessageRequest {
    std::string Text;
    TMsgDlgType Type = TMsgDlgType::Information;
    TMsgDlgButtons Buttons{TMsgDlgBtn::OK};
    TMsgDlgBtn DefaultButton = TMsgDlgBtn::OK;
};

// The look every message box and input query takes. The default is a plain
// box; the program sets its look once at start-up.
struct TMsgDlgOptions {
    // A fixed-size dialog frame with title bar and close button (else sizeable).
    bool DialogBorder = false;
    // Buttons in ButtonColor / ButtonFontColor instead of the desktop's.
    bool ColoredButtons = false;
    // A panel in PanelColor filling the dialog.
    bool BackgroundPanel = false;
    TColor ButtonColor = 0x00E8C49F;
    TColor ButtonFontColor = common::clNavy;
    TColor PanelColor = 0x00FFCB96;
    // Empty: the application's font. No style (not bold, not italic).
    std::string FontName;
    int FontPixelHeight = 13;
};

void SetMsgDlgOptions(const TMsgDlgOptions& options);
const TMsgDlgOptions& MsgDlgOptions();

// The colour chooser's option set.
enum TColorDialogOption { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
using TColorDialogOptions = TSet<TColorDialogOption>;

// A colour chooser that keeps its colour, options and custom colours between
// openings, like a dialog component on a form.
class TColorDialog {
public:
    static constexpr int CustomColorCount = 16;

    // In: the colour preselected; out: the colour chosen, when confirmed.
    TColor Color = common::clBlack;
    TColorDialogOptions Options;
    // "ColorA=00FF00" .. "ColorP=..." with hexadecimal $BBGGRR values. The
    // dialog shows the valid ones and writes all 16 back when confirmed.
    std::vector<std::string> CustomColors;

    // Shows the dialog modally; true when the user confirmed a colour.
    bool Execute();
};

// Custom colour n (0..15, letters A..P) of a "ColorX=BBGGRR" string; nullopt
// for any other text (unknown letter, no '=', not 1..6 hexadecimal digits).
struct TCustomColor {
    int Index = 0;
    TColor Color = common::clBlack;
};
std::optional<TCustomColor> ParseCustomColor(const std::string& text);
// "ColorA=00FF00" for (0, $0000FF00).
std::string FormatCustomColor(int index, TColor color);

class DialogService {
public:
    virtual ~DialogService() = default;
    // A modal error box with the message and an OK button; returns when the
    // user closes it. The standard exception handler shows its boxes here.
    virtual void ShowError(const std::string& message) = 0;
    // The button pressed; nullopt when the box was closed without one.
    // Escape, or closing the window, counts as Cancel when the box has it.
    virtual std::optional<TMsgDlgBtn> MessageDlg(const TMessageRequest& request) = 0;
    // An edit with the value preselected, at most 255 characters typed; on
    // OK value takes the text and the result is true; on Cancel value stays.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
    // Shows the chooser with the dialog's colour, options and custom colours;
    // on confirming, writes the colour and the custom colours back.
    virtual bool ExecuteColorDialog(TColorDialog& dialog) = 0;
};

DialogService& Dialogs();
// Test seam: the tests' scripted dialogs answer instead of real ones;
// nullptr restores the real dialogs.
void SetDialogs(DialogService* service);

// A message box through the service in use. The default button is
// DefaultMsgDlgButton(buttons) unless one of the buttons is named.
std::optional<TMsgDlgBtn> MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                     std::optional<TMsgDlgBtn> defaultButton = std::nullopt);
bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value);

// The framework's standard handler: shows the message of the exception being
// handled in an error box and lets the program go on. While one such box is
// open, further failures are written to standard error instead of stacking
// boxes. A failure during start-up (SIGTERM, SIGHUP and SIGINT still held)
// lets those signals end the program at once from then on, also while the box
// is open. Call only from inside a catch block.
void HandleException();

// Runs a handler and routes whatever it throws to HandleException. Every
// timer, menu, tray and window handler of the kit runs through this.
template <typename F> void Guarded(F&& handler) {
    try {
        handler();
    } catch (...) {
        HandleException();
    }
}

} // namespace platform
