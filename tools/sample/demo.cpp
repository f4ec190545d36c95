// The shipped demo: the engine itself records a scripted walk through the start map.
// The script runs as console commands in a headless client: it fixes the frame time (so that
// every frame moves the game by the same 1/20 s and the walk comes out the same on every
// machine), starts "record tour start", presses movement and fire keys for counted frames
// ("wait" lets one frame pass), stops the recording and quits. The engine runs with a game
// folder of its own, writes the demo there, and the demo is then moved into the base game
// folder, where every game finds it ("playdemo tour", "timedemo tour").
// The engine seeds its random numbers from the clock, so the creatures' chase, and with it the
// demo, differs a little from one recording to the next; the walk does not depend on it.
// Commands that the game sends the recording client (the music, the bonus flash) wait behind
// the script in the command buffer; the demo records the server's messages either way, so a
// playback runs them.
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
// A game folder of its own for the recording run: the engine writes its settings and the demo
// there, so the user's own folder ("brasmund") is left as it was.
constexpr const char* RECORDING_FOLDER = "tour_recording";
// Each frame moves the game by this much (host_framerate): 20 frames a second.
constexpr float FRAME_SECONDS = 0.05f;

std::string Wait(int frames)
{
    std::string text;
    for (int i = 0; i < frames; ++i)
        text += "wait\n";
    return text;
}

// Holds a button (+forward, +attack ...) for `frames` frames.
std::string Hold(const std::string& button, int frames) { return "+" + button + "\n" + Wait(frames) + "-" + button + "\n"; }

// Turns the view left (negative: right) by `degrees` in one frame: a key pressed for a single
// frame counts half, so the turning speed is twice the angle over the frame time.
std::string Turn(float degrees)
{
    if (degrees == 0)
        return "";
    char line[64];
    snprintf(line, sizeof line, "cl_yawspeed %g\n", double((degrees < 0 ? -degrees : degrees) / (FRAME_SECONDS / 2)));
    const std::string key = degrees > 0 ? "left" : "right";
    return line + ("+" + key + "\nwait\n-" + key + "\n");
}

}  // namespace

// The walk: the start room, a few rivets at the door, through it and into the pool, out over
// its far edge (the flare launcher and the gate's trigger lie there), into the courtyard,
// where a flare brings down the trundler coming for the player, then left into the lava hall
// for the second trundler, and a last look at the hall while its light pulses.
std::string Sample_TourScript()
{
    std::string s;
    s += "// The tour of the start map, recorded as the demo \"tour\".\n";
    s += "host_framerate 0.05\n";
    s += "name player\n";
    s += "cl_forwardspeed 320\ncl_sidespeed 320\ncl_backspeed 320\n";
    s += std::string("record ") + SAMPLE_DEMO_NAME + " start\n";
    s += Wait(40);                      // sign-on and the first look around
    s += Hold("attack", 12);            // two shots of the tacker at the door
    s += Wait(2);
    s += Hold("forward", 40);           // the door opens; on into the pool
    s += "+forward\n+jump\n" + Wait(30) + "-jump\n-forward\n";  // out over the far edge, to the gate
    s += Hold("attack", 2);             // a flare for the trundler in the courtyard
    s += Wait(20);
    s += Hold("forward", 8);
    s += Turn(90);                      // north, into the lava hall
    s += Hold("forward", 12);
    s += Turn(25);                      // the hall's trundler
    s += Hold("attack", 2);
    s += Wait(16);
    s += Hold("attack", 2);
    s += Wait(10);
    s += Turn(-25);
    s += Wait(40);                      // the light over the lava pulses
    s += "stop\n";
    s += "toggleconsole\n";
    s += "quit\n";
    return s;
}

bool Sample_RecordDemo(const std::string& game_dir, const std::string& engine)
{
    namespace fs = std::filesystem;
    const std::string folder = game_dir + "/" + RECORDING_FOLDER;
    const std::string recorded = folder + "/" + SAMPLE_DEMO_NAME + ".dem";
    const std::string shipped = game_dir + "/yv1/" + SAMPLE_DEMO_NAME + ".dem";
    // The debug allocator logs every run to the folder the engine runs in; the recording's
    // log is not the user's.
    const std::string allocator_log = game_dir + "/mss.log";
    const bool had_log = fs::exists(allocator_log);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!Kit_WriteFile(folder + "/" + SCRIPT_NAME, Sample_TourScript()))
        return false;

    const std::string command = "cd \"" + game_dir + "\" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout " +
                                std::to_string(RECORD_TIMEOUT_SECONDS) + " \"" + engine + "\" -game " + RECORDING_FOLDER +
                                " -window -width 320 -height 240 -nomouse -nosound -nocdaudio -nojoy -nolan +exec " +
                                SCRIPT_NAME + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::error_code moved;
    const bool made = fs::exists(recorded) && fs::file_size(recorded, ignored) >= 1024;
    if (made)
        fs::rename(recorded, shipped, moved);
    fs::remove_all(folder, ignored);
    if (!had_log)
        fs::remove(allocator_log, ignored);
    if (!made || moved) {
        fprintf(stderr, "make-sample-game: the engine did not record %s (exit status %d)\n", shipped.c_str(), status);
        return false;
    }
    printf("make-sample-game: recorded %s\n", shipped.c_str());
    return true;
}
