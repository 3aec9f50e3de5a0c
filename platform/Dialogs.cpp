/*
 * Builds modal dialogs from Qt widgets and puts them behind one replaceable service. The free
 * functions, TColorDialog::Execute and the exception handler call Dialogs(), which picks the
 * installed override or the built-in service; the latter runs the dialog and blocks in exec()
 * until the user closes it. Message boxes and input queries share a look that is read from one
 * options object while they are built. Custom colours travel as text, parsed on the way into the
 * chooser and formatted on the way out.
 */
#include "platform/Dialogs.h"

#include "platform/Bitmap.h"
#include "platform/Session.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstdio>
#include <string_view>

namespace platform {
namespace {

// Fixes both the order of the buttons in a box and the last-resort choice of a default. A
// TMsgDlgBtn value left out here would never get a button, even when the request contains it.
constexpr TMsgDlgBtn AllButtons[] = {TMsgDlgBtn::Yes,   TMsgDlgBtn::No,    TMsgDlgBtn::OK,     TMsgDlgBtn::Cancel,
                                     TMsgDlgBtn::Abort, TMsgDlgBtn::Retry, TMsgDlgBtn::Ignore, TMsgDlgBtn::All,
                                     TMsgDlgBtn::NoToAll, TMsgDlgBtn::YesToAll};

// The most characters the input query lets the user type.
constexpr int InputQueryMaxLength = 255;

// Read while a dialog is built, so a change affects the next dialog and not one already open.
TMsgDlgOptions g_options;

QString Hex(TColor color) {
    return ToQColor(color).name(QColor::HexRgb);
}

// The look of the options on a message box or input query: its frame, font
// and panel. Returns the panel that takes the dialog's contents.
QWidget* Dress(QDialog& dialog, const QString& title) {
    const TMsgDlgOptions& options = g_options;
    dialog.setWindowTitle(title);
    if (options.DialogBorder)
        dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Children created later inherit this font. With an empty name the pixel height is ignored
    // too.
    if (!options.FontName.empty()) {
        QFont font(QString::fromStdString(options.FontName));
        font.setPixelSize(options.FontPixelHeight);
        font.setBold(false);
        font.setItalic(false);
        dialog.setFont(font);
    }
    auto* outer = new QVBoxLayout(&dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    // Holds the window at its layout's size hint, so it cannot be resized by hand but still fits
    // its contents.
    if (options.DialogBorder)
        outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* panel = new QFrame(&dialog);
    panel->setObjectName(QStringLiteral("Panel"));
    if (options.BackgroundPanel) {
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, ToQColor(options.PanelColor));
        panel->setPalette(palette);
        // A child widget does not fill its own background by default; without this the palette
        // colour would not show.
        panel->setAutoFillBackground(true);
    }
    outer->addWidget(panel);
    return panel;
}

QPushButton* MakeButton(QWidget* parent, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(text);
    // Push buttons in a QDialog are auto-default, so the one with the focus would take over Enter.
    // Turned off, Enter stays with the button that the caller marks with setDefault.
    button->setAutoDefault(false);
    if (g_options.ColoredButtons) {
        const QString ink = Hex(g_options.ButtonFontColor);
        // The two-argument arg() fills each %1 and %2 in one pass, so the ink serves both text and
        // border. The default button stands out by a border of 2 pixels instead of 1.
        button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %2;"
                                             " padding: 4px 14px; } QPushButton:default { border-width: 2px; }")
                                  .arg(Hex(g_options.ButtonColor), ink));
    }
    return button;
}

QStyle::StandardPixmap SymbolOf(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::Warning: return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::Error: return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::Information: return QStyle::SP_MessageBoxInformation;
    case TMsgDlgType::Confirmation: return QStyle::SP_MessageBoxQuestion;
    }
    // Reached only for a value outside the enumerators.
    return QStyle::SP_MessageBoxInformation;
}

// Runs a dialog that lives on the stack; its widgets are owned through the parent chain and go
// with it. A click stores its button in pressed before closing the dialog, so the result is there
// when exec() returns.
std::optional<TMsgDlgBtn> ShowMessageForm(const TMessageRequest& request) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("MessageDlg"));
    QWidget* panel = Dress(dialog, QString::fromLatin1(MsgDlgTitle(request.Type)));
    auto* layout = new QVBoxLayout(panel);
    auto* row = new QHBoxLayout;
    auto* symbol = new QLabel(panel);
    const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    symbol->setPixmap(dialog.style()->standardIcon(SymbolOf(request.Type)).pixmap(size, size));
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* text = new QLabel(QString::fromStdString(request.Text), panel);
    text->setObjectName(QStringLiteral("Message"));
    // Shows a message containing markup characters literally; by default a label guesses whether
    // its text is rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    std::optional<TMsgDlgBtn> pressed;
    // A request filled in by hand can name a default that is not in its set: buttons {Yes, No}
    // with the initial DefaultButton OK fall back to Yes.
    const TMsgDlgBtn defaultButton =
        request.Buttons.Contains(request.DefaultButton) ? request.DefaultButton : DefaultMsgDlgButton(request.Buttons);
    for (TMsgDlgBtn b : AllButtons) {
        if (!request.Buttons.Contains(b))
            continue;
        QPushButton* button = MakeButton(panel, QString::fromLatin1(MsgDlgButtonText(b)));
        // The references stay valid because exec() returns before these locals go out of scope; b
        // is copied because it differs for each button. Every button accepts, Cancel included, so
        // a rejected dialog means Escape or a closed window.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &pressed, b] {
            pressed = b;
            dialog.accept();
        });
        if (b == defaultButton) {
            button->setDefault(true);
            button->setFocus();
        }
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    // When rejected without Cancel in the set, pressed is still empty and the caller gets nullopt.
    if (dialog.exec() != QDialog::Accepted && request.Buttons.Contains(TMsgDlgBtn::Cancel))
        return TMsgDlgBtn::Cancel;
    return pressed;
}

bool ShowInputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("InputQuery"));
    QWidget* panel = Dress(dialog, QString::fromStdString(caption));
    auto* layout = new QVBoxLayout(panel);
    auto* label = new QLabel(QString::fromStdString(prompt), panel);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    auto* edit = new QLineEdit(panel);
    edit->setObjectName(QStringLiteral("Edit"));
    // Set before the text, so the limit holds for the starting value as well as for typing.
    edit->setMaxLength(InputQueryMaxLength);
    edit->setText(QString::fromStdString(value));
    edit->selectAll();
    // Room for about 40 average characters in the font in use; longer text scrolls.
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 40);
    label->setBuddy(edit);
    layout->addWidget(edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* ok = MakeButton(panel, QString::fromLatin1(MsgDlgButtonText(TMsgDlgBtn::OK)));
    QPushButton* cancel = MakeButton(panel, QString::fromLatin1(MsgDlgButtonText(TMsgDlgBtn::Cancel)));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    edit->setFocus();
    // Escape and closing the window reject just as Cancel does, and leave before value is written.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = edit->text().toStdString();
    return true;
}

// The parts of the chooser that define colours of one's own: the field, the
// luminance bar, the figures and the button that adds to the custom colours.
// With cdPreventFullOpen only the basic and the custom colours are offered.
void HideFullPart(QColorDialog& dialog) {
    // The picker classes are private to Qt, so they are recognised by class name; comparing the
    // end also matches a name with a namespace in front. The button is found by its label.
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        const QString kind = QString::fromLatin1(child->metaObject()->className());
        const bool part = kind.endsWith(QLatin1String("QColorPicker")) ||
                          kind.endsWith(QLatin1String("QColorLuminancePicker")) ||
                          kind.endsWith(QLatin1String("QColorShower"));
        auto* button = qobject_cast<QPushButton*>(child);
        if (part || (button && button->text().contains(QLatin1String("Custom"))))
            child->hide();
    }
}

bool ShowColorDialog(TColorDialog& request) {
    // Qt keeps the custom colours in static storage shared by all choosers. Resetting the slots
    // first stops colours from an earlier dialog showing up in this one.
    for (int i = 0; i < TColorDialog::CustomColorCount; ++i)
        QColorDialog::setCustomColor(i, Qt::white);
    // Text that does not parse is skipped and its slot stays white; when two strings name the same
    // slot, the later one wins.
    for (const std::string& text : request.CustomColors) {
        if (const auto custom = ParseCustomColor(text))
            QColorDialog::setCustomColor(custom->Index, ToQColor(custom->Color));
    }
    QColorDialog dialog;
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    // Qt's own chooser on every desktop, so that the option sets mean the same.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setCurrentColor(ToQColor(request.Color));
    // Every colour of a 24-bit desktop is solid, so cdSolidColor and
    // cdAnyColor offer the same; there is no help to show for cdShowHelp.
    if (request.Options.Contains(cdPreventFullOpen))
        HideFullPart(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Only a confirmed choice reaches the request. The list is rebuilt from the slots, so
    // malformed and duplicate strings disappear and the entries come out in order from A to P.
    request.Color = FromQRgb(dialog.selectedColor().rgb());
    request.CustomColors.clear();
    for (int i = 0; i < TColorDialog::CustomColorCount; ++i)
        request.CustomColors.push_back(FormatCustomColor(i, FromQRgb(QColorDialog::customColor(i).rgb())));
    return true;
}

// Holds no state, so one shared instance is enough. ShowError uses a stock QMessageBox and does
// not take the look in g_options.
class RealDialogs : public DialogService {
public:
    void ShowError(const std::string& message) override {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), QString::fromStdString(message),
                        QMessageBox::Ok);
        box.exec();
    }
    std::optional<TMsgDlgBtn> MessageDlg(const TMessageRequest& request) override { return ShowMessageForm(request); }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override {
        return ShowInputQuery(caption, prompt, value);
    }
    bool ExecuteColorDialog(TColorDialog& dialog) override { return ShowColorDialog(dialog); }
};

// Not owned: whoever installs a service must keep it alive until it is replaced or reset to
// nullptr.
DialogService* g_override = nullptr;
// True while an error box is up. Its exec() runs a nested event loop, so timers and other handlers
// can fail again in the meantime.
bool g_errorBoxOpen = false;

// Gives 0 to 15, or -1 for any other character; 'b' gives 'b' - 'a' + 10 = 11.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

const char* MsgDlgTitle(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::Warning: return "Warning";
    case TMsgDlgType::Error: return "Error";
    case TMsgDlgType::Information: return "Information";
    case TMsgDlgType::Confirmation: return "Confirm";
    }
    return "";
}

const char* MsgDlgButtonText(TMsgDlgBtn button) {
    switch (button) {
    case TMsgDlgBtn::Yes: return "Yes";
    case TMsgDlgBtn::No: return "No";
    case TMsgDlgBtn::OK: return "OK";
    case TMsgDlgBtn::Cancel: return "Cancel";
    case TMsgDlgBtn::Abort: return "Abort";
    case TMsgDlgBtn::Retry: return "Retry";
    case TMsgDlgBtn::Ignore: return "Ignore";
    case TMsgDlgBtn::All: return "All";
    case TMsgDlgBtn::NoToAll: return "No to All";
    case TMsgDlgBtn::YesToAll: return "Yes to All";
    }
    return "";
}

// Tries the preferred three first, then the order of AllButtons: {No, Abort} gives No. An empty
// set gives OK.
TMsgDlgBtn DefaultMsgDlgButton(TMsgDlgButtons buttons) {
    for (TMsgDlgBtn preferred : {TMsgDlgBtn::OK, TMsgDlgBtn::Yes, TMsgDlgBtn::Retry}) {
        if (buttons.Contains(preferred))
            return preferred;
    }
    for (TMsgDlgBtn b : AllButtons) {
        if (buttons.Contains(b))
            return b;
    }
    return TMsgDlgBtn::OK;
}

void SetMsgDlgOptions(const TMsgDlgOptions& options) {
    g_options = options;
}

const TMsgDlgOptions& MsgDlgOptions() {
    return g_options;
}

// "ColorB=FF" has letter B, so index 1, and its digits build up the colour as 0xF, then 0xFF.
std::optional<TCustomColor> ParseCustomColor(const std::string& text) {
    // "Color", one letter A..P, '=', 1 to 6 hexadecimal digits.
    static constexpr std::string_view Prefix = "Color";
    // Letter, '=' and one digit after the prefix make at least 8 characters; checking this first
    // keeps the indexing below in range.
    if (text.size() < Prefix.size() + 3 || text.compare(0, Prefix.size(), Prefix) != 0)
        return std::nullopt;
    const char letter = text[Prefix.size()];
    if (letter < 'A' || letter >= 'A' + TColorDialog::CustomColorCount || text[Prefix.size() + 1] != '=')
        return std::nullopt;
    const std::string digits = text.substr(Prefix.size() + 2);
    // Six digits fill 24 bits, so the shifts below never reach the top byte.
    if (digits.empty() || digits.size() > 6)
        return std::nullopt;
    TColor color = 0;
    for (char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0)
            return std::nullopt;
        color = color << 4 | static_cast<TColor>(digit);
    }
    return TCustomColor{letter - 'A', color};
}

// Reverses ParseCustomColor for indexes 0 to 15: (1, 0xFF) gives "ColorB=0000FF". The mask keeps
// the number to six digits, so 13 characters and the terminator fit the buffer.
std::string FormatCustomColor(int index, TColor color) {
    char text[16];
    std::snprintf(text, sizeof text, "Color%c=%06X", 'A' + index, static_cast<unsigned>(color & 0xFFFFFFu));
    return text;
}

bool TColorDialog::Execute() {
    return Dialogs().ExecuteColorDialog(*this);
}

// The real service is built on the first call. The override is looked up on each call, so
// SetDialogs takes effect from the next request.
DialogService& Dialogs() {
    static RealDialogs real;
    return g_override ? *g_override : real;
}

void SetDialogs(DialogService* service) {
    g_override = service;
}

std::optional<TMsgDlgBtn> MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons,
                                     std::optional<TMsgDlgBtn> defaultButton) {
    // A named default that is not among the buttons is ignored in favour of the computed one.
    TMessageRequest request{text, type, buttons, DefaultMsgDlgButton(buttons)};
    if (defaultButton && buttons.Contains(*defaultButton))
        request.DefaultButton = *defaultButton;
    return Dialogs().MessageDlg(request);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    return Dialogs().InputQuery(caption, prompt, value);
}

void HandleException() {
    std::string message;
    try {
        // Throws the current exception again to learn its type; with none being handled, this
        // would end in std::terminate.
        throw;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown error";
    }
    // Before the session handlers exist this is a failed start: the box must
    // not hold back a signal that asks the program to end.
    ReleaseHeldSessionSignals();
    if (g_errorBoxOpen) {
        std::fprintf(stderr, "quellix: %s\n", message.c_str());
        return;
    }
    g_errorBoxOpen = true;
    try {
        // Showing the box can itself throw. Catching that here keeps the failure inside the
        // handler and lets the flag be cleared; left set, it would send all later errors to
        // standard error only.
        Dialogs().ShowError(message);
    } catch (...) {
        std::fprintf(stderr, "quellix: %s\n", message.c_str());
    }
    g_errorBoxOpen = false;
}

} // namespace platform
