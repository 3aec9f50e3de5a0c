#include "tray/TrayPainter.h"

#include <QImage>

#include <utility>

namespace tray {

TTrayPainter::TTrayPainter(TTrayIcons& tray, platform::Handler request) : m_tray(tray), m_request(std::move(request)) {}

void TTrayPainter::CoreSample(const common::TLayout& layout, std::uint8_t core, const common::TCoreFigures& figures) {
    m_tray.DrawBar(layout, core, figures.BarHeight, m_colors);
    if (core >= layout.CoreCount)
        return;
    // The core's bar among its bitmap's bars: cores before it in the same bitmap come first.
    const common::TrayBitmap bitmap = layout.Bars[core].Bitmap;
    std::size_t bar = 0;
    for (std::uint8_t c = 0; c < core; ++c)
        bar += layout.Bars[c].Bitmap == bitmap ? 1 : 0;
    TIconLook& look = m_looks[static_cast<std::size_t>(bitmap)];
    look.Usages[bar] = figures.Usage;
    look.Colors[bar] = m_colors;
    m_heights[static_cast<std::size_t>(bitmap)][bar] = figures.BarHeight;
}

namespace {

// The look of the toolkit's pictures: at every side the 16 x 16 picture's
// bar heights, as their share of the rows there, so that all the pictures
// show the same bars and a host that scales one of them (xfce4-panel shrinks
// the largest) shows the 16 x 16 bars.
TIconLook SixteenPixelBars(TIconLook look, const std::array<std::uint8_t, 4>& heights) {
    const long double percentPerRow = look.Layout == FourBars ? common::ShortBarDivisor : common::TallBarDivisor;
    for (std::size_t bar = 0; bar < heights.size(); ++bar)
        look.Usages[bar] = static_cast<double>(heights[bar] * percentPerRow);
    return look;
}

} // namespace

// Figures and the timer are read from the published tick where they show.
void TTrayPainter::GlobalFigures(const common::TGlobalFigures&) {}
void TTrayPainter::TimerLabel(std::int64_t) {}

TTrayPainter::SentIcon TTrayPainter::Sent(const platform::TBitmap& bitmap, const TIconLook& look, int side) {
    SentIcon sent{&bitmap, bitmap.ContentKey(), side, {}};
    std::size_t at = 0;
    const auto add = [&](int s) {
        for (std::uint8_t height : BarHeightsAt(look, s))
            sent.Heights[at++] = height;
    };
    // The toolkit's entry (side 0) goes out with the 16 x 16 bitmap's
    // changes only: each change sends a picture of every side over the bus
    // and makes the host draw it again. Its larger pictures show the 16 x 16
    // bars (SixteenPixelBars).
    if (side != 0 && side != platform::TXEmbedIcon::Size)
        add(side);
    return sent;
}

void TTrayPainter::TickDone(const common::TLayout& layout) {
    for (const common::EntryPlan& plan : layout.ShownEntries()) {
        const platform::TBitmap& bitmap = m_tray.Bitmap(plan.Bitmap);
        TIconLook& look = m_looks[static_cast<std::size_t>(plan.Bitmap)];
        look.Layout = plan.Start;
        look.Frame = bitmap.GetPixel(0, 0); // the outer ring's
        platform::TSysTray& entry = m_tray.Entry(plan.Entry);
        SentIcon& sent = m_sent[static_cast<std::size_t>(plan.Entry)];
        WaitingIcon& icon = m_waiting[static_cast<std::size_t>(plan.Entry)];
        // Under the lock: an entry that moved from the toolkit's icon to our
        // own meanwhile must not be given older pixels still waiting.
        std::lock_guard lock(m_iconMutex);
        const bool toolkit = entry.ToolkitCarries();
        const int side = toolkit ? 0 : entry.XEmbedSide();
        const SentIcon now = Sent(bitmap, look, side);
        if (now == sent)
            continue;
        sent = now;
        platform::MaskedPixels(bitmap, MaskColor, m_scratch);
        if (!toolkit) {
            const bool sized = side != platform::TXEmbedIcon::Size;
            if (sized) {
                m_sized.Side = side;
                PaintIcon(look, side, m_sized.Argb.data());
            }
            if (entry.UploadIcon(m_scratch, sized ? &m_sized : nullptr)) {
                icon.Waiting = false;
                continue;
            }
            sent = Sent(bitmap, look, 0); // the toolkit's entry took over meanwhile
        }
        // The toolkit's entry: the picture waits for the interface thread,
        // replacing any that still waits there.
        icon.Pixels = m_scratch;
        icon.Look = SixteenPixelBars(look, m_heights[static_cast<std::size_t>(plan.Bitmap)]);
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
        if (m_waiting[i].Waiting) {
            // The bitmap's own pixels at 16, the look drawn for the other sides.
            QList<QImage> images{platform::IconImage(m_waiting[i].Pixels)};
            for (int side : platform::StatusNotifierIconSides) {
                if (side == platform::TXEmbedIcon::Size)
                    continue;
                QImage image(side, side, QImage::Format_ARGB32);
                PaintIcon(m_waiting[i].Look, side, reinterpret_cast<std::uint32_t*>(image.bits()));
                images << image;
            }
            m_tray.Entry(static_cast<common::TrayEntry>(i)).SetIcon(platform::IconOfImages(std::move(images)));
        }
        m_waiting[i].Waiting = false;
    }
}

} // namespace tray
