#pragma once
// What the program settles before the toolkit starts: the display protocol it
// asks for, its own path, and the desktop entry that starts it with a session.
#include <string>

namespace platform {

// Run before the application object exists. On a Wayland session
// (WAYLAND_DISPLAY set and not empty) asks the toolkit for its X11 platform,
// so that the program runs through XWayland: the tray icons and the
// borderless window's moves and stacking need X11. A platform the user chose
// (QT_QPA_PLATFORM set, to anything) stays.
void PreferXWayland();

// The absolute path of the running executable (links resolved), or empty
// when the system does not tell.
std::string ExecutablePath();

// `path` as the one argument of a desktop entry's Exec key: "%" doubled; in
// double quotes, with '"', '`', '$' and '\' escaped, when it holds a blank or
// any other character the Exec syntax reserves; then a backslash, tab, line
// break or carriage return written as the value escapes "\\", "\t", "\n" and
// "\r" (so a backslash in quotes takes four).
std::string DesktopEntryExecArgument(const std::string& path);

// `text` as a desktop entry's string value (TryExec's path): a backslash, tab,
// line break or carriage return written as "\\", "\t", "\n" and "\r".
std::string DesktopEntryString(const std::string& text);

// Writes `text` as the file `path` whole (a temporary beside it, then
// renamed), after making the missing folders above it (0700). Returns an
// empty string on success, else why it failed ("cannot write <path>: <reason>").
std::string WriteDesktopEntry(const std::string& path, const std::string& text);

// Removes the file `path`; one that is not there counts as removed. Returns
// an empty string on success, else why it failed.
std::string RemoveDesktopEntry(const std::string& path);

} // namespace platform
