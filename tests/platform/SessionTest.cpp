// The end of the session: what a save request and a signal each do, and that
// the error box of a failed start never holds back a signal that ends the
// program.
#include "platform/Session.h"
#include "platform/Dialogs.h"
#include "tests/support/FileTestSupport.h"
#include "tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void ProcessEventsFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A checkpoint saves and says the session goes on; a logout's save request
// saves and says it ends, a cancelled logout takes that back; neither ends
// the program. A signal saves as the end and ends, once.
TEST(SessionEnd, SaveRequestsOnlySaveASignalSavesThenEndsOnce) {
    std::vector<std::string> calls;
    platform::SessionEnd session([&](bool ending) { calls.push_back(ending ? "save ending" : "save"); },
                                 [&] { calls.push_back("cancelled"); }, [&] { calls.push_back("end"); },
                                 [&] { calls.push_back("halt"); });

    session.SaveRequest(false);
    session.SaveRequest(true);
    session.ShutdownCancelled();
    ProcessEventsFor(50);
    EXPECT_EQ(calls, (std::vector<std::string>{"save", "save ending", "cancelled"}))
        << "a logout may still be cancelled";

    calls.clear();
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ASSERT_EQ(::raise(signal), 0);
    EXPECT_TRUE(calls.empty()) << "work done inside the signal handler";
    ProcessEventsFor(200);
    EXPECT_EQ(calls, (std::vector<std::string>{"save ending", "end"}));
    session.ShutdownCancelled();
    EXPECT_EQ(calls.size(), 2u) << "a cancellation after the end took it back";
}

void WriteText(int fd, const char* text) {
    [[maybe_unused]] const ssize_t written = ::write(fd, text, std::strlen(text));
}

// The toolkit ends the process with exit() when the display goes. The
// program's threads use static objects made before the session (the
// /proc/stat reader): they must be stopped, and the settings saved, before
// any such object is destroyed. Another session made earlier in this process
// must not change that order.
TEST(SessionEnd, ExitHaltsThenSavesBeforeStaticObjectsGo) {
    {
        platform::SessionEnd earlier([](bool) {}, [] {}, [] {}, [] {});
    }
    const test_support::ChildOutcome child = test_support::RunInChild([](int out) -> int {
        struct Reader {
            int fd;
            ~Reader() {
                WriteText(fd, "destroyed");
                ::_exit(3); // nothing of the test program's own may run in this child
            }
        };
        static Reader reader{out};
        platform::SessionEnd session([out](bool) { WriteText(out, "save "); }, [] {}, [] {},
                                     [out] { WriteText(out, "halt "); });
        std::exit(1);
    });
    EXPECT_EQ(child.exitCode, 3);
    EXPECT_EQ(std::string(child.output.begin(), child.output.end()), "halt save destroyed");
}

// An error box that runs `whileOpen` while it is open.
test_support::ScriptedDialogs BoxThatRuns(std::function<void()> whileOpen) {
    test_support::ScriptedDialogs box;
    box.whileOpen = std::move(whileOpen);
    return box;
}

// Signals are held during start-up so that the session's handlers answer
// them. When the start fails instead, its error box must not keep the
// program alive: a signal that came before the box, or while it is open,
// ends the program there, without saving.
TEST(FailedStart, ErrorBoxNeverHoldsBackASignal) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (bool whileOpen : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "signal " << signal << (whileOpen ? ", box open" : ", pending"));
            const test_support::ChildOutcome child = test_support::RunInChild([&](int) {
                platform::HoldSessionSignals();
                if (!whileOpen)
                    ::raise(signal); // arrives during start-up: held
                test_support::ScriptedDialogs box = BoxThatRuns([&] {
                    if (whileOpen)
                        ::raise(signal);
                });
                platform::SetDialogs(&box);
                try {
                    throw std::runtime_error("start-up failed");
                } catch (...) {
                    platform::HandleException();
                }
                return 0; // still running after the box
            });
            EXPECT_EQ(child.signal, signal) << "exit code " << child.exitCode;
        }
    }
}

} // namespace
