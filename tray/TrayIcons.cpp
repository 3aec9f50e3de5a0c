/*
 * Paints load bars into tray pictures and gives the tray entries their start icons, names and
 * hints. Bars take two paths: DrawBar updates the lasting 16 x 16 bitmaps and remembers in
 * m_painted what it drew, while PaintIcon computes a whole picture for one side from a look and
 * keeps no state. The constructor fills the image list and InitStartImages empties it after use,
 * so the start icons must be handed out in that one call.
 */
#include "tray/TrayIcons.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace tray {
namespace {

using common::LayoutOf;
using common::TickTimer;

// Rows Top..Bottom-height take the empty colour, the `height` rows above
// Bottom the bar colour; pixel by pixel, never outside the bar.
void PaintBar(platform::TBitmap& bitmap, const BarArea& bar, std::uint8_t height, BarColors colors) {
    const int rows = bar.Bottom - bar.Top + 1;
    // On a bar of 14 rows a height of 20 is cut to 14, which puts firstFilled at Top and leaves no
    // empty rows; height 0 puts it at Bottom + 1 and leaves no filled ones.
    const int filled = height < rows ? height : rows;
    const int firstFilled = bar.Bottom - filled + 1;
    for (int x = bar.Left; x <= bar.Right; ++x) {
        for (int y = bar.Top; y < firstFilled; ++y)
            bitmap.SetPixel(x, y, colors.Empty);
        for (int y = firstFilled; y <= bar.Bottom; ++y)
            bitmap.SetPixel(x, y, colors.Bar);
    }
}

// A 16 x 16 bitmap in `frame` with the layout's bars in `bars`.
platform::TBitmap FramedBitmap(StartImage layout, common::TColor frame, common::TColor bars) {
    platform::TBitmap bitmap(platform::TImageList::Size, platform::TImageList::Size, frame);
    for (const BarArea& bar : BarAreas(layout))
        for (int y = bar.Top; y <= bar.Bottom; ++y)
            for (int x = bar.Left; x <= bar.Right; ++x)
                bitmap.SetPixel(x, y, bars);
    return bitmap;
}

} // namespace

platform::TBitmap MakeStartImage(StartImage layout) {
    return FramedBitmap(layout, common::clBlack, MaskColor);
}

platform::TBitmap MakeTrayBitmap(StartImage layout) {
    return FramedBitmap(layout, common::clBlack, common::clWhite);
}

std::array<std::uint8_t, 4> BarHeightsAt(const TIconLook& look, int side) {
    const common::TIconGeometry g = common::IconGeometry(look.Layout, side);
    std::array<std::uint8_t, 4> heights{};
    for (int i = 0; i < g.BarCount; ++i)
        heights[static_cast<std::size_t>(i)] =
            common::ScaledBarHeight(look.Usages[static_cast<std::size_t>(i)], g.Rows);
    return heights;
}

void PaintIcon(const TIconLook& look, int side, std::uint32_t* argb) {
    const common::TIconGeometry g = common::IconGeometry(look.Layout, side);
    // As the bitmap would hold the colour, then masked as its icon would be.
    const auto pixel = [](common::TColor color) -> std::uint32_t {
        // The mask test comes after the conversion, so a colour that converts to MaskColor turns
        // transparent too.
        const common::TColor rgb = platform::ColorToRGB(color);
        return rgb == MaskColor ? 0u : qRgba(common::RedOf(rgb), common::GreenOf(rgb), common::BlueOf(rgb), 255);
    };
    // The frame colour floods the whole square first; the bars then overwrite their own areas, and
    // what they leave is the frame.
    std::fill_n(argb, g.Side * g.Side, pixel(look.Frame));
    const std::array<std::uint8_t, 4> heights = BarHeightsAt(look, g.Side);
    for (int i = 0; i < g.BarCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const BarArea& bar = g.Bars[index];
        // Bottom 14 and height 5 give 10, so rows 10 to 14 are filled; height 0 gives 15, below
        // the bar, and every row is empty.
        const int firstFilled = bar.Bottom - heights[index] + 1;
        const std::uint32_t empty = pixel(look.Colors[index].Empty), filled = pixel(look.Colors[index].Bar);
        for (int y = bar.Top; y <= bar.Bottom; ++y)
            std::fill_n(argb + y * g.Side + bar.Left, bar.Right - bar.Left + 1, y < firstFilled ? empty : filled);
    }
}

void MakeIcons(const std::array<common::TColor, 256>& colors, platform::TBitmap& target) {
    // Pixel 2, 3 comes from element 35.
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            target.SetPixel(x, y, colors[static_cast<std::size_t>(16 * x + y)]);
}

void TTrayIcons::DrawBar(const common::TLayout& layout, std::uint8_t core, std::uint8_t height, BarColors colors) {
    // Must stay ahead of the lookups below: core indexes both the layout's bars and the painted
    // record.
    if (core >= layout.CoreCount)
        return;
    const common::CoreBar& bar = layout.Bars[core];
    platform::TBitmap& bitmap = Bitmap(bar.Bitmap);
    PaintedBitmap& painted = m_painted[static_cast<std::size_t>(bar.Bitmap)];
    // Forgets all bars of the bitmap, not just this one: the new key stored below would otherwise
    // hide the foreign write from the other bars' next calls.
    if (bitmap.ContentKey() != painted.Key)
        painted.Bars = {};
    const int rows = bar.Area.Bottom - bar.Area.Top + 1;
    // Clamped before the comparison, so that on a 14-row bar heights 14 and 20 count as the same
    // picture.
    const auto shown = static_cast<std::uint8_t>(height < rows ? height : rows);
    PaintedBar& last = painted.Bars[core];
    if (last.Valid && last.Height == shown && last.Colors.Bar == colors.Bar && last.Colors.Empty == colors.Empty)
        return;
    PaintBar(bitmap, bar.Area, shown, colors);
    last = {true, shown, colors};
    // Read after painting, so that this method's own pixels do not pass for a foreign write next
    // time.
    painted.Key = bitmap.ContentKey();
}

void TTrayIcons::ReplaceFrameColor(common::TColor oldColor, common::TColor newColor) {
    // Covers the bitmaps of all layouts, not just the one in use, so a later layout switch finds
    // the new frame colour.
    for (int i = 0; i < common::TrayBitmapCount; ++i) {
        platform::TBitmap& bitmap = Bitmap(static_cast<common::TrayBitmap>(i));
        for (int x = 0; x < bitmap.Width(); ++x)
            for (int y = 0; y < bitmap.Height(); ++y)
                if (bitmap.GetPixel(x, y) == oldColor)
                    bitmap.SetPixel(x, y, newColor);
    }
}

void TTrayIcons::DrawGlobal(std::uint8_t height, BarColors colors) {
    DrawBar(LayoutOf(TickTimer::X1), 0, height, colors);
}

void TTrayIcons::Draw2Core(std::uint8_t height, std::uint8_t core, BarColors colors) {
    DrawBar(LayoutOf(TickTimer::X2), core, height, colors);
}

void TTrayIcons::Draw3Core(std::uint8_t height, std::uint8_t core, BarColors colors) {
    DrawBar(LayoutOf(TickTimer::X3), core, height, colors);
}

void TTrayIcons::Draw4Core(std::uint8_t height, std::uint8_t core, BarColors colors) {
    DrawBar(LayoutOf(TickTimer::X4), core, height, colors);
}

void TTrayIcons::Draw4CoreALT(std::uint8_t height, std::uint8_t core, BarColors colors) {
    DrawBar(LayoutOf(TickTimer::X4ALT), core, height, colors);
}

TTrayIcons::TTrayIcons(platform::TTrayBackend backend)
    : Tray(QStringLiteral("Core 0,1"), backend), Tray1(QStringLiteral("Core 2,3"), backend) {
    // InitStartImages picks these pictures by entry.Start, so the order of adding has to agree
    // with it.
    for (StartImage layout : {OneBar, TwoBars, ThreeBars, FourBars})
        ImageList.AddMasked(MakeStartImage(layout), MaskColor);
}

void TTrayIcons::InitStartImages(int processors, const common::TLayout* layout, platform::TMenuItem* x4SingleIconItem) {
    if (processors < 4 && x4SingleIconItem)
        x4SingleIconItem->SetVisible(false);
    // No layout: the entry shows the application's icon.
    if (layout)
        for (const common::EntryPlan& entry : layout->ShownEntries())
            Entry(entry.Entry).SetIcon(ImageList.Icon(entry.Start));
    // Runs with or without a layout, and only after the icons have been taken from the list.
    ImageList.Clear();
}

QString TTrayIcons::HintOf(const common::TLayout& layout, const common::EntryPlan& entry) const {
    // The first name decides for all four: set them together, since a later empty name would still
    // be joined in.
    if (CoreNames[0].isEmpty())
        return QString::fromLatin1(entry.Hint);
    // Collects the cores whose bars lie in this entry's bitmap: names "4-5" and "6-7" for cores 2
    // and 3 give "Core 4-5,6-7".
    QStringList names;
    for (int core = 0; core < layout.CoreCount; ++core)
        if (layout.Bars[static_cast<std::size_t>(core)].Bitmap == entry.Bitmap)
            names << CoreNames[static_cast<std::size_t>(core)];
    return QStringLiteral("Core ") + names.join(QLatin1Char(','));
}

void TTrayIcons::ShowEntries(const common::TLayout* layout) {
    if (!layout) {
        // Tray1 is not touched on this path and keeps the visibility it had.
        Tray.SetVisible(true);
        return; // keeps its stored hint
    }
    bool shown[common::TrayEntryCount] = {};
    for (const common::EntryPlan& entry : layout->ShownEntries()) {
        platform::TSysTray& tray = Entry(entry.Entry);
        // Named by its cores before it shows: a StatusNotifierItem host
        // knows a one-processor machine's entry as "Core 0".
        const QString hint = HintOf(*layout, entry);
        tray.SetName(hint);
        tray.SetHint(hint);
        tray.SetVisible(true);
        shown[static_cast<std::size_t>(entry.Entry)] = true;
    }
    // Hiding follows showing: when a layout with one entry replaces one with two, the entry in use
    // is already up before the leftover goes.
    for (int i = 0; i < common::TrayEntryCount; ++i)
        if (!shown[i])
            Entry(static_cast<common::TrayEntry>(i)).SetVisible(false);
}

} // namespace tray
