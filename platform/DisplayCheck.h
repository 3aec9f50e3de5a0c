#pragma once
// Whether the program has an X display to run on, asked before the toolkit
// starts: without one the toolkit aborts with a message about reinstalling.
#include <string>

namespace platform {

// Run before the application object exists, after PreferXWayland. Empty when
// the toolkit will run on a platform other than X11 (QT_QPA_PLATFORM names
// one) or the display opens: `name` (from the command line) when given,
// else the one in DISPLAY. Otherwise one line saying what is missing,
// without the program's name and without a line break.
std::string DisplayProblem(const char* name = nullptr);

} // namespace platform
