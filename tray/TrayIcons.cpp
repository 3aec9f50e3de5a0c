#include "tray/TrayIcons.h"

#include <array>

namespace tray {
namespace {

constexpr std::array<BarArea, 1> OneBarAreas{{{1, 14, 1, 14}}};
constexpr std::array<BarArea, 2> TwoBarAreas{{{1, 6, 1, 14}, {9, 14, 1, 14}}};
constexpr std::array<BarArea, 3> ThreeBarAreas{{{1, 4, 1, 14}, {6, 9, 1, 14}, {11, 14, 1, 14}}};
constexpr std::array<BarArea, 4> FourBarAreas{{{1, 6, 1, 6}, {9, 14, 1, 6}, {1, 6, 9, 14}, {9, 14, 9, 14}}};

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
