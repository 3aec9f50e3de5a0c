#pragma once
// Shared by the window tests: running the event loop for a while, and a
// message-box seam that records what would have been shown.
#include "platform/Dialogs.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>
#include <vector>

namespace ui_test {

inline void ProcessEventsFor(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Records the error boxes in messages; other dialogs answer from scripts.
using RecordingDialogs = test_support::ScriptedDialogs;

} // namespace ui_test
