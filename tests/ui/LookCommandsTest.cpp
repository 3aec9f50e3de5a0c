// The commands of the graphs' look and the ten presets, on the running
// window: what they store, what the menus then show and what the graphs draw.
#include "graphs/Graphs.h"
#include "settings/GraphLook.h"
#include "ui/Presets.h"

#include "tests/ui/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using common::TColor;
using platform::TMsgDlgBtn;
using ui_test::CheckedItems;
using ui_test::MainWindowTest;
using ui_test::ProcessEventsFor;
using ui_test::StatText;

constexpr TColor Navy = 0x00800000;
constexpr TColor Maroon = 0x00000080;
constexpr TColor Green = 0x00008000;
constexpr TColor Olive = 0x00008080;
constexpr TColor White = 0x00FFFFFF;

const char* const CurveWarning = "Please don't use a color which belongs to the curve (Low Color).";
const char* const GraphWarning = "Please don't use a color which belongs to the graph.";

platform::TMenuItem& Item(ui::TMain& main, const QString& name) {
    platform::TMenuItem* item = main.PopupMenu_Main->Find(name);
    EXPECT_NE(item, nullptr) << name.toStdString();
    return *item;
}
platform::TMenuItem& Item(ui::TMain& main, const char* name) {
    return Item(main, QString::fromLatin1(name));
}
void Click(ui::TMain& main, const char* name) {
    Item(main, name).Click();
}
void ClickSlot(ui::TMain& main, char submenu, int slot) {
    Item(main, QStringLiteral("%1Preset%2").arg(QLatin1Char(submenu)).arg(slot)).Click();
}

QImage ImageOf(const platform::TMenuImageList& list, int index) {
    return list.Icon(index).pixmap(16, 16).toImage().convertToFormat(QImage::Format_RGB32);
}

// The 16 x 16 picture as $00BBGGRR colours, column by column.
std::vector<TColor> Pixels(const QImage& image) {
    std::vector<TColor> pixels;
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            pixels.push_back(platform::FromQRgb(image.pixel(x, y)));
    return pixels;
}
std::vector<TColor> Pixels(const settings::TPresetRecord& slot) {
    std::vector<TColor> pixels;
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            pixels.push_back(slot.Icon[x][y]);
    return pixels;
}

// `inside` on rows and columns 1..14, `ring` around them.
void ExpectFramed(const QImage& image, TColor inside, TColor ring) {
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y) {
            const bool onRing = x == 0 || y == 0 || x == 15 || y == 15;
            ASSERT_EQ(platform::FromQRgb(image.pixel(x, y)), onRing ? ring : inside) << x << "," << y;
        }
}
// The colour entries' swatches: a black frame.
void ExpectSwatch(const QImage& image, TColor color) {
    ExpectFramed(image, color, common::clBlack);
}

class LookCommandsTest : public MainWindowTest {
protected:
    // Two processors, the window shown and still: no tick changes the graphs
    // behind the test's back. Their history is a saw of rows 5..49.
    ui::TMain& StartStill(bool shown = true) {
        WriteStat(StatText(2));
        ui::TMain& main = Start();
        WaitForStartUpHide();
        main.StopSampling();
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t k = 0; k < graphs::HistoryLength; ++k)
                main.Graphs->UsageHistory[i][k] = static_cast<std::uint8_t>(5 + (k * 7 + i * 11) % 45);
        if (shown) {
            main.show();
            ProcessEventsFor(50);
        }
        return main;
    }

    void WriteRecord(const settings::TConfigRecord& record) {
        std::ofstream(m_config, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(&record), sizeof record);
    }

    // The record's look drawn anew from the window's history on bitmaps of
    // their own: the strips, the grid from the last phase, the curves.
    static std::array<platform::TBitmap, 4> FreshRepaint(const ui::TMain& main) {
        std::array<platform::TBitmap, 4> bitmaps;
        for (platform::TBitmap& bitmap : bitmaps)
            bitmap = platform::TBitmap(graphs::GraphWidth, graphs::GraphHeight, common::clBlack);
        graphs::TGraphs fresh({&bitmaps[0], &bitmaps[1], &bitmaps[2], &bitmaps[3]});
        fresh.DrawScaleStrips();
        fresh.CoreCount = main.Graphs->CoreCount;
        fresh.UsageHistory = main.Graphs->UsageHistory;
        fresh.TickPhase = main.Graphs->TickPhase;
        fresh.Look = common::DrawnLook(settings::LookOf(settings::Config));
        fresh.Set_PenColor(fresh.Look.LowColor);
        fresh.Fill_GradientColors(fresh.Look.GradientMode);
        fresh.RepaintGraphs();
        fresh.RepaintCurves();
        return bitmaps;
    }

    // Graphs 0 and 1 equal a fresh repaint in columns `from`..417.
    static void ExpectFreshRepaint(const ui::TMain& main, int from = 0) {
        const std::array<platform::TBitmap, 4> fresh = FreshRepaint(main);
        for (int i = 0; i < 2; ++i) {
            const platform::TBitmap& shown = main.Graph[static_cast<std::size_t>(i)]->Bitmap();
            for (int x = from; x < graphs::GraphWidth; ++x)
                for (int y = 0; y < graphs::GraphHeight; ++y)
                    ASSERT_EQ(shown.GetPixel(x, y), fresh[static_cast<std::size_t>(i)].GetPixel(x, y))
                        << "graph " << i << " at " << x << "," << y;
        }
    }
};

// Each colour entry offers the colour of its tag, stores the chosen one in
// that field alone, shows it in its swatch and redraws the graphs with it.
TEST_F(LookCommandsTest, ColourEntriesStoreTheirFieldAndRedraw) {
    const struct {
        const char* name;
        std::size_t offset;
        TColor chosen;
    } entries[] = {
        {"Background", 16, Navy},   {"Tickmarks", 20, Green},     {"MI_LowColor", 28, White},
        {"MI_MidColor", 32, Olive}, {"MI_HighColor", 36, Maroon}, {"MI_UpperEdgeLine", 12252, common::clLime},
    };
    ui::TMain& main = StartStill();
    settings::Config.CurveMode = common::cmSolidUEL; // every colour shows
    settings::Config.GradientMode = common::gm3colors;
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        const platform::TMenuItem& item = Item(main, entry.name);
        const TColor* field = &(settings::Config.*settings::GraphColorFields[item.Tag]);
        const TColor before = *field;
        settings::TConfigRecord expected = settings::Config;
        std::memcpy(reinterpret_cast<unsigned char*>(&expected) + entry.offset, &entry.chosen, 4);
        m_dialogs.colorAnswers.push_back(entry.chosen);
        Click(main, entry.name);
        ASSERT_FALSE(m_dialogs.colors.empty());
        EXPECT_EQ(m_dialogs.colors.back().color, before) << "the dialog offers the stored colour";
        EXPECT_TRUE(m_dialogs.colors.back().options ==
                    (platform::TColorDialogOptions{platform::cdFullOpen, platform::cdShowHelp, platform::cdAnyColor}));
        EXPECT_EQ(m_dialogs.colors.back().customColors.size(), 16u);
        EXPECT_TRUE(m_dialogs.boxes.empty());
        EXPECT_EQ(std::memcmp(&settings::Config, &expected, sizeof expected), 0) << "only its field changes";
        ExpectSwatch(ImageOf(*main.ImageList_GrCuColor, item.Tag), entry.chosen);
        ExpectFreshRepaint(main);
    }
    EXPECT_EQ(m_dialogs.colors.size(), 6u);
    // The low colour is the curve's pen.
    EXPECT_EQ(main.Graphs->Canvas(0).PenColor(), White);
    EXPECT_TRUE(m_dialogs.messages.empty());
}

// A colour the gradient would take for the curve's is refused: Retry opens
// the dialog again on the refused colour, Abort (or closing the box) changes
// nothing. The rainbow takes no colour of the curve: no warning there.
TEST_F(LookCommandsTest, ColoursOfTheCurveAndOfTheGraphAreRefused) {
    struct Case {
        const char* name;
        std::uint8_t on, mode;
        TColor chosen; // with the defaults: back black, ticks teal, low yellow
        const char* warning;
    };
    const Case cases[] = {
        {"Background", 1, 0, common::clYellow, CurveWarning},
        {"Tickmarks", 1, 1, common::clYellow, CurveWarning},
        {"MI_LowColor", 1, 0, common::clBlack, GraphWarning},
        {"MI_LowColor", 1, 1, common::clTeal, GraphWarning},
        // Off keeps the kind, and the kind decides.
        {"Background", 0, 0, common::clYellow, CurveWarning},
        {"Background", 0, 2, common::clYellow, nullptr},
        {"Background", 1, 2, common::clYellow, nullptr},
        {"MI_LowColor", 1, 2, common::clBlack, nullptr},
        // Its own colour again, and the other graph colour, are fine.
        {"MI_LowColor", 1, 0, common::clYellow, nullptr},
        {"Background", 1, 0, common::clTeal, nullptr},
        {"MI_HighColor", 1, 0, common::clYellow, nullptr},
        {"MI_UpperEdgeLine", 1, 0, common::clBlack, nullptr},
    };
    ui::TMain& main = StartStill();
    for (const Case& c : cases) {
        for (const std::optional<TMsgDlgBtn> answer :
             {std::optional(TMsgDlgBtn::Retry), std::optional(TMsgDlgBtn::Abort), std::optional<TMsgDlgBtn>()}) {
            SCOPED_TRACE(testing::Message() << c.name << " on " << int(c.on) << " mode " << int(c.mode) << " answer "
                                            << (answer ? int(*answer) : -1));
            settings::SetDefaults(settings::Config);
            settings::Config.GradientOn = c.on;
            settings::Config.GradientMode = c.mode;
            const settings::TConfigRecord before = settings::Config;
            const int tag = Item(main, c.name).Tag;
            m_dialogs.colors.clear();
            m_dialogs.boxes.clear();
            m_dialogs.colorAnswers = {c.chosen, Olive};
            m_dialogs.boxAnswers = {answer};
            Click(main, c.name);
            const TColor stored = settings::Config.*settings::GraphColorFields[tag];
            if (!c.warning) {
                EXPECT_TRUE(m_dialogs.boxes.empty());
                EXPECT_EQ(stored, c.chosen);
                break; // the answers play no part
            }
            ASSERT_EQ(m_dialogs.boxes.size(), 1u);
            EXPECT_EQ(m_dialogs.boxes[0].Text, c.warning);
            EXPECT_EQ(m_dialogs.boxes[0].Type, platform::TMsgDlgType::Error);
            EXPECT_TRUE(m_dialogs.boxes[0].Buttons == (platform::TMsgDlgButtons{TMsgDlgBtn::Abort, TMsgDlgBtn::Retry}));
            EXPECT_EQ(m_dialogs.boxes[0].DefaultButton, TMsgDlgBtn::Retry);
            if (answer == TMsgDlgBtn::Retry) {
                ASSERT_EQ(m_dialogs.colors.size(), 2u);
                EXPECT_EQ(m_dialogs.colors[1].color, c.chosen) << "reopened on the refused colour";
                EXPECT_EQ(stored, Olive);
            } else {
                EXPECT_EQ(m_dialogs.colors.size(), 1u);
                EXPECT_EQ(std::memcmp(&settings::Config, &before, sizeof before), 0);
            }
        }
    }
    // Cancelled: nothing changes and nothing asks.
    const settings::TConfigRecord before = settings::Config;
    m_dialogs.colorAnswers = {std::nullopt};
    m_dialogs.boxes.clear();
    Click(main, "Background");
    EXPECT_EQ(std::memcmp(&settings::Config, &before, sizeof before), 0);
    EXPECT_TRUE(m_dialogs.boxes.empty());
    EXPECT_TRUE(m_dialogs.messages.empty());
}

// The gradient entries: the mark, GradientOn, the kind kept while off, the
// curve colour entries enabled by the state; the curves are drawn again over
// the grid as it is (column 9 keeps what had scrolled into it).
TEST_F(LookCommandsTest, GradientEntriesSwitchTheGradientAndTheColourEntries) {
    const struct {
        const char* name;
        std::uint8_t on, mode;
        bool low, mid, high;
    } steps[] = {
        {"Gradient_On3", 1, 1, true, true, true},        {"Gradient_Off", 0, 1, true, false, false},
        {"Gradient_Rainbow", 1, 2, false, false, false}, {"Gradient_Off", 0, 2, true, false, false},
        {"Gradient_On2", 1, 0, true, false, true},
    };
    ui::TMain& main = StartStill();
    settings::Config.CurveMode = common::cmSolid;
    Click(main, "CurveStyle_Solid");
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        Click(main, step.name);
        EXPECT_EQ(CheckedItems(main, "Gradientgraphcurve"), QStringList{QString::fromLatin1(step.name)});
        EXPECT_EQ(settings::Config.GradientOn, step.on);
        EXPECT_EQ(settings::Config.GradientMode, step.mode);
        EXPECT_EQ(Item(main, "MI_LowColor").Enabled(), step.low);
        EXPECT_EQ(Item(main, "MI_MidColor").Enabled(), step.mid);
        EXPECT_EQ(Item(main, "MI_HighColor").Enabled(), step.high);
        ExpectFreshRepaint(main, graphs::PlotLeft + 1);
    }
    EXPECT_TRUE(m_dialogs.messages.empty());
}

// The drawing styles: the mark, CurveMode, a full redraw; "Upper Edge Line"
// is enabled by the next opening of the menu, not by the click.
TEST_F(LookCommandsTest, DrawingStylesRedrawAndEnableTheUpperEdgeLineAtTheNextOpening) {
    ui::TMain& main = StartStill();
    const struct {
        const char* name;
        std::uint8_t mode;
    } styles[] = {{"CurveStyle_Solid", 1}, {"CurveStyle_SolidUEL", 2}, {"CurveStyle_Line", 0}};
    for (const auto& style : styles) {
        SCOPED_TRACE(style.name);
        const bool edgeBefore = Item(main, "MI_UpperEdgeLine").Enabled();
        Click(main, style.name);
        EXPECT_EQ(CheckedItems(main, "CurveStyle"), QStringList{QString::fromLatin1(style.name)});
        EXPECT_EQ(settings::Config.CurveMode, style.mode);
        EXPECT_EQ(Item(main, "MI_UpperEdgeLine").Enabled(), edgeBefore);
        ExpectFreshRepaint(main);
        main.PopupMenu_MainPopup();
        EXPECT_EQ(Item(main, "MI_UpperEdgeLine").Enabled(), style.mode == common::cmSolidUEL);
    }
}

// Hidden, the window draws nothing; it shows the new look when it shows.
TEST_F(LookCommandsTest, HiddenCommandsDrawWhenTheWindowShows) {
    ui::TMain& main = StartStill(false);
    ASSERT_FALSE(main.isVisible());
    const QImage before = main.Graph[0]->Bitmap().Image().copy();
    Click(main, "CurveStyle_Solid");
    Click(main, "Gradient_Rainbow");
    EXPECT_EQ(settings::Config.CurveMode, common::cmSolid);
    EXPECT_EQ(main.Graph[0]->Bitmap().Image(), before);
    main.show();
    ProcessEventsFor(50);
    ExpectFreshRepaint(main);
    EXPECT_NE(main.Graph[0]->Bitmap().Image(), before);
}

// A damaged file's modes above the last are drawn and marked as the last,
// from the start-up on and after a preset load; the record keeps the bytes.
TEST_F(LookCommandsTest, ModesAboveTheLastCountAsTheLast) {
    settings::TConfigRecord record;
    settings::SetDefaults(record);
    record.GradientMode = 7;
    record.CurveMode = 9;
    record.PresetSlots[1].Name.Assign("Odd");
    settings::SetLook(record.PresetSlots[1], {Navy, Green, White, Olive, Maroon, White, 1, 200, 3});
    WriteRecord(record);
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    EXPECT_EQ(main.Graphs->GradientTable, graphs::RainbowCurve);
    EXPECT_EQ(main.Graphs->Look.CurveMode, common::cmSolidUEL);
    main.PopupMenu_MainPopup();
    EXPECT_EQ(CheckedItems(main, "Gradientgraphcurve"), QStringList{QStringLiteral("Gradient_Rainbow")});
    EXPECT_EQ(CheckedItems(main, "CurveStyle"), QStringList{QStringLiteral("CurveStyle_SolidUEL")});
    EXPECT_FALSE(Item(main, "MI_LowColor").Enabled());
    EXPECT_TRUE(Item(main, "MI_UpperEdgeLine").Enabled());
    EXPECT_EQ(settings::Config.GradientMode, 7);
    EXPECT_EQ(settings::Config.CurveMode, 9);
    // Rainbow: the low colour is free for the background.
    m_dialogs.colorAnswers = {common::clYellow};
    Click(main, "Background");
    EXPECT_TRUE(m_dialogs.boxes.empty());

    WaitForStartUpHide();
    main.StopSampling();
    main.show();
    ClickSlot(main, 'L', 1);
    EXPECT_EQ(settings::Config.GradientMode, 200);
    EXPECT_EQ(main.Graphs->GradientTable, graphs::RainbowCurve);
    ExpectFreshRepaint(main);
    main.PopupMenu_MainPopup();
    EXPECT_EQ(CheckedItems(main, "Gradientgraphcurve"), QStringList{QStringLiteral("Gradient_Rainbow")});
    EXPECT_EQ(CheckedItems(main, "CurveStyle"), QStringList{QStringLiteral("CurveStyle_SolidUEL")});
    EXPECT_TRUE(m_dialogs.messages.empty());
}

// The presets' submenus as designed, before any file is read: default names,
// Load and Delete disabled, black slot icons, "Default" the default item.
TEST_F(LookCommandsTest, FirstRunPresetMenus) {
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    ASSERT_NE(main.ImageList_PresetIcons, nullptr);
    EXPECT_EQ(main.ImageList_PresetIcons->Count(), 11);
    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        for (const char submenu : {'L', 'S', 'D'}) {
            const platform::TMenuItem& item = Item(main, QStringLiteral("%1Preset%2").arg(QLatin1Char(submenu)).arg(n));
            EXPECT_EQ(item.Caption(), QStringLiteral("Preset #%1").arg(n));
            EXPECT_EQ(item.ImageIndex, n);
            EXPECT_EQ(item.ImageList(), main.ImageList_PresetIcons.get());
            EXPECT_EQ(item.Enabled(), submenu == 'S');
        }
        EXPECT_EQ(Pixels(ImageOf(*main.ImageList_PresetIcons, n)), std::vector<TColor>(256, common::clBlack));
    }
    EXPECT_TRUE(Item(main, "LDefault").Default());
    EXPECT_EQ(Item(main, "LDefault").ImageIndex, 10);
    // "Default": rows 1..14 from red to yellow inside a black frame.
    const QImage defaultIcon = ImageOf(*main.ImageList_PresetIcons, 10);
    EXPECT_EQ(platform::FromQRgb(defaultIcon.pixel(1, 1)), common::clRed);
    EXPECT_EQ(platform::FromQRgb(defaultIcon.pixel(14, 14)), common::clYellow);
    EXPECT_EQ(platform::FromQRgb(defaultIcon.pixel(0, 7)), common::clBlack);
    EXPECT_EQ(platform::FromQRgb(defaultIcon.pixel(15, 7)), common::clBlack);
}

// Saving: the query's caption is the slot's default name whatever its name,
// the old name is offered; the default name is refused in its own slot only.
TEST_F(LookCommandsTest, SavingNamesTheSlot) {
    struct Case {
        int slot;
        std::vector<std::string> typed; // answers in turn; the last one taken
        std::vector<std::optional<TMsgDlgBtn>> boxes;
        std::optional<std::string> stored; // nullopt: the slot stays empty
    };
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    const Case cases[] = {
        {3, {"Preset #3", "Mine"}, {TMsgDlgBtn::Retry}, "Mine"},
        {0, {"Preset #0"}, {TMsgDlgBtn::Abort}, std::nullopt},
        {1, {"Preset #1"}, {std::nullopt}, std::nullopt},
        {4, {"Preset #3"}, {}, "Preset #3"},
        {5, {""}, {}, ""},
        {6, {forty}, {}, forty.substr(0, 32)},
        {7, {"Salt & Pepper <b>"}, {}, "Salt & Pepper <b>"},
        // Latin-1 is kept; others become "?".
        {8, {"Caf\xC3\xA9 \xE2\x82\xAC"}, {}, "Caf\xE9 ?"},
    };
    ui::TMain& main = StartStill();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        m_dialogs.inputs.clear();
        m_dialogs.inputAnswers.clear();
        for (const std::string& text : c.typed)
            m_dialogs.inputAnswers.push_back({true, text});
        m_dialogs.boxAnswers.assign(c.boxes.begin(), c.boxes.end());
        m_dialogs.boxes.clear();
        ClickSlot(main, 'S', c.slot);
        ASSERT_EQ(m_dialogs.inputs.size(), c.typed.size());
        ASSERT_EQ(m_dialogs.boxes.size(), c.boxes.size());
        EXPECT_EQ(m_dialogs.inputs[0].caption, "Preset #" + std::to_string(c.slot));
        EXPECT_EQ(m_dialogs.inputs[0].prompt, "Please enter a preset name:");
        EXPECT_EQ(m_dialogs.inputs[0].value, "Preset #" + std::to_string(c.slot));
        if (c.typed.size() > 1) {
            EXPECT_EQ(m_dialogs.inputs[1].value, c.typed[0]) << "the refused text is offered again";
        }
        for (const auto& box : m_dialogs.boxes) {
            EXPECT_EQ(box.Text, "Please use a specific preset name.");
            EXPECT_EQ(box.DefaultButton, TMsgDlgBtn::Retry);
        }
        const std::string expectedName = c.stored.value_or("Preset #" + std::to_string(c.slot));
        EXPECT_EQ(settings::Config.PresetSlots[c.slot].Name.Text(), expectedName);
        for (const char submenu : {'L', 'S', 'D'})
            EXPECT_EQ(Item(main, QStringLiteral("%1Preset%2").arg(QLatin1Char(submenu)).arg(c.slot)).Caption(),
                      QString::fromLatin1(expectedName));
        EXPECT_EQ(Item(main, QStringLiteral("LPreset%1").arg(c.slot)).Enabled(), c.stored.has_value());
        EXPECT_EQ(Item(main, QStringLiteral("DPreset%1").arg(c.slot)).Enabled(), c.stored.has_value());
    }
    // An "&" is drawn as itself: the action carries it doubled.
    EXPECT_EQ(Item(main, "LPreset7").Action()->text(), QStringLiteral("Salt && Pepper <b>"));
    // Cancelled: nothing changes.
    const settings::TConfigRecord before = settings::Config;
    m_dialogs.inputAnswers = {{false, "Other"}};
    ClickSlot(main, 'S', 6);
    EXPECT_EQ(std::memcmp(&settings::Config, &before, sizeof before), 0);
    EXPECT_TRUE(m_dialogs.messages.empty());
}

// A saved slot holds the nine fields, its icon in the image list and in its
// pixels; with the default look that icon is "Default"'s. Saved with the
// gradient off and loaded back, "Off" is marked at the next opening and the
// kind of that time comes back. Loading redraws as a fresh repaint would.
TEST_F(LookCommandsTest, SaveAndLoadCarryTheLookAndTheIcon) {
    ui::TMain& main = StartStill();
    m_dialogs.inputAnswers = {{true, "Plain"}};
    ClickSlot(main, 'S', 0);
    const std::vector<TColor> defaultIcon = Pixels(ImageOf(*main.ImageList_PresetIcons, 10));
    EXPECT_EQ(Pixels(ImageOf(*main.ImageList_PresetIcons, 0)), defaultIcon);
    EXPECT_EQ(Pixels(settings::Config.PresetSlots[0]), defaultIcon);

    settings::SetLook(settings::Config, {Navy, Green, White, Olive, Maroon, common::clLime, 1, 1, 2});
    Click(main, "Gradient_Off");
    m_dialogs.inputAnswers = {{true, "Dark"}};
    ClickSlot(main, 'S', 9);
    const common::TGraphLook saved{Navy, Green, White, Olive, Maroon, common::clLime, 0, 1, 2};
    EXPECT_EQ(settings::LookOf(settings::Config.PresetSlots[9]), saved);
    // Gradient off: the low colour inside a frame of the background colour.
    const QImage icon = ImageOf(*main.ImageList_PresetIcons, 9);
    EXPECT_EQ(Pixels(icon), Pixels(settings::Config.PresetSlots[9]));
    ExpectFramed(icon, White, Navy);

    ClickSlot(main, 'L', 0);
    EXPECT_EQ(settings::LookOf(settings::Config), settings::LookOf(settings::Config.PresetSlots[0]));
    ExpectFreshRepaint(main);
    ExpectSwatch(ImageOf(*main.ImageList_GrCuColor, 2), common::clYellow);
    ClickSlot(main, 'L', 9);
    EXPECT_EQ(settings::LookOf(settings::Config), saved);
    ExpectFreshRepaint(main);
    ExpectSwatch(ImageOf(*main.ImageList_GrCuColor, 0), Navy);
    main.PopupMenu_MainPopup();
    EXPECT_EQ(CheckedItems(main, "Gradientgraphcurve"), QStringList{QStringLiteral("Gradient_Off")});
    EXPECT_TRUE(m_dialogs.messages.empty());
}

// Deleting: the default name in all three submenus, Load and Delete
// disabled, a black icon, the fields 0; reserved and padding bytes stay.
TEST_F(LookCommandsTest, DeletingEmptiesTheSlotAndKeepsItsReservedBytes) {
    ui::TMain& main = StartStill();
    m_dialogs.inputAnswers = {{true, "Gone soon"}};
    ClickSlot(main, 'S', 2);
    settings::TPresetRecord& slot = settings::Config.PresetSlots[2];
    std::memset(slot.Reserved, 0xA5, sizeof slot.Reserved);
    std::memset(slot.Padding1, 0x5A, sizeof slot.Padding1);
    slot.Padding2 = 0x77;
    ClickSlot(main, 'D', 2);
    EXPECT_EQ(slot.Name.Text(), "Preset #2");
    for (const char submenu : {'L', 'S', 'D'})
        EXPECT_EQ(Item(main, QStringLiteral("%1Preset2").arg(QLatin1Char(submenu))).Caption(),
                  QStringLiteral("Preset #2"));
    EXPECT_FALSE(Item(main, "LPreset2").Enabled());
    EXPECT_FALSE(Item(main, "DPreset2").Enabled());
    EXPECT_TRUE(Item(main, "SPreset2").Enabled());
    EXPECT_EQ(settings::LookOf(slot), common::TGraphLook{});
    EXPECT_EQ(Pixels(slot), std::vector<TColor>(256, common::clBlack));
    EXPECT_EQ(Pixels(ImageOf(*main.ImageList_PresetIcons, 2)), std::vector<TColor>(256, common::clBlack));
    for (const std::uint8_t byte : slot.Reserved)
        ASSERT_EQ(byte, 0xA5);
    EXPECT_EQ(slot.Padding1[0], 0x5A);
    EXPECT_EQ(slot.Padding2, 0x77);
}

// "Default" brings back the default look and nothing else: the tray's look,
// the opacity, the place, stay-on-top and the slots stay.
TEST_F(LookCommandsTest, DefaultRestoresTheLookOnly) {
    ui::TMain& main = StartStill();
    settings::TConfigRecord& config = settings::Config;
    m_dialogs.inputAnswers = {{true, "Kept"}};
    ClickSlot(main, 'S', 4);
    settings::SetLook(config, {Navy, Green, White, Olive, Maroon, common::clLime, 0, 2, 1});
    config.TrayColor = common::clRed;
    config.TrayBorderColor = common::clBlue;
    config.AlphaBlendValue = 127;
    config.X4SingleIcon = 1;
    config.WindowFormStyle = settings::fsStayOnTop;
    config.WindowLeft = 12;
    config.WindowTop = 34;
    settings::TConfigRecord expected = config;
    settings::TConfigRecord defaults;
    settings::SetDefaults(defaults);
    settings::SetLook(expected, settings::LookOf(defaults));
    Click(main, "LDefault");
    EXPECT_EQ(std::memcmp(&config, &expected, sizeof expected), 0);
    ExpectFreshRepaint(main);
    ExpectSwatch(ImageOf(*main.ImageList_GrCuColor, 2), common::clYellow);
}

// A file with used slots and its own look: names, enabled items, slot icons
// from the stored pixels, swatches and the graphs' colours follow it; after
// the exit the file holds the slots as saved, reserved bytes included.
TEST_F(LookCommandsTest, StoredPresetsAndColoursComeBackAndGoBackToTheFile) {
    settings::TConfigRecord record;
    settings::SetDefaults(record);
    settings::SetLook(record, {Navy, Green, White, Olive, Maroon, common::clLime, 0, 1, 1});
    record.PresetSlots[3].Name.Assign("Night & Day");
    settings::SetLook(record.PresetSlots[3], {Maroon, Green, White, Olive, Maroon, White, 1, 2, 1});
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            record.PresetSlots[3].Icon[x][y] = static_cast<TColor>(x * 0x10 + y);
    std::memset(record.PresetSlots[5].Reserved, 0x3C, sizeof record.PresetSlots[5].Reserved);
    WriteRecord(record);
    WriteStat(StatText(2));
    ui::TMain& main = Start();
    for (int n = 0; n < 10; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Item(main, QStringLiteral("LPreset%1").arg(n)).Enabled(), n == 3);
        EXPECT_EQ(Item(main, QStringLiteral("DPreset%1").arg(n)).Enabled(), n == 3);
        EXPECT_EQ(Pixels(ImageOf(*main.ImageList_PresetIcons, n)), Pixels(record.PresetSlots[n]));
    }
    EXPECT_EQ(Item(main, "SPreset3").Caption(), QStringLiteral("Night & Day"));
    ExpectSwatch(ImageOf(*main.ImageList_GrCuColor, 0), Navy);
    ExpectSwatch(ImageOf(*main.ImageList_GrCuColor, 2), White);
    // The grid in the stored colours: a plain column is background, a tick
    // column has the tick colour every fifth row.
    const platform::TBitmap& graph = main.Graph[0]->Bitmap();
    int ticks = 0;
    for (int x = graphs::PlotLeft; x <= graphs::PlotRight; ++x) {
        const bool tick = graph.GetPixel(x, 0) == Green;
        ticks += tick ? 1 : 0;
        EXPECT_EQ(graph.GetPixel(x, 1), Navy) << x;
        EXPECT_EQ(graph.GetPixel(x, 0), tick ? Green : Navy) << x;
    }
    EXPECT_GT(ticks, 100);

    WaitForStartUpHide();
    m_dialogs.inputAnswers = {{true, "Fifth"}};
    ClickSlot(main, 'S', 5);
    main.PopupMenu_Tray->Find(QStringLiteral("Exit1"))->Action()->trigger();
    ProcessEventsFor(200);
    settings::TConfigRecord saved{};
    std::ifstream(m_config, std::ios::binary).read(reinterpret_cast<char*>(&saved), sizeof saved);
    EXPECT_EQ(std::memcmp(&saved.PresetSlots[3], &record.PresetSlots[3], sizeof saved.PresetSlots[3]), 0);
    const settings::TPresetRecord& fifth = saved.PresetSlots[5];
    EXPECT_EQ(fifth.Name.Text(), "Fifth");
    EXPECT_EQ(settings::LookOf(fifth), settings::LookOf(record));
    EXPECT_EQ(std::memcmp(fifth.Reserved, record.PresetSlots[5].Reserved, sizeof fifth.Reserved), 0);
    EXPECT_EQ(Pixels(fifth)[0], Navy) << "framed in the background colour";
    EXPECT_TRUE(m_dialogs.messages.empty());
}

TEST(PresetNameBytes, KeepsLatin1AndThirtyTwoCharacters) {
    const struct {
        std::string typed, stored;
    } cases[] = {
        {"", ""},
        {"Plain", "Plain"},
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80!", "??"
                                          "!"}, // outside Latin-1, also beyond 16 bits
        {std::string(31, 'x') + "\xC3\xA9\xC3\xA9", std::string(31, 'x') + "\xE9"}, // characters, not bytes
        {"\xFF\xFE", "??"},                                                         // not UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::PresetNameBytes(c.typed), c.stored) << c.typed;
}

} // namespace
