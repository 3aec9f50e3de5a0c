#pragma once
// The sampler thread's side of the tray: it paints the bars and hands the
// icons over itself where the tray lets it (our own XEmbed icon, which takes
// pixels from any thread). It posts the interface thread a request only when
// there is something for it: the window shows, an icon for the toolkit's
// tray changed, or the sampler failed. One request at a time waits; the
// interface thread takes whatever is new when it runs.
#include "common/Tick.h"
#include "platform/Forms.h"
#include "platform/SysTray.h"
#include "platform/XEmbedIcon.h"
#include "tray/TrayIcons.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace tray {

class TTrayPainter final : public common::TickSink, public common::TickListener {
public:
    // `request` runs on the interface thread for each posted request; it
    // should call ShowChangedIcons. Made on the interface thread.
    TTrayPainter(TTrayIcons& tray, platform::Handler request);

    // Whoever owns the bitmaps (the sampler thread while it runs, through
    // its requests): the bar colours (TrayColor, TrayBackColor) from the next
    // bar painted on.
    void SetBarColors(BarColors colors) { m_colors = colors; }

    // Interface thread.
    // From the window's show and hide events: while shown, every tick posts
    // a request.
    void SetShown(bool shown) { m_shown.store(shown, std::memory_order_relaxed); }
    // While on, and while the toolkit's icon carries Tray (its host reports
    // no mouse motion, so the detailed tooltip follows the ticks), every
    // tick posts a request. Off, or under our own icon, nothing extra does.
    void SetDetailedHint(bool on) { m_detailedHint.store(on, std::memory_order_relaxed); }
    // Gives the toolkit's entries the icons that changed since the last call.
    void ShowChangedIcons();
    // Test seam: a request is posted and has not run yet.
    bool RequestPending() const { return m_request.Pending(); }

    // Sampler thread.
    void CoreSample(const common::TLayout& layout, std::uint8_t core, const common::TCoreFigures& figures) override;
    void GlobalFigures(const common::TGlobalFigures&) override;
    void TimerLabel(std::int64_t) override;
    // Hands each entry its bitmap when its picture changed since the entry
    // was last given one: on a steady load no icon is built and nothing is
    // sent. Our own XEmbed icon gets it drawn for its side too when that is
    // not 16, the toolkit's entry for every side of
    // platform::StatusNotifierIconSides (drawn on the interface thread); a
    // picture of those sides changes with its bitmap, with the side and with
    // the heights its bars have at that side.
    void TickDone(const common::TLayout& layout) override;
    // After each tick was published: asks the interface thread for what
    // there is for it.
    void TickPublished(bool failed) override;
    common::TickListener& Listener() { return *this; }

private:
    TTrayIcons& m_tray;
    BarColors m_colors{common::clAqua, common::clFuchsia}; // the sampler thread's own
    std::atomic<bool> m_shown{false};
    std::atomic<bool> m_detailedHint{false};
    platform::TInterfaceCall m_request;

    // Each tray bitmap's look as its bars were last painted, by
    // common::TrayBitmap: the loads and colours of its bars. The sampler
    // thread's own.
    std::array<TIconLook, common::TrayBitmapCount> m_looks{};
    // Each bitmap's bar heights of the 16 x 16 picture, by bar, as painted.
    std::array<std::array<std::uint8_t, 4>, common::TrayBitmapCount> m_heights{};

    // Bars of the toolkit's sides other than 16, four heights each.
    static constexpr std::size_t SentHeights = 4 * (platform::StatusNotifierIconSides.size() - 1);
    // What each entry was last given, by common::TrayEntry: the bitmap and
    // its content key then, the side it was drawn for (0: the toolkit's
    // sides) and its bars' heights at the sides other than 16. The one
    // record of what is sent: the same bitmap with the same key has the same
    // pixels (the painters write no pixel for an unchanged bar), so a steady
    // load builds and compares no icon; a writer that puts back the colours
    // a bitmap had gives it a new key, and its icon goes out once more.
    // Pictures given to an entry by anyone else go unnoticed: the start
    // images come before the first tick, when nothing was sent yet. The
    // sampler thread's own.
    struct SentIcon {
        const platform::TBitmap* Bitmap = nullptr;
        std::int64_t Key = 0;
        int Side = 0;
        std::array<std::uint8_t, SentHeights> Heights{};
        bool operator==(const SentIcon&) const = default;
    };
    static SentIcon Sent(const platform::TBitmap& bitmap, const TIconLook& look, int side);
    std::array<SentIcon, common::TrayEntryCount> m_sent{};
    platform::TIconPixels m_scratch{}; // the sampler thread's own
    platform::TSizedPixels m_sized{};  // the sampler thread's own

    // The toolkit's entries' newest icons, waiting for the interface thread
    // under m_iconMutex; m_iconsWaiting says whether any waits. The lock also
    // covers each upload and the giving of waiting icons: an entry that
    // moved from the toolkit's icon to our own meanwhile is never given an
    // icon older than the pixels it was uploaded.
    struct WaitingIcon {
        platform::TIconPixels Pixels{};
        TIconLook Look{}; // the other sides are drawn from it
        bool Waiting = false;
    };
    std::mutex m_iconMutex;
    std::array<WaitingIcon, common::TrayEntryCount> m_waiting{};
    std::atomic<bool> m_iconsWaiting{false};
};

} // namespace tray
