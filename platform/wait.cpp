// The main loop's wait over an eventfd and poll(2).
#include "platform/wait.h"

#include "platform/clock.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

static int loop_event_fd = -1;
static PlatWindowWait window_wait = nullptr;
// The slice the wait gives the window layer before looking at the event again.
static constexpr int WINDOW_WAIT_SLICE_MS = 5;

bool Plat_LoopEventCreate()
{
    if (loop_event_fd >= 0)
        return true;
    loop_event_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return loop_event_fd >= 0;
}

void Plat_LoopEventDestroy()
{
    if (loop_event_fd >= 0)
        close(loop_event_fd);
    loop_event_fd = -1;
}

bool Plat_LoopEventExists()
{
    return loop_event_fd >= 0;
}

void Plat_LoopEventSignal()
{
    if (loop_event_fd < 0)
        return;
    const uint64_t one = 1;
    ssize_t written = write(loop_event_fd, &one, sizeof one);
    (void)written;
}

void Plat_SetWindowWait(PlatWindowWait wait)
{
    window_wait = wait;
}

// Consumes a pending signal; true when there was one.
static bool TakeSignal()
{
    if (loop_event_fd < 0)
        return false;
    uint64_t count = 0;
    return read(loop_event_fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

void Plat_WaitForEventOrInput(int milliseconds)
{
    if (milliseconds < 0)
        milliseconds = 0;
    if (window_wait) {
        // The window layer's wait cannot watch our descriptor, so alternate in short slices.
        const double end = Plat_ClockSeconds() + milliseconds / 1000.0;
        for (;;) {
            if (TakeSignal())
                return;
            const double left_ms = (end - Plat_ClockSeconds()) * 1000.0;
            if (left_ms <= 0)
                return;
            window_wait(left_ms < WINDOW_WAIT_SLICE_MS ? static_cast<int>(left_ms) + 1 : WINDOW_WAIT_SLICE_MS);
        }
    }
    if (loop_event_fd < 0) {
        Plat_SleepMilliseconds(milliseconds);
        return;
    }
    pollfd event{loop_event_fd, POLLIN, 0};
    int ready;
    do {
        ready = poll(&event, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready > 0)
        TakeSignal();
}
