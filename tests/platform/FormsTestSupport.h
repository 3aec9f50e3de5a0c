#pragma once
// Shared by the form kit's tests on a desktop.
#include <QApplication>
#include <QElapsedTimer>

#include <functional>

namespace platform_test {

// Runs the event loop until the condition holds, for at most 5 seconds (the
// X server and a compositor answer in their own time).
inline bool WaitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 5000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace platform_test
