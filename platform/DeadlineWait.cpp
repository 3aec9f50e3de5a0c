#include "platform/DeadlineWait.h"

#include "common/TickCode.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

TDeadlineWait::TDeadlineWait() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

TDeadlineWait::~TDeadlineWait() {
    ::close(m_fd);
}

QUELLIX_TICK_CODE TDeadlineWait::Clock::time_point TDeadlineWait::Now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return Clock::time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

QUELLIX_TICK_CODE bool TDeadlineWait::WaitUntil(Clock::time_point deadline) {
    pollfd fd{m_fd, POLLIN, 0};
    for (;;) {
        // A deadline already passed still looks for a wake, without sleeping.
        const auto left = std::max(deadline - Now(), Clock::duration::zero());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec timeout{static_cast<time_t>(seconds.count()),
                               static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
        const int ready = ::ppoll(&fd, 1, &timeout, nullptr);
        if (ready >= 0)
            return ready > 0;
        // A signal ends the sleep early; the deadline decides.
        if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "ppoll");
    }
}

void TDeadlineWait::Wake() {
    const std::uint64_t one = 1;
    // Only a counter at its maximum refuses; it is woken then anyway.
    [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
}

void TDeadlineWait::Reset() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(m_fd, &count, sizeof count);
}

} // namespace platform
