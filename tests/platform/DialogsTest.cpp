// Message boxes, the input query and the colour chooser: the real dialogs on
// the test desktop, driven as a user would, and the scripted seam.
#include "platform/Bitmap.h"
#include "platform/Dialogs.h"

#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using platform::TMsgDlgBtn;
using platform::TMsgDlgType;

// Runs act on the next modal dialog, from inside its event loop. A dialog
// that act leaves open is closed after a while, so a faulty test fails
// instead of waiting for ever.
void OnModal(std::function<void(QDialog&)> act) {
    // The timer has no parent and outlives this function. It can first fire when an event loop
    // runs, which is the one the blocking dialog call starts, so OnModal must be called before the
    // call that opens the dialog.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // Takes its own copy of act, because OnModal has returned by the time this runs. What act
    // captured by reference must still be alive then; the tests keep those locals in the scope
    // that opens the dialog.
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // No modal dialog yet: the timer keeps running and looks again 10 ms later.
        if (!dialog)
            return;
        // Stopped before the wait below, which processes events: a timer still running could fire
        // inside it and run act a second time. It is deleted later because it is still emitting
        // its signal here.
        timer->stop();
        timer->deleteLater();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Goes null when the dialog is destroyed, so the check three seconds on neither touches a
        // dead dialog nor takes a later one for this one.
        QPointer<QDialog> guard(dialog);
        act(*dialog);
        // Started after act returns, so the three seconds count from its end. Rejecting the dialog
        // ends its loop, and the blocked test goes on to its expectations.
        QTimer::singleShot(3000, [guard] {
            if (guard && guard->isVisible()) {
                ADD_FAILURE() << "the dialog stayed open";
                guard->reject();
            }
        });
    });
    timer->start();
}

// Searches by object name, not by caption, so it relies on the dialogs naming each button after
// its text. Gives null when no button has that name.
QPushButton* Button(QDialog& dialog, const char* text) {
    return dialog.findChild<QPushButton*>(QString::fromLatin1(text));
}

// Lists the captions in the order findChildren walks the object tree, not by place on the screen.
// Comparing the result with a list therefore checks the order as well as the set.
QStringList ButtonTexts(QDialog& dialog) {
    QStringList texts;
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        texts << button->text();
    return texts;
}

// A null service sends the calls to the real dialogs, whatever an earlier test installed. Options
// are put back to their defaults afterwards, so that one test's colours and font do not reach the
// next.
class DialogsTest : public testing::Test {
protected:
    void SetUp() override { platform::SetDialogs(nullptr); }
    void TearDown() override { platform::SetMsgDlgOptions({}); }
};

// Title by type, buttons in their order, Enter on the default button, Escape
// and closing the window as Cancel where there is one, else no button.
TEST_F(DialogsTest, MessageBoxReturnsTheButtonPressed) {
    enum Act { Enter, Escape, CloseWindow, ClickFirst, ClickLast };
    const struct {
        TMsgDlgType type;
        // The order written here does not matter: the second row gives Retry before Abort and
        // still expects Abort first in the dialog.
        platform::TMsgDlgButtons buttons;
        Act act;
        const char* title;
        // Expected captions from first to last; the two click acts also use them as object names
        // to find their button.
        QStringList texts;
        // Empty when the box ends without a button: Escape on Abort and Retry gives nothing, while
        // on OK and Cancel it gives Cancel.
        std::optional<TMsgDlgBtn> result;
    } cases[] = {
        {TMsgDlgType::Error, {TMsgDlgBtn::Abort, TMsgDlgBtn::Retry}, Enter, "Error", {"Abort", "Retry"},
         TMsgDlgBtn::Retry},
        {TMsgDlgType::Error, {TMsgDlgBtn::Retry, TMsgDlgBtn::Abort}, ClickFirst, "Error", {"Abort", "Retry"},
         TMsgDlgBtn::Abort},
        {TMsgDlgType::Error, {TMsgDlgBtn::Abort, TMsgDlgBtn::Retry}, Escape, "Error", {"Abort", "Retry"}, std::nullopt},
        {TMsgDlgType::Error, {TMsgDlgBtn::OK}, Enter, "Error", {"OK"}, TMsgDlgBtn::OK},
        {TMsgDlgType::Information, {TMsgDlgBtn::OK}, CloseWindow, "Information", {"OK"}, std::nullopt},
        {TMsgDlgType::Warning, {TMsgDlgBtn::OK, TMsgDlgBtn::Cancel}, Escape, "Warning", {"OK", "Cancel"},
         TMsgDlgBtn::Cancel},
        {TMsgDlgType::Warning, {TMsgDlgBtn::OK, TMsgDlgBtn::Cancel}, CloseWindow, "Warning", {"OK", "Cancel"},
         TMsgDlgBtn::Cancel},
        {TMsgDlgType::Confirmation, {TMsgDlgBtn::Yes, TMsgDlgBtn::No, TMsgDlgBtn::NoToAll}, ClickLast, "Confirm",
         {"Yes", "No", "No to All"}, TMsgDlgBtn::NoToAll},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts.join(QLatin1Char(',')).toStdString() + " " + c.title);
        // Filled while the dialog is open and checked after it has returned. They start empty for
        // each row, so a row whose dialog was never reached fails instead of passing on the
        // previous row's values.
        QString title, text;
        QStringList texts;
        OnModal([&](QDialog& dialog) {
            title = dialog.windowTitle();
            texts = ButtonTexts(dialog);
            // A missing label leaves text empty, which fails the comparison below instead of
            // crashing inside the dialog's loop.
            if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("Message")))
                text = label->text();
            switch (c.act) {
            // The key goes to the dialog and not to a button, so the dialog itself has to find its
            // default: Retry in the first row, though Abort stands before it.
            case Enter: QTest::keyClick(&dialog, Qt::Key_Return); break;
            case Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
            case CloseWindow: dialog.close(); break;
            case ClickFirst: QTest::mouseClick(Button(dialog, qPrintable(c.texts.first())), Qt::LeftButton); break;
            case ClickLast: QTest::mouseClick(Button(dialog, qPrintable(c.texts.last())), Qt::LeftButton); break;
            }
        });
        const auto result = platform::MessageDlg("No Quad Core CPU detected!", c.type, c.buttons);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(title, QString::fromLatin1(c.title));
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(text, QStringLiteral("No Quad Core CPU detected!"));
    }
}

TEST(MessageButtonsTest, TheDefaultButtonIsOkThenYesThenRetry) {
    using B = TMsgDlgBtn;
    // The last row holds all three preferred buttons and expects OK. Where none of them is present
    // there is still a default: No for Cancel and No, Abort for Abort and Ignore. The order in
    // which a set is written has no effect.
    const struct {
        platform::TMsgDlgButtons buttons;
        B expected;
    } cases[] = {
        {{B::Abort, B::Retry}, B::Retry},     {{B::OK}, B::OK},           {{B::Cancel, B::OK}, B::OK},
        {{B::No, B::Yes}, B::Yes},            {{B::Abort, B::Ignore}, B::Abort}, {{B::Cancel, B::No}, B::No},
        {{B::Retry, B::Yes, B::OK}, B::OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::DefaultMsgDlgButton(c.buttons), c.expected) << platform::MsgDlgButtonText(c.expected);
}

// The options the program sets once: a fixed dialog frame, a coloured panel
// and coloured buttons, a font by name with no style. The input query wears
// them too.
TEST_F(DialogsTest, MessageBoxesWearTheOptionsSet) {
    // The panel and button colours keep their defaults. The pixel checks below read them from this
    // same object, so they hold whatever those defaults are.
    platform::TMsgDlgOptions options;
    options.DialogBorder = true;
    options.ColoredButtons = true;
    options.BackgroundPanel = true;
    options.FontName = "Courier New";
    platform::SetMsgDlgOptions(options);

    for (bool inputQuery : {false, true}) {
        SCOPED_TRACE(inputQuery ? "input query" : "message box");
        QImage panel, ok;
        QFont font;
        bool fixed = false;
        OnModal([&](QDialog& dialog) {
            font = dialog.font();
            // Equal minimum and maximum sizes mean the user cannot resize the window, which is how
            // the fixed frame shows here.
            fixed = dialog.minimumSize() == dialog.maximumSize();
            // Both pictures must be taken before Escape is sent, while the widgets are still there
            // to be drawn.
            panel = dialog.findChild<QWidget*>(QStringLiteral("Panel"))->grab().toImage();
            ok = Button(dialog, "OK")->grab().toImage();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        std::string value = "x";
        if (inputQuery)
            platform::InputQuery("Preset #0", "Please enter a preset name:", value);
        else
            platform::MessageDlg("Please use a specific preset name.", TMsgDlgType::Error, {TMsgDlgBtn::OK});
        EXPECT_EQ(font.family(), QStringLiteral("Courier New"));
        EXPECT_FALSE(font.bold());
        EXPECT_FALSE(font.italic());
        EXPECT_TRUE(fixed);
        // Ends the test when nothing was grabbed, since a null image has no pixel to read.
        ASSERT_FALSE(panel.isNull());
        // Sampled near the corner, away from the text, to meet the plain background; the button is
        // sampled a little further in, to get past its edge.
        EXPECT_EQ(panel.pixel(1, 1), platform::ToQColor(options.PanelColor).rgb());
        ASSERT_FALSE(ok.isNull());
        EXPECT_EQ(ok.pixel(4, 4), platform::ToQColor(options.ButtonColor).rgb());
    }
}

// The input query offers the text selected, takes at most 255 characters,
// and changes the value only on OK.
TEST_F(DialogsTest, InputQueryReturnsTheTextOnlyOnOk) {
    enum Act { TypeAndOk, TypeAndCancel, TypeAndEscape };
    const struct {
        Act act;
        bool ok;
        std::string value;
    } cases[] = {
        {TypeAndOk, true, std::string(255, 'n')},
        {TypeAndCancel, false, "Preset #3"},
        {TypeAndEscape, false, "Preset #3"},
    };
    for (const auto& c : cases) {
        // The trace shows the act as a number: 0 for OK, 1 for Cancel, 2 for Escape.
        SCOPED_TRACE(c.act);
        QString title, prompt, selected;
        OnModal([&](QDialog& dialog) {
            title = dialog.windowTitle();
            prompt = dialog.findChild<QLabel*>(QStringLiteral("Prompt"))->text();
            auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("Edit"));
            // Read before any typing. It must equal the whole value passed in, which shows that
            // the dialog opens with all of its text selected.
            selected = edit->selectedText();
            // Typing 300 characters overruns the limit: the first takes the place of the nine
            // selected ones, 254 more fit, and the last 45 are refused. On OK exactly 255 remain,
            // with nothing left of the old name.
            QTest::keyClicks(edit, QString(300, QLatin1Char('n'))); // the first replaces the selection
            switch (c.act) {
            case TypeAndOk: QTest::mouseClick(Button(dialog, "OK"), Qt::LeftButton); break;
            case TypeAndCancel: QTest::mouseClick(Button(dialog, "Cancel"), Qt::LeftButton); break;
            case TypeAndEscape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
            }
        });
        // Set anew for each row, because a confirmed query overwrites it.
        std::string value = "Preset #3";
        EXPECT_EQ(platform::InputQuery("Preset #3", "Please enter a preset name:", value), c.ok);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(title, QStringLiteral("Preset #3"));
        EXPECT_EQ(prompt, QStringLiteral("Please enter a preset name:"));
        EXPECT_EQ(selected, QStringLiteral("Preset #3"));
    }
}

// Already in the form FormatCustomColor writes: letters A to P in order, six upper-case digits.
// The chooser test compares the list for equality after a round trip, so an entry in another form,
// such as lower-case digits, would not match.
const std::vector<std::string> StoredCustomColors = {
    "ColorA=00FF00", "ColorB=FF0000", "ColorC=FFFF00", "ColorD=0000FF", "ColorE=FF00FF", "ColorF=00FFFF",
    "ColorG=C0C0C0", "ColorH=FFFFFF", "ColorI=008000", "ColorJ=800000", "ColorK=808000", "ColorL=000080",
    "ColorM=800080", "ColorN=008080", "ColorO=808080", "ColorP=000000"};

// QColorPicker is internal to Qt and has no public header, so it is found by class name; matching
// the end allows for a namespace in front. A chooser without one is reported as a failure, since a
// bare false would pass in the row that expects the part hidden.
bool FullPartShown(QDialog& dialog) {
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        if (QString::fromLatin1(child->metaObject()->className()).endsWith(QLatin1String("QColorPicker")))
            return child->isVisible();
    }
    ADD_FAILURE() << "the chooser has no colour field";
    return false;
}

// The colour goes in and, confirmed, comes out; the 16 custom colours are
// shown in their $BBGGRR meaning and written back; the option sets decide
// whether the part for colours of one's own is offered.
TEST_F(DialogsTest, ColorDialogTakesAndGivesTheColour) {
    const struct {
        platform::TColorDialogOptions options;
        bool confirm;
        bool fullPart;
    } cases[] = {
        {{platform::cdFullOpen, platform::cdShowHelp, platform::cdAnyColor}, true, true},
        {{platform::cdPreventFullOpen, platform::cdShowHelp, platform::cdSolidColor}, true, false},
        {{platform::cdFullOpen, platform::cdShowHelp, platform::cdAnyColor}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.confirm ? "confirmed" : "cancelled") + (c.fullPart ? ", full" : ", basic"));
        platform::TColorDialog dialog;
        dialog.Color = common::clRed;
        dialog.Options = c.options;
        dialog.CustomColors = StoredCustomColors;
        QColor shown, custom0, custom1, custom3;
        bool full = false;
        OnModal([&](QDialog& window) {
            auto& chooser = dynamic_cast<QColorDialog&>(window);
            shown = chooser.currentColor();
            // Qt keeps the custom colours in static storage shared by all choosers, so they are
            // read while this one is open and has loaded its own.
            custom0 = QColorDialog::customColor(0);
            custom1 = QColorDialog::customColor(1);
            custom3 = QColorDialog::customColor(3);
            full = FullPartShown(window);
            // Chosen in the cancelled row too, so that the row shows the choice being dropped:
            // Color must then still be red.
            chooser.setCurrentColor(QColor(0, 128, 128)); // teal
            if (c.confirm)
                chooser.accept();
            else
                chooser.reject();
        });
        EXPECT_EQ(dialog.Execute(), c.confirm);
        EXPECT_EQ(shown, QColor(255, 0, 0));
        // Green reads the same in either byte order. Only entries 1 and 3 tell the two apart:
        // 0000FF in ColorD has FF in the red byte.
        EXPECT_EQ(custom0, QColor(0, 255, 0));
        EXPECT_EQ(custom1, QColor(0, 0, 255)); // FF0000 is blue in $BBGGRR
        EXPECT_EQ(custom3, QColor(255, 0, 0));
        EXPECT_EQ(full, c.fullPart);
        EXPECT_EQ(dialog.Color, c.confirm ? common::clTeal : common::clRed);
        EXPECT_EQ(dialog.CustomColors, StoredCustomColors);
    }
}

TEST(CustomColorTest, ReadsColorLetterAndBgrHex) {
    // The index is the letter's distance from A, so ColorD gives 3. The digits may be lower case
    // or fewer than six, as F gives 0xF, but the word and its letter must match in case. 1000000
    // is one past the largest 24-bit value, FFFFFF.
    const struct {
        const char* text;
        std::optional<std::pair<int, platform::TColor>> expected;
    } cases[] = {
        {"ColorA=00FF00", std::pair{0, 0x0000FF00u}},
        {"ColorP=000000", std::pair{15, 0u}},
        {"ColorD=0000ff", std::pair{3, 0x000000FFu}},
        {"ColorB=F", std::pair{1, 0xFu}},
        {"ColorQ=000000", std::nullopt}, // only 16 letters
        {"Colora=000000", std::nullopt},
        {"ColorA00FF00", std::nullopt},
        {"ColorA=", std::nullopt},
        {"ColorA=1000000", std::nullopt}, // more than 24 bits
        {"ColorA=00FG00", std::nullopt},
        {"ColorA=-1", std::nullopt},
        {"colorA=00FF00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = platform::ParseCustomColor(c.text);
        // Must end the test on a mismatch: the lines below read c.expected after checking only
        // parsed.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->Index, c.expected->first);
            EXPECT_EQ(parsed->Color, c.expected->second);
        }
    }
    // Writing pads to six digits, so 0xFF00 becomes 00FF00, although reading also accepts shorter
    // numbers.
    EXPECT_EQ(platform::FormatCustomColor(0, 0x0000FF00u), "ColorA=00FF00");
    EXPECT_EQ(platform::FormatCustomColor(15, 0x00808000u), "ColorP=808000");
}

// The program's dialogs go through the installed service; with no answer
// scripted every dialog is closed as a user closes it.
TEST(ScriptedDialogsTest, DialogsGoThroughTheSeam) {
    test_support::ScriptedDialogs scripted;
    platform::SetDialogs(&scripted);

    // A single answer for three boxes: the first uses it up. The second has no Cancel and returns
    // nothing; the third has one and returns it.
    scripted.boxAnswers = {TMsgDlgBtn::Retry};
    EXPECT_EQ(platform::MessageDlg("Please use a specific preset name.", TMsgDlgType::Error,
                                   {TMsgDlgBtn::Abort, TMsgDlgBtn::Retry}),
              TMsgDlgBtn::Retry);
    EXPECT_EQ(platform::MessageDlg("again", TMsgDlgType::Error, {TMsgDlgBtn::Abort, TMsgDlgBtn::Retry}), std::nullopt);
    EXPECT_EQ(platform::MessageDlg("sure?", TMsgDlgType::Confirmation, {TMsgDlgBtn::OK, TMsgDlgBtn::Cancel},
                                   TMsgDlgBtn::Cancel),
              TMsgDlgBtn::Cancel);
    ASSERT_EQ(scripted.boxes.size(), 3u);
    EXPECT_EQ(scripted.boxes[0].Text, "Please use a specific preset name.");
    EXPECT_EQ(scripted.boxes[0].Type, TMsgDlgType::Error);
    // The first call named no default, and the recorded request carries Retry by the usual rule.
    // The third named Cancel, which wins over the OK that the rule would pick.
    EXPECT_EQ(scripted.boxes[0].DefaultButton, TMsgDlgBtn::Retry);
    EXPECT_EQ(scripted.boxes[2].DefaultButton, TMsgDlgBtn::Cancel);

    std::string name = "Preset #3";
    EXPECT_FALSE(platform::InputQuery("Preset #3", "Please enter a preset name:", name));
    EXPECT_EQ(name, "Preset #3");
    scripted.inputAnswers = {{true, "Quiet"}};
    EXPECT_TRUE(platform::InputQuery("Preset #3", "Please enter a preset name:", name));
    EXPECT_EQ(name, "Quiet");
    ASSERT_EQ(scripted.inputs.size(), 2u);
    // The record holds the text the query was opened with, not the answer. It is still the old
    // name because the unanswered query before it changed nothing.
    EXPECT_EQ(scripted.inputs[1].value, "Preset #3");

    platform::TColorDialog chooser;
    chooser.Color = common::clAqua;
    chooser.Options = {platform::cdPreventFullOpen, platform::cdShowHelp, platform::cdSolidColor};
    EXPECT_FALSE(chooser.Execute());
    EXPECT_EQ(chooser.Color, common::clAqua);
    scripted.colorAnswers = {common::clRed};
    EXPECT_TRUE(chooser.Execute());
    EXPECT_EQ(chooser.Color, common::clRed);
    ASSERT_EQ(scripted.colors.size(), 2u);
    // Likewise the colour that went in: aqua survived the unanswered chooser, and red replaced it
    // only after this request was recorded.
    EXPECT_EQ(scripted.colors[1].color, common::clAqua);
    EXPECT_TRUE(scripted.colors[1].options.Contains(platform::cdPreventFullOpen));
    EXPECT_FALSE(scripted.colors[1].options.Contains(platform::cdFullOpen));

    // The exception does not leave Guarded; its text arrives as a message at the installed
    // service.
    platform::Guarded([] { throw std::runtime_error("tick failed"); });
    EXPECT_EQ(scripted.messages, std::vector<std::string>{"tick failed"});
    // The service is a local object, so its pointer must be taken out before it is destroyed here;
    // later dialogs would otherwise go through a dangling pointer.
    platform::SetDialogs(nullptr);
}

} // namespace
