// Before the toolkit starts: the X11 platform asked for on a Wayland session,
// the Exec argument of a desktop entry, and writing and removing the entry.
#include "platform/Launch.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace test_support;

// Sets (or with nullptr unsets) an environment variable for one scope.
class ScopedEnv {
public:
    // The old value is copied before Set runs, because the pointer from getenv may go stale once
    // the environment changes. The name is kept only as a pointer, so it has to outlive the
    // object; the string literals used here do.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        const char* before = std::getenv(name);
        // Tells a variable that was unset from one that was set to an empty string, so that each
        // comes back as it was.
        m_had = before != nullptr;
        if (m_had)
            m_before = before;
        Set(value);
    }
    ~ScopedEnv() { Set(m_had ? m_before.c_str() : nullptr); }
    // A copy would put the old value back a second time, at the end of its own scope.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const char* value) { value ? ::setenv(m_name, value, 1) : ::unsetenv(m_name); }
    const char* m_name;
    bool m_had = false;
    std::string m_before;
};

// XWayland only on a Wayland session, and never over a platform the user chose.
TEST(PreferXWayland, AsksForX11OnWaylandUnlessTheUserChose) {
    // An empty WAYLAND_DISPLAY counts as no Wayland session, but an empty QT_QPA_PLATFORM counts
    // as a choice and stays empty.
    const struct {
        const char* wayland;
        const char* chosen;
        const char* after; // nullptr: still unset
    } cases[] = {
        {"wayland-0", nullptr, "xcb"}, {"wayland-0", "wayland", "wayland"}, {"wayland-0", "", ""},
        {"", nullptr, nullptr},        {nullptr, nullptr, nullptr},         {nullptr, "offscreen", "offscreen"},
    };
    for (const auto& c : cases) {
        const std::string name =
            std::string(c.wayland ? c.wayland : "(unset)") + " / " + (c.chosen ? c.chosen : "(unset)");
        // Both guards live for one row only. The second also undoes what PreferXWayland sets, so
        // the "xcb" of the first row can't pass for the user's choice in a later one.
        const ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        const ScopedEnv platformChoice("QT_QPA_PLATFORM", c.chosen);
        platform::PreferXWayland();
        const char* now = std::getenv("QT_QPA_PLATFORM");
        if (c.after)
            EXPECT_STREQ(now, c.after) << name;
        else
            EXPECT_EQ(now, nullptr) << name;
    }
}

// Quoted only where needed; the quoting escapes, then the value escapes.
TEST(DesktopEntryExecArgument, QuotesAndEscapesAsTheEntryFormatReads) {
    // A dollar sign gets one backslash from the quoting, which the value escapes double, giving
    // two; a backslash in the path becomes two and then four. A real tab is only touched by the
    // second step and ends as \t with a single backslash. A percent sign is doubled but doesn't
    // call for quotes by itself.
    const struct {
        const char* path;
        const char* argument;
    } cases[] = {
        {"/usr/bin/quellix", "/usr/bin/quellix"},
        {"/opt/my apps/quellix", R"("/opt/my apps/quellix")"},
        {"/home/a/100%/quellix", "/home/a/100%%/quellix"},
        {"/home/a/50% off/q", R"("/home/a/50%% off/q")"},
        {"/tmp/$HOME/q", R"("/tmp/\\$HOME/q")"},
        {"/tmp/say \"hi\"/`q`", R"("/tmp/say \\"hi\\"/\\`q\\`")"},
        {"/tmp/back\\slash", R"("/tmp/back\\\\slash")"},
        {"/tmp/tab\there", R"("/tmp/tab\there")"},
        {"/tmp/line\nbreak", R"("/tmp/line\nbreak")"},
        {"/tmp/it's", R"("/tmp/it's")"},
        {"/tmp/a;b&c|d", R"("/tmp/a;b&c|d")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::DesktopEntryExecArgument(c.path), c.argument) << c.path;
}

TEST(DesktopEntry, WrittenWithItsFoldersReplacedAndRemoved) {
    TempFolder scratch;
    // Two levels deep, and the test makes neither, so the first write has to create both.
    const std::string folder = scratch / "config/autostart";
    const std::string entry = folder + "/q.desktop";
    EXPECT_EQ(platform::WriteDesktopEntry(entry, "[Desktop Entry]\nA\n"), "");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits; what remains must be access for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::WriteDesktopEntry(entry, "[Desktop Entry]\nB\n"), "");
    const auto bytes = ReadFile(entry);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "[Desktop Entry]\nB\n");
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"q.desktop"}) << "no temporary left";

    EXPECT_EQ(platform::RemoveDesktopEntry(entry), "");
    EXPECT_NE(::access(entry.c_str(), F_OK), 0);
    EXPECT_EQ(platform::RemoveDesktopEntry(entry), "") << "nothing to remove is success";
}

// A folder the user may not write: a message with the path and the reason,
// and the entry that is there stays.
TEST(DesktopEntry, FolderWeMayNotWriteSaysWhy) {
    TempFolder scratch;
    ::chmod(scratch.Path().c_str(), 0711); // the other user passes through
    const std::string folder = scratch / "autostart";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string entry = folder + "/q.desktop";
    // Written while the folder still allows it. Without an entry the removal below would count as
    // success instead of being refused.
    WriteFile(entry, Bytes{'x'});
    ::chmod(folder.c_str(), 0555);
    // Root passes over permission bits, so the calls run as another user. Doing that in a child
    // leaves this process the rights to restore the folder afterwards.
    const ChildOutcome child = RunInChild([&](int out) {
        if (IsRoot() && !DropToNobody())
            return 2;
        // The third path needs a new folder inside the read-only one, so its expected reason is
        // the missing folder, not the permission.
        const std::string messages = platform::WriteDesktopEntry(entry, "[Desktop Entry]\n") + "|" +
                                     platform::RemoveDesktopEntry(entry) + "|" +
                                     platform::WriteDesktopEntry(scratch / "autostart/new/q.desktop", "x");
        return WriteAllTo(out, messages.data(), messages.size()) ? 0 : 3;
    });
    ::chmod(folder.c_str(), 0755);
    ASSERT_EQ(child.exitCode, 0);
    EXPECT_EQ(std::string(child.output.begin(), child.output.end()),
              "cannot write " + entry + ": Permission denied|cannot remove " + entry +
                  ": Permission denied|cannot write " + folder + "/new/q.desktop: No such file or directory");
    EXPECT_TRUE(SameBytes(ReadFile(entry), Bytes{'x'}));
}

} // namespace
