#include "graphs/Gradient.h"

#include "common/hfunc.h"

namespace graphs {

const TGradientTable RainbowCurve{
    0x00000DFF, 0x00001BFF, 0x000029FF, 0x000036FF, 0x000045FF, 0x000055FF, 0x000065FF, 0x000075FF, 0x000086FF,
    0x000099FF, 0x0000ACFF, 0x0000BFFF, 0x0000C9FF, 0x0000D4FF, 0x0000DFFF, 0x0000E9FF, 0x0000F4FF, 0x0000FFFF,
    0x0000FFE4, 0x0000FFC8, 0x0000FFAC, 0x0000FF91, 0x0000FF72, 0x0000FF4C, 0x0000FF26, 0x001BFF00, 0x0036FF00,
    0x0051FF00, 0x006CFF00, 0x0087FF00, 0x00A1FF00, 0x00BAFF00, 0x00D4FF00, 0x00EDFF00, 0x00FFF400, 0x00FFD400,
    0x00FFB400, 0x00FF9400, 0x00FF7500, 0x00FF5500, 0x00FF3500, 0x00FF1509, 0x00FF0027, 0x00FF0044, 0x00FF0061,
    0x00FF007F, 0x00FF009F, 0x00FF00BF, 0x00FF00DF, 0x00FF00FF,
};

namespace {

// 100/49 and 100/24 in extended precision: a double constant gives other
// colours where a channel lands on an exact half.
constexpr long double Step49 = 2.0408163265306122449L;
constexpr long double Step24 = 4.1666666666666666667L;

// Both weights are percentages handed over as doubles.
TColor Blend(TColor first, double firstPercent, TColor second, double secondPercent) {
    return common::AddColors(common::ScaleColor(first, firstPercent), common::ScaleColor(second, secondPercent));
}

} // namespace

void Fill_GradientColors(TGradientTable& table, std::uint8_t mode, TColor lowColor, TColor midColor, TColor highColor) {
    for (int i = 0; i < GradientRows; ++i) {
        TColor& entry = table[static_cast<std::size_t>(i)];
        switch (mode) {
        case gm2colors:
            entry = Blend(highColor, static_cast<double>((49 - i) * Step49), lowColor, static_cast<double>(i * Step49));
            break;
        case gm3colors:
            // The lower half steps 4 % a row, not 100/24: its two weights add
            // up to 96 %.
            if (i < 25)
                entry =
                    Blend(highColor, static_cast<double>((24 - i) * Step24), midColor, static_cast<double>(i * Step24));
            else
                entry = Blend(midColor, (49 - i) * 4.0, lowColor, (i - 25) * 4.0);
            break;
        case gmRainbow: entry = RainbowCurve[static_cast<std::size_t>(i)]; break;
        default: return;
        }
    }
}

} // namespace graphs
