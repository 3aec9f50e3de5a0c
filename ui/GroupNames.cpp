/*
 * Names up to four processor groups by their range, then gives all four names one common caption
 * form.
 */
#include "ui/GroupNames.h"

#include <algorithm>

namespace ui {

std::array<QString, 4> GroupNames(std::span<const cpu::TProcessorGroup> groups) {
    std::array<QString, 4> names;
    for (std::size_t g = 0; g < std::min(groups.size(), names.size()); ++g) {
        const cpu::TProcessorGroup& group = groups[g];
        // First 4 with Count 4 ends at 4 + 4 - 1 = 7.
        names[g] = group.Count == 1 ? QString::number(group.First)
                                    : QStringLiteral("%1-%2").arg(group.First).arg(group.First + group.Count - 1);
    }
    return names;
}

std::array<QString, 4> GroupCaptions(const std::array<QString, 4>& names) {
    // One longer name takes the word from all four; an empty name counts as short.
    const bool short_ = std::all_of(names.begin(), names.end(), [](const QString& name) { return name.size() <= 3; });
    std::array<QString, 4> captions;
    for (std::size_t g = 0; g < names.size(); ++g)
        captions[g] = short_ ? QStringLiteral("Core ") + names[g] : names[g];
    return captions;
}

} // namespace ui
