#include "tray/TrayIcons.h"

#include "settings/ConfigRecord.h"

#include <array>

namespace tray {
namespace {

constexpr std::array<BarArea, 1> OneBarAreas{{{1, 14, 1, 14}}};
constexpr std::array<BarArea, 2> TwoBarAreas{{{1, 6, 1, 14}, {9, 14, 1, 14}}};
constexpr std::array<BarArea, 3> ThreeBarAreas{{{1, 4, 1, 14}, {6, 9, 1, 14}, {11, 14, 1, 14}}};
constexpr std::array<BarArea, 4> FourBarAreas{{{1, 6, 1, 6}, {9, 14, 1, 6}, {1, 6, 9, 14}, {9, 14, 9, 14}}};

// Rows Top..Bottom-height take the empty colour, the `height` rows above
// Bottom the bar colour; pixel by pixel, never outside the bar.
void PaintBar(platform::TBitmap& bitmap, const BarArea& bar, std::uint8_t height) {
    const int rows = bar.Bottom - bar.Top + 1;
    const int filled = height < rows ? height : rows;
    const common::TColor empty = settings::Config.TrayBackColor;
    const common::TColor full = settings::Config.TrayColor;
    const int firstFilled = bar.Bottom - filled + 1;
    for (int x = bar.Left; x <= bar.Right; ++x) {
        for (int y = bar.Top; y < firstFilled; ++y)
            bitmap.SetPixel(x, y, empty);
        for (int y = firstFilled; y <= bar.Bottom; ++y)
            bitmap.SetPixel(x, y, full);
    }
}

} // namespace

std::span<const BarArea> BarAreas(StartImage layout) {
    switch (layout) {
    case OneBar: return OneBarAreas;
    case TwoBars: return TwoBarAreas;
    case ThreeBars: return ThreeBarAreas;
    case FourBars: return FourBarAreas;
    }
    return {};
}

QImage MakeStartImage(StartImage layout) {
    QImage image(platform::TImageList::Size, platform::TImageList::Size, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 0, 255));
    for (const BarArea& bar : BarAreas(layout))
        for (int y = bar.Top; y <= bar.Bottom; ++y)
            for (int x = bar.Left; x <= bar.Right; ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
    return image;
}

platform::TBitmap MakeTrayBitmap(StartImage layout) {
    platform::TBitmap bitmap(platform::TImageList::Size, platform::TImageList::Size, common::clBlack);
    for (const BarArea& bar : BarAreas(layout))
        for (int y = bar.Top; y <= bar.Bottom; ++y)
            for (int x = bar.Left; x <= bar.Right; ++x)
                bitmap.SetPixel(x, y, common::clWhite);
    return bitmap;
}

void MakeIcons(const std::array<common::TColor, 256>& colors, platform::TBitmap& target) {
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 16; ++y)
            target.SetPixel(x, y, colors[static_cast<std::size_t>(16 * x + y)]);
}

void TTrayIcons::DrawGlobal(std::uint8_t height) {
    PaintBar(Tg, OneBarAreas[0], height);
}

void TTrayIcons::Draw2Core(std::uint8_t height, std::uint8_t core) {
    if (core < 2)
        PaintBar(Tx2, TwoBarAreas[core], height);
}

void TTrayIcons::Draw3Core(std::uint8_t height, std::uint8_t core) {
    if (core < 3)
        PaintBar(Tx3, ThreeBarAreas[core], height);
}

void TTrayIcons::Draw4Core(std::uint8_t height, std::uint8_t core) {
    if (core < 2)
        PaintBar(Tx41, TwoBarAreas[core], height);
    else if (core < 4)
        PaintBar(Tx42, TwoBarAreas[core - 2u], height);
}

void TTrayIcons::Draw4CoreALT(std::uint8_t height, std::uint8_t core) {
    if (core < 4)
        PaintBar(Tx4, FourBarAreas[core], height);
}

void TTrayIcons::UpdateTrayIcons(std::initializer_list<IconPair> pairs) {
    // The list is empty between ticks: the pairs become images 0, 1, ...
    const int first = ImageList.Count();
    for (const IconPair& pair : pairs)
        ImageList.AddMasked(*pair.Bitmap, common::clFuchsia);
    int index = first;
    for (const IconPair& pair : pairs)
        pair.Entry->SetIcon(ImageList.Icon(index++));
    ImageList.Clear();
}

TTrayIcons::TTrayIcons() {
    for (StartImage layout : {OneBar, TwoBars, ThreeBars, FourBars})
        ImageList.Add(MakeStartImage(layout));
}

void TTrayIcons::InitStartImages(std::uint8_t coreCount, std::uint8_t x4SingleIcon,
                                 platform::TMenuItem* x4SingleIconItem) {
    if (coreCount < 4 && x4SingleIconItem)
        x4SingleIconItem->SetVisible(false);
    switch (coreCount) {
    case 1: Tray.SetIcon(ImageList.Icon(OneBar)); break;
    case 2: Tray.SetIcon(ImageList.Icon(TwoBars)); break;
    case 3: Tray.SetIcon(ImageList.Icon(ThreeBars)); break;
    case 4:
        if (x4SingleIcon == 1) {
            Tray.SetIcon(ImageList.Icon(FourBars));
        } else {
            Tray.SetIcon(ImageList.Icon(TwoBars));
            Tray1.SetIcon(ImageList.Icon(TwoBars));
        }
        break;
    default: break; // no layout: the entry shows the application's icon
    }
    ImageList.Clear();
}

void TTrayIcons::ShowEntries(std::uint8_t coreCount, std::uint8_t x4SingleIcon) {
    Tray.SetVisible(true);
    switch (coreCount) {
    case 1: Tray.SetHint(QStringLiteral("Core 0")); break;
    case 2: Tray.SetHint(QStringLiteral("Core 0,1")); break;
    case 3: Tray.SetHint(QStringLiteral("Core 0,1,2")); break;
    case 4:
        if (x4SingleIcon == 1) {
            Tray.SetHint(QStringLiteral("Core 0,1,2,3"));
        } else {
            Tray1.SetVisible(true);
            Tray1.SetHint(QStringLiteral("Core 2,3"));
        }
        break;
    default: break; // keeps its stored hint
    }
}

} // namespace tray
