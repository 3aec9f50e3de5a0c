#include "platform/Dialogs.h"

#include "platform/Session.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace platform {
namespace {

class MessageBoxes : public DialogService {
public:
    void ShowError(const std::string& message) override {
        QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), QString::fromStdString(message),
                        QMessageBox::Ok);
        box.exec();
    }
};

DialogService* g_override = nullptr;
bool g_errorBoxOpen = false;

} // namespace

DialogService& Dialogs() {
    static MessageBoxes real;
    return g_override ? *g_override : real;
}

void SetDialogs(DialogService* service) {
    g_override = service;
}

void HandleException() {
    std::string message;
    try {
        throw;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown error";
    }
    // Before the session handlers exist this is a failed start: the box must
    // not hold back a signal that asks the program to end.
    ReleaseHeldSessionSignals();
    if (g_errorBoxOpen) {
        std::fprintf(stderr, "quellix: %s\n", message.c_str());
        return;
    }
    g_errorBoxOpen = true;
    try {
        Dialogs().ShowError(message);
    } catch (...) {
        std::fprintf(stderr, "quellix: %s\n", message.c_str());
    }
    g_errorBoxOpen = false;
}

} // namespace platform
