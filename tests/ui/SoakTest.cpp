// A day of ticks (172 800 of the 500 ms tick) through the whole program: the
// real sampler on a scripted /proc/stat whose loads change every tick, the
// tray painters, our own XEmbed icons docked in the desktop's tray, the
// window shown for part of each quarter (graphs scrolling) and hidden for the
// rest. The ticks run back to back (the sampler thread's period seam), not
// on the 500 ms grid. At a quarter, half and the whole day the test holds
// the ticks and takes stock: the X resources our client holds, the icons
// handed over, and the heap. None of them may grow. The sanitizer build runs
// it with LeakSanitizer on, which fails it at exit for what was lost.
#include "cpu/CpuUsage.h"
#include "cpu/ProcessorGroups.h"
#include "platform/Dialogs.h"
#include "platform/PerfDataBuilder.h"
#include "platform/XEmbedIcon.h"
#include "settings/ConfigRecord.h"
#include "ui/fmTest.h"

#include "tests/ui/UiTestSupport.h"
#include "tests/ui/X11TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <malloc.h>
#include <stdlib.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELLIX_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QUELLIX_SOAK_ASAN 1
#endif
#ifdef QUELLIX_SOAK_ASAN
// The sanitizer runtime's count of bytes allocated and not yet freed (its
// header comes with clang only).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

namespace fs = std::filesystem;
using ui_test::ProcessEventsFor;

constexpr std::size_t Processors = 4;
// Ticks of the 500 ms timer in 24 hours.
constexpr std::uint64_t DayTicks = 172'800;

// The ticks to run: a day, or QUELLIX_SOAK_TICKS (the sanitizer build's
// shorter stretch; at least 4000, so each quarter has room to settle).
std::uint64_t SoakTicks() {
    const char* text = std::getenv("QUELLIX_SOAK_TICKS");
    if (!text || !*text)
        return DayTicks;
    const std::uint64_t ticks = std::strtoull(text, nullptr, 10);
    return ticks < 4000 ? 4000 : ticks;
}

// The real sampler, whose /proc/stat gets new counters before every
// snapshot: in tick t processor i is busy for (37 t + 11 i) mod 101 of its
// 100 jiffies (0 to 100), so every bar moves every tick and the icons change
// with it.
class ScriptedSampler : public cpu::Sampler {
public:
    explicit ScriptedSampler(std::string stat) : m_stat(std::move(stat)) {}
    std::int32_t CountProcessors() override { return real->CountProcessors(); }
    // Holds the tick at the gate once `limit` ticks were written, until the
    // limit goes up or the gate opens: the ticks stop where the test wants,
    // with the sampler thread running, and the interface thread catches up.
    void SampleProcessors() override {
        {
            std::unique_lock lock(m_gateMutex);
            m_gateMoved.wait(lock, [&] { return m_open || m_tick.load() < m_limit; });
        }
        WriteNextTick();
        real->SampleProcessors();
    }
    // The counters of the next tick into the file.
    void WriteNextTick() {
        const std::uint64_t tick = ++m_tick;
        std::string text = "cpu  100 0 100 1000 0 0 0 0 0 0\n";
        for (std::size_t i = 0; i < Processors; ++i) {
            const std::uint64_t busy = (37 * tick + 11 * i) % 101;
            m_user[i] += busy;
            m_idle[i] += 100 - busy;
            text += "cpu" + std::to_string(i) + " " + std::to_string(m_user[i]) + " 0 0 " + std::to_string(m_idle[i]) +
                    " 0 0 0 0 0 0\n";
        }
        text += "intr 1 2 3\nctxt 42\n";
        std::ofstream(m_stat, std::ios::binary | std::ios::trunc) << text;
    }
    double ProcessorUsage(std::int32_t index) override { return real->ProcessorUsage(index); }
    std::span<const cpu::TProcessorGroup> Groups() const override { return real->Groups(); }

    // Any thread.
    std::uint64_t Written() const { return m_tick.load(); }
    void RunUntil(std::uint64_t limit) {
        std::lock_guard lock(m_gateMutex);
        m_limit = limit;
        m_gateMoved.notify_all();
    }
    // For good: the thread may be stopped (a held tick would keep it).
    void Open() {
        std::lock_guard lock(m_gateMutex);
        m_open = true;
        m_gateMoved.notify_all();
    }

    cpu::Sampler* real = nullptr;

private:
    std::string m_stat;
    std::atomic<std::uint64_t> m_tick{0}; // ticks written; the sampler thread's once it runs
    std::array<std::uint64_t, Processors> m_user{};
    std::array<std::uint64_t, Processors> m_idle{};
    std::mutex m_gateMutex;
    std::condition_variable m_gateMoved;
    std::uint64_t m_limit = std::numeric_limits<std::uint64_t>::max(); // under m_gateMutex
    bool m_open = false;                                               // under m_gateMutex
};

// What our X client holds on the server: each resource type's count (by
// atom: windows, pixmaps, graphics contexts, ...) and the pixmaps' bytes.
struct XResources {
    std::map<xcb_atom_t, std::uint32_t> Counts;
    std::uint64_t PixmapBytes = 0;
};

std::string AtomName(xcb_atom_t atom) {
    xcb_connection_t* c = ui_test::Connection();
    std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr), &std::free);
    if (!reply)
        return std::to_string(atom);
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

std::string Describe(const XResources& resources) {
    std::string text;
    for (const auto& [type, count] : resources.Counts)
        text += AtomName(type) + "=" + std::to_string(count) + " ";
    return text + "pixmap bytes=" + std::to_string(resources.PixmapBytes);
}

// Through the toolkit's connection, the one our icons use too: any id of
// ours names the client, and the first the server gave us is one.
bool QueryXResources(XResources& out) {
    xcb_connection_t* c = ui_test::Connection();
    xcb_flush(c);
    const std::uint32_t client = xcb_get_setup(c)->resource_id_base;
    std::unique_ptr<xcb_res_query_client_resources_reply_t, decltype(&std::free)> resources(
        xcb_res_query_client_resources_reply(c, xcb_res_query_client_resources(c, client), nullptr), &std::free);
    std::unique_ptr<xcb_res_query_client_pixmap_bytes_reply_t, decltype(&std::free)> bytes(
        xcb_res_query_client_pixmap_bytes_reply(c, xcb_res_query_client_pixmap_bytes(c, client), nullptr),
        &std::free);
    if (!resources || !bytes)
        return false;
    out = {};
    const xcb_res_type_t* types = xcb_res_query_client_resources_types(resources.get());
    for (int i = 0; i < xcb_res_query_client_resources_types_length(resources.get()); ++i)
        out.Counts[types[i].resource_type] = types[i].count;
    out.PixmapBytes = (static_cast<std::uint64_t>(bytes->bytes_overflow) << 32) | bytes->bytes;
    return true;
}

// Bytes the process has allocated and not freed: the sanitizer's allocator
// keeps its own books, glibc's are in mallinfo2 (all arenas and mmapped
// blocks).
std::uint64_t HeapBytes() {
#ifdef QUELLIX_SOAK_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The icon's window sits in the tray: the tray has reparented it away from
// the root and it is mapped.
bool Docked(const platform::TXEmbedIcon* icon) {
    if (!icon || icon->Window() == 0)
        return false;
    xcb_connection_t* c = ui_test::Connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, icon->Window()), nullptr), &std::free);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, icon->Window()), nullptr), &std::free);
    return tree && attributes && tree->parent != root && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

struct Stock {
    std::uint64_t Tick = 0;
    XResources X;
    std::uint64_t Heap = 0;
    int IconsGiven = 0; // both entries, through the toolkit's path
};

class SoakTest : public testing::Test {
protected:
    void SetUp() override {
        // The stat file is written every tick: in memory where there is
        // /dev/shm (a truncation on a disk's file system can take milliseconds).
        char shm[] = "/dev/shm/quellix-soak-XXXXXX";
        char tmp[] = "/tmp/quellix-soak-XXXXXX";
        const char* dir = ::mkdtemp(shm);
        if (!dir)
            dir = ::mkdtemp(tmp);
        ASSERT_NE(dir, nullptr);
        m_dir = dir;
        std::memset(&settings::Config, 0, sizeof settings::Config);
        platform::SetDialogs(&m_dialogs);
    }
    void TearDown() override {
        if (m_scripted)
            m_scripted->Open();
        m_main.reset();
        m_grouped.reset();
        m_usage.reset();
        m_registry.reset();
        platform::SetDialogs(nullptr);
        fs::remove_all(m_dir);
    }

    static bool ProcessEventsUntil(const std::function<bool()>& done) {
        QElapsedTimer wait;
        wait.start();
        while (!done() && wait.elapsed() < 60000)
            ProcessEventsFor(10);
        return done();
    }

    fs::path m_dir;
    ui_test::RecordingDialogs m_dialogs;
    std::unique_ptr<platform::ProcStatRegistry> m_registry;
    std::unique_ptr<cpu::CpuUsage> m_usage;
    std::unique_ptr<cpu::GroupedUsage> m_grouped;
    std::unique_ptr<ScriptedSampler> m_scripted;
    std::unique_ptr<ui::TMain> m_main;
};

TEST_F(SoakTest, ADayOfTicksLeavesNothingBehind) {
    const std::string stat = (m_dir / "stat").string();
    m_scripted = std::make_unique<ScriptedSampler>(stat);
    // The counters of tick 0; two icons of two bars (four processors).
    m_scripted->WriteNextTick();
    settings::TConfigRecord record;
    settings::SetDefaults(record);
    record.X4SingleIcon = 0;
    const std::string config = (m_dir / "quellix.cfg").string();
    std::ofstream(config, std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);

    m_registry = std::make_unique<platform::ProcStatRegistry>(stat, platform::MachineSystem());
    m_usage = std::make_unique<cpu::CpuUsage>(*m_registry, platform::MachineSystem());
    m_grouped = std::make_unique<cpu::GroupedUsage>(*m_usage);
    m_scripted->real = m_grouped.get();
    m_main = std::make_unique<ui::TMain>(*m_scripted, platform::MachineSystem(), config,
                                         QStringList{QStringLiteral("quellix.bin")});
    ui::TMain& main = *m_main;
    main.show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !main.TimerHide.Enabled(); }));
    ASSERT_FALSE(main.isVisible());
    ASSERT_TRUE(main.TrayIcons.Tray.XEmbed() && main.TrayIcons.Tray1.XEmbed());
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return Docked(main.TrayIcons.Tray.XEmbed()) && Docked(main.TrayIcons.Tray1.XEmbed());
    })) << "the two icons did not dock in the desktop's tray";
    ASSERT_EQ(main.TrayIcons.Tray.Native(), nullptr) << "the soak is for our own icons";

    // From here the ticks come back to back, held at the gate between
    // stretches.
    const common::TLayout* layout = main.SamplingLayout();
    ASSERT_NE(layout, nullptr);
    main.Sampling->Stop();
    main.Sampling->SetPeriod(std::chrono::microseconds(1));
    const std::uint64_t start = m_scripted->Written();
    m_scripted->RunUntil(start);
    main.Sampling->Start(*layout);

    // Runs the ticks until `until` (counted from the soak's start) were
    // written and published, with the window shown or hidden; the window
    // then takes what they left for it.
    std::uint64_t ticksShown = 0;
    auto run = [&](std::uint64_t until, bool shown) {
        if (shown != main.isVisible())
            main.ShowToolClick();
        ASSERT_EQ(main.isVisible(), shown);
        const std::uint64_t from = m_scripted->Written();
        const std::uint64_t published = main.Sampling->LastSequence() + (start + until - from);
        m_scripted->RunUntil(start + until);
        while (main.Sampling->LastSequence() < published)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        ProcessEventsFor(100);
        ASSERT_EQ(m_scripted->Written(), start + until);
        if (shown)
            ticksShown += until - (from - start);
    };
    // Takes stock with the ticks held and the events they left handled.
    auto stock = [&] {
        ProcessEventsFor(300);
        Stock s;
        // First, before this stock's own map of counts.
        s.Heap = HeapBytes();
        s.Tick = m_scripted->Written() - start;
        EXPECT_TRUE(QueryXResources(s.X)) << "no X-Resource extension on the test desktop";
        s.IconsGiven = main.TrayIcons.Tray.IconsGiven() + main.TrayIcons.Tray1.IconsGiven();
        return s;
    };

    const std::uint64_t ticks = SoakTicks();
    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<Stock> stocks;
    stocks.reserve(3);
    // Each quarter: the first third with the window shown (its graphs take
    // every tick they can), the rest hidden, so each stock is taken in the
    // same state.
    for (int quarter = 1; quarter <= 4; ++quarter) {
        const std::uint64_t begin = ticks * static_cast<std::uint64_t>(quarter - 1) / 4;
        const std::uint64_t end = ticks * static_cast<std::uint64_t>(quarter) / 4;
        run(begin + (end - begin) / 3, true);
        if (HasFatalFailure())
            return;
        run(end, false);
        if (HasFatalFailure())
            return;
        if (quarter != 3)
            stocks.push_back(stock());
    }
    const double seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
    std::printf("soak: %llu ticks (%llu with the window shown) in %.1f s, %.0f ticks/s\n",
                static_cast<unsigned long long>(stocks.back().Tick), static_cast<unsigned long long>(ticksShown),
                seconds, static_cast<double>(stocks.back().Tick) / seconds);
    for (const Stock& s : stocks)
        std::printf("soak: at tick %llu: heap %llu bytes, icons given %d, X: %s\n",
                    static_cast<unsigned long long>(s.Tick), static_cast<unsigned long long>(s.Heap), s.IconsGiven,
                    Describe(s.X).c_str());

    EXPECT_EQ(stocks.back().Tick, ticks);
    EXPECT_GT(ticksShown, 0u);
    EXPECT_TRUE(m_dialogs.messages.empty());
    EXPECT_TRUE(Docked(main.TrayIcons.Tray.XEmbed()) && Docked(main.TrayIcons.Tray1.XEmbed()));
    // Allocator noise (a cache's slack, a buffer that grew once; up to 12 KiB
    // seen over a day) stays well below this. Growth of a byte a tick passes
    // it by the end of a day (129 600 ticks after the first stock), of two
    // bytes a tick by the end of the sanitizer build's half day.
    constexpr std::uint64_t HeapSlack = 64 * 1024;
    for (std::size_t i = 1; i < stocks.size(); ++i) {
        SCOPED_TRACE("stock at tick " + std::to_string(stocks[i].Tick));
        EXPECT_EQ(Describe(stocks[i].X), Describe(stocks[0].X));
        EXPECT_EQ(stocks[i].IconsGiven, stocks[0].IconsGiven);
        EXPECT_LE(stocks[i].Heap, stocks[0].Heap + HeapSlack) << "the heap grew by "
                                                              << stocks[i].Heap - stocks[0].Heap << " bytes";
    }
}

} // namespace
