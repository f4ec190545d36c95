// Host link: the operating-system pieces of the host-program link of a dedicated server.
// Stands in for the Win32 file mapping, the two inherited events, the "done" event, the
// request thread and the console input buffer. On Linux the host program hands the engine an
// inherited shared-memory file descriptor (its size is the descriptor's size) and two
// inherited eventfds; the "done" event is an eventfd of our own, the thread a std::thread,
// and injected text travels through a non-blocking pipe that the main thread drains.
// Cannot do here: the host program cannot name handles of another process; the descriptors
// must be inherited at the numbers given on the command line.
#pragma once

#include <cstddef>
#include <cstdint>

// A mapped view of the shared block.
struct HostLinkView {
    uint8_t* data;
    int64_t size;
};

// Maps the whole block of a shared-memory descriptor for reading and writing. False when the
// descriptor is not a mappable block (or is empty).
bool HostLink_MapBuffer(int fd, HostLinkView* view);
void HostLink_UnmapBuffer(HostLinkView* view);

// Events: eventfds. Creating gives -1 on failure.
int HostLink_CreateEvent();
void HostLink_CloseEvent(int event);
void HostLink_SetEvent(int event);
// Waits without limit until one of the two events is set and consumes it: 0 for the first,
// 1 for the second, -1 when waiting failed. The first wins when both are set.
int HostLink_WaitEither(int first, int second);

// The request thread: starts procedure on a thread of its own. False when it cannot start.
bool HostLink_StartThread(void (*procedure)());
// Waits for the thread started last to end (nothing when none runs).
void HostLink_JoinThread();

// The injected-text pipe: the request thread writes, the main thread reads without blocking.
bool HostLink_OpenPipe();
// Writes the bytes without waiting. False when the pipe is gone or full (a reader that
// stopped reading cannot hold the request thread).
bool HostLink_PipeWrite(const char* bytes, size_t count);
// Reads what is waiting, up to size bytes; 0 when nothing (or no pipe).
int HostLink_PipeRead(char* out, int size);

// The largest number of rows the console screen may have: the terminal's height when the
// standard output is a terminal, else a fixed bound.
int HostLink_LargestScreenLines();
