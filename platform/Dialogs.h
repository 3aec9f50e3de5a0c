#pragma once
// Message boxes, behind a seam: the program shows them through Dialogs(),
// tests install a recorder with SetDialogs().
#include <exception>
#include <string>

namespace platform {

class DialogService {
public:
    virtual ~DialogService() = default;
    // A modal error box with the message; returns when the user closes it.
    virtual void ShowError(const std::string& message) = 0;
};

DialogService& Dialogs();
// nullptr restores the real message boxes.
void SetDialogs(DialogService* service);

// The framework's standard handler: shows the message of the exception being
// handled in an error box and lets the program go on. While one such box is
// open, further failures are written to standard error instead of stacking
// boxes. A failure during start-up (SIGTERM, SIGHUP and SIGINT still held)
// lets those signals end the program at once from then on, also while the box
// is open. Call only from inside a catch block.
void HandleException();

// Runs a handler and routes whatever it throws to HandleException. Every
// timer, menu, tray and window handler of the kit runs through this.
template <typename F> void Guarded(F&& handler) {
    try {
        handler();
    } catch (...) {
        HandleException();
    }
}

} // namespace platform
