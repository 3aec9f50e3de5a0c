/*
 * Translates between colour values and identifiers by scanning one constant table from the top, so
 * both directions rest on the same pairs.
 */
#include "common/ColorNames.h"

#include <array>

namespace common {
namespace {

// The names view string literals, so a view handed out by ColorName stays valid for the whole run.
struct NamedColor {
    TColor color;
    std::string_view name;
};

// The sixteen standard colours, the two markers and the system colours the
// program uses. Each value appears once, so the table reads both ways.
constexpr std::array<NamedColor, 22> Names{{
    {clBlack, "clBlack"},     {clMaroon, "clMaroon"},     {clGreen, "clGreen"},     {clOlive, "clOlive"},
    {clNavy, "clNavy"},       {clPurple, "clPurple"},     {clTeal, "clTeal"},       {clGray, "clGray"},
    {clSilver, "clSilver"},   {clRed, "clRed"},           {clLime, "clLime"},       {clYellow, "clYellow"},
    {clBlue, "clBlue"},       {clFuchsia, "clFuchsia"},   {clAqua, "clAqua"},       {clWhite, "clWhite"},
    {clNone, "clNone"},       {clDefault, "clDefault"},   {clWindow, "clWindow"},   {clBtnFace, "clBtnFace"},
    {clGrayText, "clGrayText"}, {clBtnText, "clBtnText"},
}};

// Changes ASCII letters only, whatever the locale.
constexpr char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal lengths are required first, which keeps the index inside both views and stops "clBlu" from
// matching "clBlue".
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

} // namespace

// Compares all 32 bits, high byte included: $00000000 gives "clBlack", $01000000 an empty view.
std::string_view ColorName(TColor color) {
    for (const NamedColor& entry : Names)
        if (entry.color == color)
            return entry.name;
    return {};
}

// An optional is needed because clBlack is 0, so no zero result could mean "not found".
std::optional<TColor> ColorFromName(std::string_view name) {
    for (const NamedColor& entry : Names)
        if (SameIgnoringCase(entry.name, name))
            return entry.color;
    return std::nullopt;
}

} // namespace common
