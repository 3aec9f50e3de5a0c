#pragma once
// The sampler thread's side of the tick: it paints the tray bars and hands the
// icons over itself where the tray lets it (our own XEmbed icon, which takes
// pixels from any thread). It asks the interface thread for a catch-up only
// when there is something for it: the window shows, an icon for the toolkit's
// tray changed, or the sampler failed. One request at a time waits; the
// interface thread takes whatever is new when it runs.
#include "monitor/SamplerThread.h"
#include "platform/Forms.h"
#include "platform/SysTray.h"
#include "tray/TrayIcons.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace ui {

class TThreadSink final : public monitor::TickSink {
public:
    // `catchUp` runs on the interface thread for each request; it should
    // call ShowChangedIcons. Made on the interface thread.
    TThreadSink(tray::TTrayIcons& tray, platform::Handler catchUp);

    // Interface thread. The bar colours (TrayColor, TrayBackColor) from the
    // next tick on; whatever changes them in the settings record sets them here.
    void SetBarColors(tray::BarColors colors);
    // From the window's show and hide events: while shown, every tick asks
    // for a catch-up.
    void SetShown(bool shown) { m_shown.store(shown, std::memory_order_relaxed); }
    bool Shown() const { return m_shown.load(std::memory_order_relaxed); }
    // Gives the toolkit's entries the icons that changed since the last call.
    void ShowChangedIcons();
    // A catch-up is asked for and has not run yet.
    bool CatchUpPending() const { return m_catchUp.Pending(); }

    // Sampler thread.
    void CoreSample(const common::TLayout& layout, std::uint8_t core, const monitor::TCoreFigures& figures) override;
    void GlobalFigures(const monitor::TGlobalFigures&) override;
    void TimerLabel(std::int64_t) override;
    void TickDone(const common::TLayout& layout) override;
    void TickPublished(bool failed);
    // What the sampler thread calls after each tick: TickPublished. A member
    // rather than a second base, whose calls would pass through an adjusting
    // stub that the linker places away from the rest of the tick's code.
    monitor::TickListener& Listener() { return m_listener; }

private:
    struct PublishedListener final : monitor::TickListener {
        explicit PublishedListener(TThreadSink& sink) : Sink(sink) {}
        void TickPublished(bool failed) override;
        TThreadSink& Sink;
    };
    PublishedListener m_listener{*this};
    tray::TTrayIcons& m_tray;
    std::atomic<std::uint64_t> m_colors; // TrayColor in the low half, TrayBackColor in the high
    std::atomic<bool> m_shown{false};
    std::atomic<bool> m_iconsChanged{false};
    platform::TInterfaceCall m_catchUp;

    // The toolkit's entries' icons, handed over under m_iconMutex.
    struct PendingIcon {
        platform::TIconPixels Pixels{};
        bool Sent = false;    // Pixels went to the interface thread (or wait there)
        bool Changed = false; // Pixels wait for the interface thread
    };
    std::mutex m_iconMutex;
    std::array<PendingIcon, common::TrayEntryCount> m_icons{};
    platform::TIconPixels m_scratch{}; // the sampler thread's own
    // Which bitmap each entry was last given, and its pixels' state then: a
    // steady load builds and compares no icon. The sampler thread's own.
    struct GivenBitmap {
        const platform::TBitmap* Bitmap = nullptr;
        std::int64_t Key = 0;
    };
    std::array<GivenBitmap, common::TrayEntryCount> m_given{};
};

} // namespace ui
