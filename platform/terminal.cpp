// Terminal console over stdout, and stdin polled with poll(2) before each read(2).
#include "platform/terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

static bool terminal_input_ended = false;

void Plat_TerminalWrite(const char* text)
{
    Plat_TerminalWriteBytes(text, strlen(text));
}

void Plat_TerminalWriteBytes(const char* data, size_t length)
{
    fwrite(data, 1, length, stdout);
    fflush(stdout);
}

int Plat_TerminalRead(char* out, size_t size)
{
    if (size == 0)
        return 0;
    if (terminal_input_ended)
        return -1;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, 0);
    if (ready == 0 || (ready < 0 && errno == EINTR))
        return 0;
    if (ready < 0) {
        terminal_input_ended = true;
        return -1;
    }
    // POLLHUP alone (a closed pipe with nothing left) also ends up in a read of 0 bytes.
    const ssize_t count = read(STDIN_FILENO, out, size);
    if (count > 0)
        return static_cast<int>(count);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return 0;
    // A pipe or file that has ended stays ended; at a terminal Ctrl-D ends only what was
    // typed so far, and typing may go on.
    if (!isatty(STDIN_FILENO))
        terminal_input_ended = true;
    return -1;
}

bool Plat_TerminalInputEnded()
{
    return terminal_input_ended;
}

void Plat_TerminalReset()
{
    terminal_input_ended = false;
}
