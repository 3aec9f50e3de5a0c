// Popup menus: shared image lists, check marks that only handlers change,
// radio groups, the default item, kept separators and the menus' own colours.
#include "platform/Menus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <set>

namespace {

using platform::TMenuImageList;
using platform::TMenuItem;
using platform::TPopupMenu;

void ProcessEventsFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

QImage Solid(QRgb rgb) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(rgb);
    return image;
}

// The colour at the centre of the icon an item shows; 0 when it shows none.
QRgb Shown(const TMenuItem& item) {
    const QIcon icon = item.Action()->icon();
    if (icon.isNull())
        return 0;
    return icon.pixmap(16, 16).toImage().pixel(8, 8);
}

std::unique_ptr<TMenuItem> Item(const char* name, int imageIndex = -1) {
    auto item = std::make_unique<TMenuItem>(QString::fromLatin1(name), QString::fromLatin1(name));
    item->ImageIndex = imageIndex;
    return item;
}

const QRgb Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255), Yellow = qRgb(255, 255, 0),
           White = qRgb(255, 255, 255), Grey = qRgb(128, 128, 128);

// One list behind two menus and a submenu: replacing image 1 shows at once
// wherever index 1 is used, and nowhere else.
TEST(MenuImagesTest, ReplacingAnImageShowsInEveryItemThatUsesIt) {
    TMenuImageList list({Solid(Red), Solid(Green), Solid(Blue)});
    TPopupMenu first;
    TPopupMenu second;
    first.SetImages(&list);
    second.SetImages(&list);
    TMenuItem& a = first.Add(Item("a", 1));
    TMenuItem& b = first.Add(Item("b", 0));
    TMenuItem& sub = second.Add(Item("sub"));
    TMenuItem& c = sub.Add(Item("c", 1));
    TMenuItem& d = second.Add(Item("d", 1));
    EXPECT_EQ(Shown(a), Green);
    EXPECT_EQ(Shown(c), Green);

    list.Replace(1, Solid(Yellow));
    EXPECT_EQ(Shown(a), Yellow);
    EXPECT_EQ(Shown(c), Yellow);
    EXPECT_EQ(Shown(d), Yellow);
    EXPECT_EQ(Shown(b), Red);
    EXPECT_EQ(Shown(sub), 0);

    // A bitmap goes in as it is, without a mask.
    platform::TBitmap bitmap(16, 16, common::clFuchsia);
    list.Replace(0, bitmap);
    EXPECT_EQ(Shown(b), qRgb(255, 0, 255));

    EXPECT_THROW(list.Replace(3, Solid(White)), std::out_of_range);
    EXPECT_THROW(list.Replace(-1, Solid(White)), std::out_of_range);
    EXPECT_EQ(Shown(a), Yellow);
}

// A submenu with a list of its own shows it in every level below; switching
// the menu's list keeps the items' indices and leaves those submenus alone.
TEST(MenuImagesTest, SubmenuListsStayWhenTheMenuSwitchesItsList) {
    TMenuImageList inverted({Solid(Red), Solid(Green), Solid(Blue)});
    TMenuImageList standard({Solid(Yellow), Solid(White), Solid(Grey)});
    TMenuImageList presetIcons({Solid(Blue), Solid(Blue)});
    TMenuImageList trayColors({Solid(Green), Solid(Red)});

    TPopupMenu menu;
    menu.SetImages(&inverted);
    // Built before it joins the menu, as a form builds its submenus.
    auto presets = Item("Presets", 2);
    presets->SetSubMenuImages(&presetIcons);
    TMenuItem& load = presets->Add(Item("LoadPreset"));
    TMenuItem& lpreset1 = load.Add(Item("LPreset1", 1));
    TMenuItem& save = presets->Add(Item("SavePreset"));
    TMenuItem& spreset1 = save.Add(Item("SPreset1", 1));
    TMenuItem& presetsItem = menu.Add(std::move(presets));
    TMenuItem& tray = menu.Add(Item("Trayiconcolor", 0));
    TMenuItem& aqua = tray.Add(Item("Aqua1", 0));
    tray.SetSubMenuImages(&trayColors);
    TMenuItem& transparency = menu.Add(Item("Transparency", 1));

    EXPECT_EQ(presetsItem.ImageList(), &inverted);
    EXPECT_EQ(Shown(presetsItem), Blue);
    EXPECT_EQ(Shown(lpreset1), Blue);
    EXPECT_EQ(Shown(aqua), Green);
    EXPECT_EQ(Shown(transparency), Green);

    menu.SetImages(&standard);
    EXPECT_EQ(Shown(presetsItem), Grey);
    EXPECT_EQ(Shown(transparency), White);
    EXPECT_EQ(Shown(tray), Yellow);
    EXPECT_EQ(Shown(aqua), Green);
    EXPECT_EQ(Shown(lpreset1), Blue);

    presetIcons.Replace(1, Solid(Red));
    EXPECT_EQ(Shown(lpreset1), Red);
    EXPECT_EQ(Shown(spreset1), Red);
    inverted.Replace(1, Solid(Red)); // no longer in use
    EXPECT_EQ(Shown(transparency), White);

    // Without its own list a submenu shows the menu's.
    tray.SetSubMenuImages(nullptr);
    EXPECT_EQ(Shown(aqua), Yellow);
}

// The tray colour pattern: every item gets its Tag, the chosen one Tag + 1;
// each assignment shows its image at once.
TEST(MenuImagesTest, AssigningAnImageIndexShowsItsImageAtOnce) {
    TMenuImageList swatches({Solid(Green), Solid(Red), Solid(Yellow), Solid(Blue)});
    TPopupMenu menu;
    TMenuItem& colors = menu.Add(Item("Trayiconcolor"));
    colors.SetSubMenuImages(&swatches);
    TMenuItem& lime = colors.Add(Item("Lime1", 0));
    lime.Tag = 0;
    TMenuItem& red = colors.Add(Item("Red1", 2));
    red.Tag = 2;
    EXPECT_EQ(Shown(red), Yellow);

    red.ImageIndex = red.Tag + 1;
    EXPECT_EQ(static_cast<int>(red.ImageIndex), 3);
    EXPECT_EQ(Shown(red), Blue);
    lime.ImageIndex = red.ImageIndex; // index to index copies the value
    EXPECT_EQ(Shown(lime), Blue);
    lime.ImageIndex = -1;
    EXPECT_EQ(Shown(lime), 0);
    lime.ImageIndex = 4; // past the list
    EXPECT_EQ(Shown(lime), 0);
    EXPECT_EQ(swatches.Add(Solid(White)), 4);
    EXPECT_EQ(Shown(lime), White); // an item waiting for index 4 shows it when it comes
}

// A list that goes before its menus takes its images with it; the menus
// keep working (and the sanitizer sees no use after free).
TEST(MenuImagesTest, AListThatGoesFirstLeavesNoImageBehind) {
    TPopupMenu menu;
    TMenuItem* item = nullptr;
    {
        TMenuImageList list({Solid(Red)});
        menu.SetImages(&list);
        item = &menu.Add(Item("a", 0));
        EXPECT_EQ(Shown(*item), Red);
    }
    EXPECT_EQ(Shown(*item), 0);
    EXPECT_EQ(menu.ImageList(), nullptr);
    item->ImageIndex = 0;
    EXPECT_EQ(Shown(*item), 0);

    // The icon-vector form keeps a list of the menu's own.
    menu.SetImages(std::vector<QIcon>{QIcon(QPixmap::fromImage(Solid(Blue)))});
    EXPECT_EQ(Shown(*item), Blue);
    ASSERT_EQ(menu.Images().size(), 1u);
}

class ShownMenuTest : public testing::Test {
protected:
    static void Show(QMenu* menu) {
        menu->popup(QPoint(200, 150));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    }
    static void Click(QMenu* menu, const TMenuItem& item) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item.Action()).center());
        ProcessEventsFor(30); // the handler runs once the menu has closed
    }
};

// Separators side by side are each drawn, in the menu and its submenus.
TEST_F(ShownMenuTest, AdjacentSeparatorsAreAllKept) {
    TPopupMenu menu;
    menu.Add(Item("Trayiconcolor"));
    TMenuItem& first = menu.Add(TMenuItem::Separator());
    TMenuItem& second = menu.Add(TMenuItem::Separator());
    TMenuItem& sub = menu.Add(Item("Presets"));
    sub.Add(Item("Load"));
    TMenuItem& subFirst = sub.Add(TMenuItem::Separator());
    TMenuItem& subSecond = sub.Add(TMenuItem::Separator());
    sub.Add(Item("Default"));

    Show(menu.Menu());
    const QRect a = menu.Menu()->actionGeometry(first.Action());
    const QRect b = menu.Menu()->actionGeometry(second.Action());
    EXPECT_GT(a.height(), 0);
    EXPECT_EQ(b.height(), a.height());
    EXPECT_EQ(b.top(), a.bottom() + 1);
    menu.Menu()->close();

    Show(sub.SubMenu());
    const QRect c = sub.SubMenu()->actionGeometry(subFirst.Action());
    const QRect d = sub.SubMenu()->actionGeometry(subSecond.Action());
    EXPECT_GT(c.height(), 0);
    EXPECT_EQ(d.top(), c.bottom() + 1);
    sub.SubMenu()->close();
}

// A click runs the handler and nothing else: a checked item stays checked, an
// unchecked one stays unchecked, unless the handler says otherwise.
TEST_F(ShownMenuTest, AClickLeavesTheCheckMarkToTheHandler) {
    const struct {
        const char* clicked;
        bool handlerChecks;
        bool t10, t20; // marks afterwards
    } cases[] = {
        {"T10", false, false, true},
        {"T20", false, false, true},
        {"T10", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clicked) + (c.handlerChecks ? " checked by its handler" : ""));
        TPopupMenu menu;
        int clicks = 0;
        for (const char* name : {"T10", "T20"}) {
            TMenuItem& item = menu.Add(Item(name));
            item.RadioItem = true;
            item.GroupIndex = 5;
            item.SetOnClick([&, check = c.handlerChecks](TMenuItem& clicked) {
                ++clicks;
                if (check)
                    clicked.SetChecked(true);
            });
        }
        menu.Find(QStringLiteral("T20"))->SetChecked(true);
        Show(menu.Menu());
        Click(menu.Menu(), *menu.Find(QString::fromLatin1(c.clicked)));
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(menu.Find(QStringLiteral("T10"))->Checked(), c.t10);
        EXPECT_EQ(menu.Find(QStringLiteral("T20"))->Checked(), c.t20);
        EXPECT_FALSE(menu.Menu()->isVisible());
    }
}

// Radio marks exclude each other within one group of one submenu only; the
// default role moves between the items of one submenu only.
TEST(MenuItemTest, RadioGroupsAndTheDefaultItemStayWithinTheirLevel) {
    TPopupMenu menu;
    TMenuItem& gradient = menu.Add(Item("Gradientgraphcurve"));
    TMenuItem& style = menu.Add(Item("CurveStyle"));
    auto radio = [](TMenuItem& parent, const char* name, int group) -> TMenuItem& {
        TMenuItem& item = parent.Add(Item(name));
        item.RadioItem = true;
        item.GroupIndex = group;
        return item;
    };
    TMenuItem& on2 = radio(gradient, "Gradient_On2", 7);
    TMenuItem& off = radio(gradient, "Gradient_Off", 7);
    TMenuItem& other = radio(gradient, "OtherGroup", 8);
    TMenuItem& plain = gradient.Add(Item("NotRadio"));
    plain.GroupIndex = 7;
    TMenuItem& line = radio(style, "CurveStyle_Line", 7); // same group index, another submenu

    line.SetChecked(true);
    other.SetChecked(true);
    plain.SetChecked(true);
    on2.SetChecked(true);
    off.SetChecked(true);
    EXPECT_FALSE(on2.Checked());
    EXPECT_TRUE(off.Checked());
    EXPECT_TRUE(other.Checked());
    EXPECT_TRUE(plain.Checked());
    EXPECT_TRUE(line.Checked());
    off.SetChecked(false);
    EXPECT_FALSE(off.Checked());
    EXPECT_FALSE(on2.Checked()); // unchecking checks nothing else

    TMenuItem& aqua = gradient.Add(Item("Aqua1"));
    TMenuItem& teal = gradient.Add(Item("eal1"));
    TMenuItem& solid = style.Add(Item("CurveStyle_Solid"));
    aqua.SetDefault(true);
    solid.SetDefault(true);
    teal.SetDefault(true);
    EXPECT_FALSE(aqua.Default());
    EXPECT_TRUE(teal.Default());
    EXPECT_TRUE(solid.Default());
    EXPECT_TRUE(teal.Action()->font().bold());
    EXPECT_FALSE(aqua.Action()->font().bold());
}

QRgb Rgb(platform::TColor color) {
    return platform::ToQColor(color).rgb();
}

// The colours (other than ignore) inside a rectangle of an image.
std::set<QRgb> ColoursIn(const QImage& image, QRect area, QRgb ignore) {
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != ignore)
                colours.insert(image.pixel(x, y) | 0xFF000000u);
        }
    }
    return colours;
}

// Each menu draws in its own colours: item and separator backgrounds, the
// highlighted item, and exact font colours for enabled and disabled text
// (no antialiasing), check marks in the font colour.
TEST_F(ShownMenuTest, EachMenuDrawsInItsOwnColours) {
    platform::TMenuColors mainColors;
    mainColors.FontColor = common::clNavy;
    mainColors.DisabledFontColor = common::clGray;
    platform::TMenuColors trayColors;
    trayColors.FontColor = common::clBlack;
    trayColors.DisabledFontColor = 0x00DEC5D8;
    const QRgb itemBackground = Rgb(0x00FFCB96);

    for (const platform::TMenuColors& colors : {mainColors, trayColors}) {
        SCOPED_TRACE(colors.FontColor);
        TPopupMenu menu;
        menu.SetColors(colors);
        // A submenu built before it joins the menu takes the menu's colours.
        auto sub = Item("Transparency");
        TMenuItem& subItem = sub->Add(Item("T50"));
        TMenuItem& transparency = menu.Add(std::move(sub));
        TMenuItem& checked = menu.Add(Item("Checked item"));
        checked.SetChecked(true);
        TMenuItem& disabled = menu.Add(Item("Disabled item"));
        disabled.SetEnabled(false);
        TMenuItem& separator = menu.Add(TMenuItem::Separator());
        TMenuItem& selected = menu.Add(Item("Selected item"));

        QMenu* window = menu.Menu();
        Show(window);
        window->setActiveAction(selected.Action());
        const QImage image = window->grab().toImage();
        const auto rectOf = [&](const TMenuItem& item) { return window->actionGeometry(item.Action()); };

        const QRect checkedRow = rectOf(checked);
        const QRect textArea = checkedRow.adjusted(28, 0, -18, 0);
        const QRect markArea(checkedRow.left(), checkedRow.top(), 24, checkedRow.height());
        EXPECT_EQ(image.pixel(checkedRow.right() - 2, checkedRow.center().y()), itemBackground);
        EXPECT_EQ(ColoursIn(image, textArea, itemBackground), std::set<QRgb>{Rgb(colors.FontColor)});
        EXPECT_EQ(ColoursIn(image, markArea, itemBackground), std::set<QRgb>{Rgb(colors.FontColor)});

        const QRect disabledRow = rectOf(disabled);
        EXPECT_EQ(ColoursIn(image, disabledRow.adjusted(28, 0, -18, 0), itemBackground),
                  std::set<QRgb>{Rgb(colors.DisabledFontColor)});
        EXPECT_TRUE(ColoursIn(image, QRect(disabledRow.left(), disabledRow.top(), 24, disabledRow.height()),
                              itemBackground)
                        .empty()); // unchecked: no mark

        const QRect separatorRow = rectOf(separator);
        EXPECT_EQ(ColoursIn(image, separatorRow, 0), std::set<QRgb>{Rgb(0x00D59453)});

        const QRect selectedRow = rectOf(selected);
        EXPECT_EQ(image.pixel(selectedRow.left(), selectedRow.center().y()), Rgb(0x00E8C49F));
        EXPECT_EQ(image.pixel(selectedRow.right(), selectedRow.top()), Rgb(0x00E8C49F));
        EXPECT_EQ(image.pixel(selectedRow.right() - 2, selectedRow.center().y()), Rgb(0x00E1B486));

        // The submenu's arrow and text in the menu's font colour.
        const QRect submenuRow = rectOf(transparency);
        EXPECT_EQ(ColoursIn(image, submenuRow.adjusted(28, 0, 0, 0), itemBackground),
                  std::set<QRgb>{Rgb(colors.FontColor)});
        window->close();

        Show(transparency.SubMenu());
        const QImage subImage = transparency.SubMenu()->grab().toImage();
        const QRect subRow = transparency.SubMenu()->actionGeometry(subItem.Action());
        EXPECT_EQ(ColoursIn(subImage, subRow.adjusted(28, 0, -18, 0), itemBackground),
                  std::set<QRgb>{Rgb(colors.FontColor)});
        transparency.SubMenu()->close();
    }
}

} // namespace
