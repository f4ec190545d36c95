// Error message box over SDL_ShowSimpleMessageBox in a helper process, with standard error as
// the fallback (see msgbox.h).
#include "platform/msgbox.h"

#include "platform/signals.h"

#include <SDL.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The first argument that starts this program as a box helper.
static const char ERROR_BOX_HELPER_SWITCH[] = "--error-box-helper";
// How often the wait for the helper looks at the termination note.
static constexpr useconds_t HELPER_POLL_MICROSECONDS = 10000;

// A display exists when X or Wayland is named and SDL has not been told to stay headless.
static bool DisplayAvailable()
{
    const char* driver = getenv("SDL_VIDEODRIVER");
    if (driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0))
        return false;
    const char* x_display = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x_display && x_display[0]) || (wayland && wayland[0]);
}

int Plat_ErrorBoxHelperMain(int argc, char** argv)
{
    if (argc != 4 || strcmp(argv[1], ERROR_BOX_HELPER_SWITCH) != 0)
        return -1;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, argv[2], argv[3], nullptr);
    return 0;
}

bool Plat_RunHelperAndWait(void (*body)(void* context), void* context)
{
    const pid_t helper = fork();
    if (helper < 0)
        return false;
    if (helper == 0) {
        // A group of its own, so that whatever it starts (SDL's box runs in a child of its
        // own) ends with it; and the default answer to the signals the caller waits for.
        setpgid(0, 0);
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        body(context);
        _exit(0);
    }
    setpgid(helper, helper);  // also here: whichever side runs first
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(helper, &status, WNOHANG);
        if (done == helper || (done < 0 && errno != EINTR))
            return done == helper;
        if (Plat_TerminationRequested()) {
            kill(-helper, SIGKILL);
            kill(helper, SIGKILL);
            while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        usleep(HELPER_POLL_MICROSECONDS);
    }
}

namespace {

struct BoxText {
    const char* program;
    const char* caption;
    const char* text;
};

// The helper: this program again, in its helper role, with a clean start of SDL (a copy of
// the caller's SDL, window and display connection, must not be used from a second process).
void ExecBoxHelper(void* context)
{
    const BoxText* box = static_cast<const BoxText*>(context);
    char* const argv[] = {const_cast<char*>(box->program), const_cast<char*>(ERROR_BOX_HELPER_SWITCH),
                          const_cast<char*>(box->caption), const_cast<char*>(box->text), nullptr};
    execv(box->program, argv);
    _exit(127);
}

}  // namespace

void Plat_ShowErrorBox(const char* caption, const char* text)
{
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
    if (!DisplayAvailable() || Plat_TerminationRequested())
        return;
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length > 0) {
        program[length] = 0;
        BoxText box = {program, caption, text};
        Plat_RunHelperAndWait(ExecBoxHelper, &box);
        return;
    }
    // Without a path to start the helper from, the box is shown here (and waited for).
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}
