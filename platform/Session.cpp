#include "platform/Session.h"

#include "platform/Dialogs.h"
#include "platform/SessionManager.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <utility>

namespace platform {
namespace {

constexpr int SessionSignalNumbers[] = {SIGTERM, SIGHUP, SIGINT};

int g_signalPipe[2] = {-1, -1};
SessionEnd* g_current = nullptr;
bool g_held = false;

extern "C" void OnSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop through the pipe.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

extern "C" void AtExit() {
    if (SessionEnd* current = std::exchange(g_current, nullptr))
        current->ProcessExit();
}

sigset_t SessionSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : SessionSignalNumbers)
        sigaddset(&set, signal);
    return set;
}

void SetDisposition(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : SessionSignalNumbers)
        ::sigaction(signal, &action, nullptr);
}

void Unblock() {
    const sigset_t set = SessionSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    g_held = false;
}

} // namespace

void HoldSessionSignals() {
    const sigset_t set = SessionSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    g_held = true;
}

void ReleaseHeldSessionSignals() {
    if (!g_held)
        return;
    SetDisposition(SIG_DFL);
    Unblock(); // a signal that is already pending ends the program here
}

SessionEnd::SessionEnd(std::function<void(bool ending)> save, std::function<void()> cancelled,
                       std::function<void()> end, std::function<void()> halt)
    : m_save(std::move(save)), m_cancelled(std::move(cancelled)), m_end(std::move(end)), m_halt(std::move(halt)) {
    g_current = this;
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
            char buffer[16];
            while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            if (g_current)
                g_current->Signalled();
        });
        SetDisposition(OnSignal);
    }
    Unblock();
    m_manager = std::make_unique<TSessionManagerClient>(*this);
    // Registered now, after every static object made so far: exit() runs it
    // before any of them is destroyed.
    std::atexit(AtExit);
}

SessionEnd::~SessionEnd() {
    if (g_current == this)
        g_current = nullptr;
}

void SessionEnd::SaveRequest(bool shutdown) {
    // Never end here: a logout may still be cancelled, and the toolkit
    // forbids leaving the event loop inside this request.
    Guarded([&] { m_save(shutdown); });
}

void SessionEnd::ShutdownCancelled() {
    if (!m_signalled)
        m_cancelled();
}

void SessionEnd::Signalled() {
    if (m_signalled)
        return;
    m_signalled = true;
    Guarded([this] { m_save(true); });
    m_end();
}

void SessionEnd::ProcessExit() {
    // The toolkit calls exit() from the interface thread (a lost display):
    // the static objects go after this, and no thread may be using them then.
    try {
        m_halt();
    } catch (...) {
        std::fputs("quellix: the threads could not be stopped at exit\n", stderr);
    }
    try {
        m_save(true);
    } catch (...) {
        std::fputs("quellix: the settings could not be saved at exit\n", stderr);
    }
}

} // namespace platform
