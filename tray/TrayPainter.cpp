#include "tray/TrayPainter.h"

#include <QImage>

#include <utility>

namespace tray {

TTrayPainter::TTrayPainter(TTrayIcons& tray, platform::Handler request) : m_tray(tray), m_request(std::move(request)) {}

void TTrayPainter::CoreSample(const common::TLayout& layout, std::uint8_t core, const common::TCoreFigures& figures) {
    m_tray.DrawBar(layout, core, figures.BarHeight, m_colors);
}

// Figures and the timer are read from the published tick where they show.
void TTrayPainter::GlobalFigures(const common::TGlobalFigures&) {}
void TTrayPainter::TimerLabel(std::int64_t) {}

void TTrayPainter::TickDone(const common::TLayout& layout) {
    for (const common::EntryPlan& plan : layout.ShownEntries()) {
        const platform::TBitmap& bitmap = m_tray.Bitmap(plan.Bitmap);
        SentIcon& sent = m_sent[static_cast<std::size_t>(plan.Entry)];
        if (sent.Bitmap == &bitmap && sent.Key == bitmap.ContentKey())
            continue;
        sent = {&bitmap, bitmap.ContentKey()};
        platform::MaskedPixels(bitmap, MaskColor, m_scratch);
        WaitingIcon& icon = m_waiting[static_cast<std::size_t>(plan.Entry)];
        // Under the lock: an entry that moved from the toolkit's icon to our
        // own meanwhile must not be given older pixels still waiting.
        std::lock_guard lock(m_iconMutex);
        if (m_tray.Entry(plan.Entry).UploadIcon(m_scratch)) {
            icon.Waiting = false;
            continue;
        }
        // The toolkit's entry: the pixels wait for the interface thread,
        // replacing any that still wait there.
        icon.Pixels = m_scratch;
        icon.Waiting = true;
        m_iconsWaiting.store(true, std::memory_order_relaxed);
    }
}

void TTrayPainter::TickPublished(bool failed) {
    if (failed || m_shown.load(std::memory_order_relaxed) || m_iconsWaiting.load(std::memory_order_relaxed) ||
        (m_detailedHint.load(std::memory_order_relaxed) && m_tray.Tray.ToolkitCarries()))
        m_request.Post();
}

void TTrayPainter::ShowChangedIcons() {
    // Given under the lock: pixels the sampler thread uploads meanwhile are
    // newer and must come after these.
    std::lock_guard lock(m_iconMutex);
    if (!m_iconsWaiting.exchange(false, std::memory_order_relaxed))
        return;
    for (std::size_t i = 0; i < m_waiting.size(); ++i) {
        if (m_waiting[i].Waiting)
            m_tray.Entry(static_cast<common::TrayEntry>(i)).SetIcon(platform::IconImage(m_waiting[i].Pixels));
        m_waiting[i].Waiting = false;
    }
}

} // namespace tray
