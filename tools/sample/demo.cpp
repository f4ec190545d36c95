// The shipped demo: the engine itself records a scripted walk through the start map.
// The script runs as console commands in a headless client: it fixes the frame time (so that
// every frame moves the game by the same 1/20 s and the walk comes out the same on every
// machine), starts "record tour start", presses movement and fire keys for counted frames
// ("wait" lets one frame pass), stops the recording and quits. The engine writes the demo into
// its own folder ("brasmund"); it is then moved into the base game folder, where every game
// finds it ("playdemo tour", "timedemo tour").
#include "tools/sample/sample_content.h"

#include "tools/kit/bytes.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Seconds the recording may take before it is given up (a hung engine must not hang the
// build).
constexpr int RECORD_TIMEOUT_SECONDS = 300;
constexpr const char* SCRIPT_NAME = "tour_script.cfg";

// `frames` frames of waiting.
std::string Wait(int frames)
{
    std::string text;
    for (int i = 0; i < frames; ++i)
        text += "wait\n";
    return text;
}

// Holds a button (+forward, +attack ...) for `frames` frames.
std::string Hold(const std::string& button, int frames) { return "+" + button + "\n" + Wait(frames) + "-" + button + "\n"; }

}  // namespace

std::string Sample_TourScript()
{
    std::string s;
    s += "// The tour of the start map, recorded as the demo \"tour\".\n";
    s += "host_framerate 0.05\n";
    s += "cl_yawspeed 90\n";
    s += std::string("record ") + SAMPLE_DEMO_NAME + " start\n";
    s += Wait(40);  // sign-on and the first frames
    s += Hold("attack", 12);
    s += Wait(10);
    s += Hold("forward", 40);
    s += Wait(20);
    s += "stop\n";
    s += "toggleconsole\n";
    s += "quit\n";
    return s;
}

bool Sample_RecordDemo(const std::string& game_dir, const std::string& engine)
{
    namespace fs = std::filesystem;
    const std::string own = game_dir + "/brasmund";
    const std::string recorded = own + "/" + SAMPLE_DEMO_NAME + ".dem";
    const std::string shipped = game_dir + "/yv1/" + SAMPLE_DEMO_NAME + ".dem";
    const bool had_config = fs::exists(own + "/config.cfg");
    std::error_code ignored;
    fs::remove(recorded, ignored);
    if (!Kit_WriteFile(own + "/" + SCRIPT_NAME, Sample_TourScript()))
        return false;

    const std::string command = "cd \"" + game_dir + "\" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout " +
                                std::to_string(RECORD_TIMEOUT_SECONDS) + " \"" + engine +
                                "\" -window -width 320 -height 240 -nomouse -nosound -nocdaudio -nojoy -nolan +exec " +
                                SCRIPT_NAME + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    fs::remove(own + "/" + SCRIPT_NAME, ignored);
    if (!had_config)
        fs::remove(own + "/config.cfg", ignored);  // the recording leaves the user's settings alone

    if (!fs::exists(recorded) || fs::file_size(recorded, ignored) < 1024) {
        fprintf(stderr, "make-sample-game: the engine did not record %s (exit status %d)\n", recorded.c_str(), status);
        return false;
    }
    fs::rename(recorded, shipped, ignored);
    if (ignored) {
        fprintf(stderr, "make-sample-game: %s could not be moved to %s\n", recorded.c_str(), shipped.c_str());
        return false;
    }
    printf("make-sample-game: recorded %s\n", shipped.c_str());
    return true;
}
