#pragma once
// A settable millisecond clock and a sink that records what a tick hands on.
#include "common/Tick.h"
#include "monitor/Statistics.h"

#include <string>
#include <vector>

namespace monitor_test {

class SettableClock : public monitor::TickClock {
public:
    std::uint64_t Milliseconds() override { return now; }
    std::uint64_t now = 0;
};

// Every call in order, as one line each ("core 1", "global", "time 0:00:01",
// "done X2"), and the last figures of each kind.
class RecordingSink : public common::TickSink {
public:
    void CoreSample(const common::TLayout& layout, std::uint8_t core, const common::TCoreFigures& figures) override {
        calls.push_back("core " + std::to_string(core) + " of " + Name(layout));
        cores.at(core) = figures;
    }
    void GlobalFigures(const common::TGlobalFigures& figures) override {
        calls.emplace_back("global");
        global = figures;
    }
    void TimerLabel(std::int64_t elapsedMs) override {
        calls.push_back("time " + std::string(monitor::TimeText(elapsedMs).View()));
    }
    void TickDone(const common::TLayout& layout) override { calls.push_back("done " + Name(layout)); }

    static std::string Name(const common::TLayout& layout) {
        const char* const names[] = {"X1", "X2", "X3", "X4", "X4ALT"};
        return names[static_cast<int>(layout.Timer)];
    }

    std::vector<std::string> calls;
    std::vector<common::TCoreFigures> cores = std::vector<common::TCoreFigures>(4);
    common::TGlobalFigures global;
};

inline std::string Text(const common::TFigureText& text) {
    return std::string(text.View());
}

// The texts a window shows for the figures, with `point` as the separator.
inline std::string AverageOf(const common::TCoreFigures& core, char point = '.') {
    return Text(monitor::AverageText(core, point));
}
inline std::string UsageOf(const common::TCoreFigures& core, char point = '.') {
    return Text(monitor::UsageText(core, point));
}
inline std::string GlobalAverageOf(const common::TGlobalFigures& global, char point = '.') {
    return Text(monitor::GlobalAverageText(global, point));
}
inline std::string CurrentOf(const common::TGlobalFigures& global, char point = '.') {
    return Text(monitor::GlobalCurrentText(global, point));
}
// The time label's text, empty before the first tick.
inline std::string TimeOf(const monitor::TTickState& state) {
    return state.HasTime ? Text(monitor::TimeText(state.ElapsedMs)) : std::string();
}

} // namespace monitor_test
