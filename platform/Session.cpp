#include "platform/Session.h"

#include "platform/Dialogs.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace platform {
namespace {

int g_signalPipe[2] = {-1, -1};
std::function<void()> g_handler;
bool g_done = false;

void RunOnce() {
    if (g_done || !g_handler)
        return;
    g_done = true;
    Guarded(g_handler);
}

extern "C" void OnSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop through the pipe.
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

sigset_t SessionSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&set, signal);
    return set;
}

} // namespace

void HoldSessionSignals() {
    const sigset_t set = SessionSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void OnSessionEnd(std::function<void()> handler) {
    g_handler = std::move(handler);
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
            char buffer[16];
            while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            RunOnce();
        });
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signal : {SIGTERM, SIGHUP, SIGINT})
            ::sigaction(signal, &action, nullptr);
    }
    const sigset_t set = SessionSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    QObject::connect(
        qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager&) { RunOnce(); }, Qt::DirectConnection);
}

} // namespace platform
