// Host-program link: a dedicated server run under an external host program, which types text
// into the server's console and reads its screen back through a shared request block and
// two events. A thread of its own waits for requests and serves them; it shares with the
// main thread only the console's screen picture (which has its own lock) and the pipe of
// injected text (which the main thread drains without locking).
// Depends on: platform/hostlink (shared block, events, thread, pipe), the byte reader, the
// console.
#pragma once

#include <cstdint>

// Request codes, at offset 0 of the block.
enum KHostRequest {
    KHOST_INJECT_TEXT = 2,
    KHOST_READ_LINES = 3,
    KHOST_QUERY_LINES = 4,
    KHOST_SET_LINES = 5,
};
// Offset of a request's arguments and of its answer text.
constexpr int KHOST_ARGS_OFFSET = 4;

// Starts the link when all three handles (the shared block's descriptor, the host's "request
// ready" event, the engine's "answered" event) are non-zero. The handles are stored before
// the thread starts.
void KHost_Start(int64_t mapping, int64_t parent_event, int64_t child_event);
// Tells the thread to end (at the normal exit and on a fatal error); nothing without a link.
void KHost_SignalDone();
// Waits for the thread to end after KHost_SignalDone (tests and orderly shutdown).
void KHost_Join();

// The main thread's side of injected text: copies up to size bytes typed by the host
// program into out and returns how many (0 when none, never blocks). The dedicated console
// reader calls it every frame and takes the bytes as typed keys ('\r' ends a line).
int KHost_PollInjected(char* out, int size);

// Serves one request on a block of block_size bytes (the thread calls it per request; it
// is exposed so the request handling can be exercised directly). Returns the result stored
// at offset 0, or -1 for an unknown code (the block left untouched).
int KHost_ServeRequest(uint8_t* block, int64_t block_size);

// The pieces of a request.
int KHost_InjectText(char* text, int64_t max_length);
int KHost_CopyScreenText(char* destination, int64_t destination_size, int first, int last);
int KHost_QueryLineCount(int* lines);
int KHost_ResizeLines(int lines);
// The scan code put into an injected key event.
int KHost_ScanCodeOf(int c);
// Resizes the screen picture to the columns and lines, clamped to the largest size allowed.
int KHost_FitConsoleWindow(int columns, int lines);
