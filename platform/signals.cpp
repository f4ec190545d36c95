// Termination requests over SIGTERM and SIGINT (see signals.h).
#include "platform/signals.h"

#include <SDL.h>
#include <csignal>
#include <cstring>

static volatile sig_atomic_t termination_signal = 0;

static void NoteTermination(int signal_number)
{
    termination_signal = signal_number;
}

void Plat_SignalsInstall()
{
    // SDL would otherwise turn both into a quit event of its window system, which nothing
    // reads while a fatal error's box is up.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = NoteTermination;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the loops poll the note, nothing waits on EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

bool Plat_TerminationRequested()
{
    return termination_signal != 0;
}

int Plat_TerminationSignal()
{
    return termination_signal;
}
