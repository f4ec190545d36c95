// Host link: shared block, events, thread and the injected-text pipe (see hostlink.h).
#include "platform/hostlink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace {

// Rows allowed when the standard output is no terminal (a pipe or a file).
constexpr int HOSTLINK_MAX_LINES_NO_TERMINAL = 300;

// Must be joined before another start or program exit: assigning over or destroying a joinable
// std::thread terminates the process.
std::thread link_thread;
int pipe_read_end = -1;
int pipe_write_end = -1;

} // namespace

bool HostLink_MapBuffer(int fd, HostLinkView* view)
{
    view->data = nullptr;
    view->size = 0;
    struct stat info;
    // An empty object is refused because mmap cannot map zero bytes; descriptor 0 is refused too.
    if (fd <= 0 || fstat(fd, &info) != 0 || info.st_size <= 0)
        return false;
    // MAP_SHARED makes writes visible to every process mapping the same object. The mapping stays
    // valid after fd is closed.
    void* data = mmap(nullptr, size_t(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED)
        return false;
    view->data = static_cast<uint8_t*>(data);
    view->size = info.st_size;
    return true;
}

void HostLink_UnmapBuffer(HostLinkView* view)
{
    if (view->data)
        munmap(view->data, size_t(view->size));
    view->data = nullptr;
    view->size = 0;
}

int HostLink_CreateEvent()
{
    // The counter starts at 0, so the event begins unset.
    return eventfd(0, EFD_CLOEXEC);
}

void HostLink_CloseEvent(int event)
{
    if (event >= 0)
        close(event);
}

void HostLink_SetEvent(int event)
{
    uint64_t one = 1;
    // Adds one to the event's counter, which wakes a poll on it; a write interrupted by a signal
    // is tried again.
    while (write(event, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

int HostLink_WaitEither(int first, int second)
{
    struct pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    for (;;) {
        int ready = poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        // When both are set, first wins and second keeps its count for the next call.
        for (int i = 0; i < 2; i++) {
            if (fds[i].revents & (POLLERR | POLLNVAL))
                return -1;
            if (fds[i].revents & POLLIN) {
                uint64_t count;
                // Reading takes the whole count and resets it to zero, so three sets before a wait
                // give one wake-up, not three.
                if (read(fds[i].fd, &count, sizeof count) == sizeof count)
                    return i;
            }
        }
    }
}

bool HostLink_StartThread(void (*procedure)())
{
    try {
        link_thread = std::thread(procedure);
    } catch (...) {
        return false;
    }
    return true;
}

void HostLink_JoinThread()
{
    if (link_thread.joinable())
        link_thread.join();
}

bool HostLink_OpenPipe()
{
    int ends[2];
    // Non-blocking ends make a read from an empty pipe or a write to a full one return at once.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    pipe_read_end = ends[0];
    pipe_write_end = ends[1];
    return true;
}

bool HostLink_PipeWrite(const char* bytes, size_t count)
{
    while (count > 0) {
        if (pipe_write_end < 0)
            return false;
        // The pipe may take only part: of 10 bytes with 4 taken, the loop goes on with the
        // remaining 6. A later failure returns false with those 4 already in the pipe.
        ssize_t written = write(pipe_write_end, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= size_t(written);
    }
    return true;
}

int HostLink_PipeRead(char* out, int size)
{
    if (pipe_read_end < 0 || size <= 0)
        return 0;
    ssize_t got = read(pipe_read_end, out, size_t(size));
    // An empty pipe and a read error both give 0.
    return got > 0 ? int(got) : 0;
}

int HostLink_LargestScreenLines()
{
    struct winsize window;
    // A terminal reporting zero rows gets the fixed limit as well.
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) == 0 && window.ws_row > 0)
        return window.ws_row;
    return HOSTLINK_MAX_LINES_NO_TERMINAL;
}
