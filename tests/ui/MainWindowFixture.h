#pragma once
// The main window on a real X display with a real tray host, fed a chosen
// /proc/stat through the performance-data seam: the fixture that starts it.
#include "common/Exception.h"
#include "cpu/CpuUsage.h"
#include "cpu/ProcessorGroups.h"
#include "platform/Dialogs.h"
#include "platform/PerfDataBuilder.h"
#include "settings/ConfigRecord.h"
#include "ui/fmTest.h"

#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include <stdlib.h>

namespace ui_test {

namespace fs = std::filesystem;

// `user` jiffies of user time on each processor.
inline std::string StatText(int processors, int user = 10) {
    std::string text = "cpu  100 0 100 1000 0 0 0 0 0 0\n";
    for (int i = 0; i < processors; ++i)
        text += "cpu" + std::to_string(i) + " " + std::to_string(user) + " 0 10 100 0 0 0 0 0 0\n";
    text += "intr 1 2 3\nctxt 42\n";
    return text;
}

// The real sampler, made to fail on request as a damaged block would.
class BreakableSampler : public cpu::Sampler {
public:
    std::int32_t CountProcessors() override { return real->CountProcessors(); }
    void SampleProcessors() override {
        if (broken.load()) {
            ++failures;
            throw common::Exception("Invalid \"Processor\" performance data: broken instance list");
        }
        if (fullLoadProcessors > 0) {
            userJiffies += 10;
            std::ofstream(stat, std::ios::binary | std::ios::trunc) << StatText(fullLoadProcessors, userJiffies);
        }
        real->SampleProcessors();
    }
    double ProcessorUsage(std::int32_t index) override { return real->ProcessorUsage(index); }
    std::span<const cpu::TProcessorGroup> Groups() const override { return real->Groups(); }
    cpu::Sampler* real = nullptr;    // the machine's sampler as the program wraps it
    std::atomic<bool> broken{false}; // set by the test, read on the sampler thread
    std::atomic<int> failures{0};    // snapshots that raised
    // Set before the start: each snapshot first finds every one of this many
    // processors in `stat` busy for 10 more jiffies and idle for none.
    int fullLoadProcessors = 0;
    std::string stat;
    int userJiffies = 10; // the sampler thread's own once it runs
};

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quellix-ui-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_config = (m_dir / "quellix.cfg").string();
        std::memset(&settings::Config, 0, sizeof settings::Config);
        platform::SetDialogs(&m_dialogs);
    }
    void TearDown() override {
        m_main.reset();
        m_grouped.reset();
        m_sampler.reset();
        m_registry.reset();
        platform::SetDialogs(nullptr);
        fs::remove_all(m_dir);
    }

    void WriteStat(const std::string& text) {
        std::ofstream(m_dir / "stat", std::ios::binary | std::ios::trunc) << text;
    }
    // From the first tick on, every processor is fully busy.
    void FullLoad(int processors) {
        m_breakable.fullLoadProcessors = processors;
        m_breakable.stat = (m_dir / "stat").string();
    }
    void WriteConfig(std::uint8_t x4SingleIcon, std::uint8_t alpha = 200, std::int16_t left = 30,
                     std::int16_t top = 40) {
        settings::TConfigRecord record;
        settings::SetDefaults(record);
        record.X4SingleIcon = x4SingleIcon;
        record.AlphaBlendValue = alpha;
        record.WindowLeft = left;
        record.WindowTop = top;
        std::ofstream(m_config, std::ios::binary).write(reinterpret_cast<const char*>(&record), sizeof record);
    }
    ui::TMain& Start(const QStringList& arguments = {QStringLiteral("quellix.bin")}) {
        m_registry = std::make_unique<platform::ProcStatRegistry>((m_dir / "stat").string(), platform::MachineSystem());
        m_sampler = std::make_unique<cpu::CpuUsage>(*m_registry, platform::MachineSystem());
        m_grouped = std::make_unique<cpu::GroupedUsage>(*m_sampler);
        m_breakable.real = m_grouped.get();
        m_main = std::make_unique<ui::TMain>(m_breakable, platform::MachineSystem(), m_config, arguments);
        m_main->show();
        return *m_main;
    }
    // Runs the events until TimerHide has hidden the window after start-up
    // (100 ms on an idle machine; a loaded one may take far longer).
    void WaitForStartUpHide() {
        ASSERT_TRUE(ProcessEventsUntil([&] { return !m_main->TimerHide.Enabled(); }));
    }
    // Runs the events until `done` holds; false when it did not within a
    // time that only a broken program takes, however loaded the machine.
    static bool ProcessEventsUntil(const std::function<bool()>& done) {
        QElapsedTimer wait;
        wait.start();
        while (!done() && wait.elapsed() < 60000)
            ProcessEventsFor(10);
        return done();
    }
    // Runs the events until the sampler thread has published `ticks` ticks
    // that handed on usages (a tick that fails at its snapshot hands on none).
    bool WaitForTicks(std::uint64_t ticks) {
        return ProcessEventsUntil([&] { return m_main->Sampling->LastSequence() >= ticks; });
    }
    // The layout whose tick runs, by its timer: 0..4 for TimerX1, X2, X3,
    // X4, X4ALT; -1 when none runs.
    int RunningTimer() const {
        const common::TLayout* layout = m_main->SamplingLayout();
        return layout ? static_cast<int>(layout->Timer) : -1;
    }

    fs::path m_dir;
    std::string m_config;
    RecordingDialogs m_dialogs;
    std::unique_ptr<platform::ProcStatRegistry> m_registry;
    std::unique_ptr<cpu::CpuUsage> m_sampler;
    std::unique_ptr<cpu::GroupedUsage> m_grouped;
    BreakableSampler m_breakable;
    std::unique_ptr<ui::TMain> m_main;
};

// The names of the items of a submenu that carry the mark.
inline QStringList CheckedItems(const ui::TMain& main, const char* submenu) {
    QStringList names;
    for (const auto& item : main.PopupMenu_Main->Find(QString::fromLatin1(submenu))->Items())
        if (item->Checked())
            names << item->Name();
    return names;
}

} // namespace ui_test
