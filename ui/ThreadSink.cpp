/*
 * Carries each sampling tick to the tray. Core samples are painted as bars into the tray bitmaps;
 * when the tick is done, a shown entry whose bitmap changed is uploaded directly or, where
 * UploadIcon returns false, kept as pixels under m_iconMutex. TickPublished then posts the
 * catch-up, and ShowChangedIcons turns the kept pixels into images for their entries.
 */
#include "ui/ThreadSink.h"

#include "common/TickCode.h"

#include <QImage>

namespace ui {

namespace {
// Both colours share one atomic word, so a tick that overlaps SetBarColors sees the old pair or
// the new one, never a mix.
std::uint64_t Pack(tray::BarColors colors) {
    return static_cast<std::uint64_t>(colors.Empty) << 32 | colors.Bar;
}
} // namespace

TThreadSink::TThreadSink(tray::TTrayIcons& tray, platform::Handler catchUp)
    : m_tray(tray), m_colors(Pack({common::clAqua, common::clFuchsia})), m_catchUp(std::move(catchUp)) {}

void TThreadSink::SetBarColors(tray::BarColors colors) {
    m_colors.store(Pack(colors), std::memory_order_relaxed);
}

QUELLIX_TICK_CODE void TThreadSink::CoreSample(const common::TLayout& layout, std::uint8_t core, const monitor::TCoreFigures& figures) {
    const std::uint64_t colors = m_colors.load(std::memory_order_relaxed);
    m_tray.DrawBar(layout, core, figures.BarHeight,
                   {static_cast<common::TColor>(colors), static_cast<common::TColor>(colors >> 32)});
}

// Figures and the timer are read from the published tick where they show.
QUELLIX_TICK_CODE void TThreadSink::GlobalFigures(const monitor::TGlobalFigures&) {}
QUELLIX_TICK_CODE void TThreadSink::TimerLabel(std::int64_t) {}

QUELLIX_TICK_CODE void TThreadSink::TickDone(const common::TLayout& layout) {
    for (const common::EntryPlan& plan : layout.ShownEntries()) {
        const platform::TBitmap& bitmap = m_tray.Bitmap(plan.Bitmap);
        GivenBitmap& given = m_given[static_cast<std::size_t>(plan.Entry)];
        if (given.Bitmap == &bitmap && given.Key == bitmap.ContentKey())
            continue;
        given = {&bitmap, bitmap.ContentKey()};
        platform::MaskedPixels(bitmap, tray::MaskColor, m_scratch);
        if (m_tray.Entry(plan.Entry).UploadIcon(m_scratch))
            continue;
        // The toolkit's entry: only changed pixels go to the interface thread.
        PendingIcon& icon = m_icons[static_cast<std::size_t>(plan.Entry)];
        std::lock_guard lock(m_iconMutex);
        // Sent covers the first hand-over: Pixels starts value-initialised, and an icon equal to
        // that would otherwise never be delivered.
        if (icon.Sent && icon.Pixels == m_scratch)
            continue;
        icon.Pixels = m_scratch;
        icon.Sent = true;
        icon.Changed = true;
        m_iconsChanged.store(true, std::memory_order_relaxed);
    }
}

QUELLIX_TICK_CODE void TThreadSink::TickPublished(bool failed) {
    // m_iconsChanged stays set until ShowChangedIcons takes it, so later ticks ask again.
    if (failed || m_shown.load(std::memory_order_relaxed) || m_iconsChanged.load(std::memory_order_relaxed))
        m_catchUp.Post();
}

QUELLIX_TICK_CODE void TThreadSink::PublishedListener::TickPublished(bool failed) {
    Sink.TickPublished(failed);
}

QUELLIX_SHOWN_CODE void TThreadSink::ShowChangedIcons() {
    std::array<QImage, common::TrayEntryCount> images;
    {
        std::lock_guard lock(m_iconMutex);
        // Cleared under the lock that TickDone sets it under, so an icon stored later raises the
        // flag again.
        if (!m_iconsChanged.exchange(false, std::memory_order_relaxed))
            return;
        for (std::size_t i = 0; i < m_icons.size(); ++i) {
            if (m_icons[i].Changed)
                images[i] = platform::IconImage(m_icons[i].Pixels);
            m_icons[i].Changed = false;
        }
    }
    // The lock is released by now, so SetIcon does not hold up TickDone; a null image marks an
    // unchanged entry.
    for (std::size_t i = 0; i < images.size(); ++i)
        if (!images[i].isNull())
            m_tray.Entry(static_cast<common::TrayEntry>(i)).SetIcon(images[i]);
}

} // namespace ui
