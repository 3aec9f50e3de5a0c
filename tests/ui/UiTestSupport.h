#pragma once
// Shared by the window tests: running the event loop for a while, and a
// message-box seam that records what would have been shown.
#include "platform/Dialogs.h"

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

class RecordingDialogs : public platform::DialogService {
public:
    void ShowError(const std::string& message) override {
        messages.push_back(message);
        if (whileOpen)
            whileOpen();
    }
    std::vector<std::string> messages;
    // Runs while the "box" is open, to fail again from inside it.
    std::function<void()> whileOpen;
};

} // namespace ui_test
