// Time demo of the sample game: the built engine plays the demo the sample game ships
// ("tour", recorded by the game's build step) as fast as it can draw it, in a window of the
// offscreen driver, and prints its frames, seconds and frames per second to its console log
// (-condebug), which become this benchmark's time and its "fps" counter. Each iteration is a fresh engine process, so the
// figure includes nothing of the benchmark's own; start-up and level load are outside the
// measured seconds (the engine's time demo counts from its first frame of the demo).
// Run with SDL_VIDEODRIVER=offscreen where there is no display; LP_NUM_THREADS=1 gives the
// software renderer one raster thread.
// Build with -DKELVO_BENCH=ON (Release, no sanitizers); not run as a test.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <cstring>
#include <unistd.h>

namespace {

struct TimedemoResult {
    bool ok = false;
    int frames = 0;
    double seconds = 0;
};

// The time-demo report in a console log ("N frames S seconds F fps"), if it is there yet.
bool ReadReport(const std::string& log, TimedemoResult* result)
{
    FILE* file = fopen(log.c_str(), "r");
    if (!file)
        return false;
    char line[1024];
    double fps = 0;
    while (fgets(line, sizeof line, file)) {
        if (sscanf(line, "%d frames %lf seconds %lf fps", &result->frames, &result->seconds, &fps) == 3) {
            result->ok = result->frames > 0 && result->seconds > 0;
            break;
        }
    }
    fclose(file);
    return result->ok;
}

// Runs the engine on the sample game with "+timedemo tour" until its log holds the report (at
// most two minutes); the engine is then told to stop.
TimedemoResult RunTimedemo()
{
    TimedemoResult result;
    const std::string game = KELVO_SAMPLE_GAME_DIR;
    const std::string log = game + "/brasmund/kconsole.log";
    remove(log.c_str());
    const pid_t child = fork();
    if (child < 0)
        return result;
    if (child == 0) {
        if (chdir(game.c_str()) != 0 || !freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(127);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        execl(KELVO_EXE, KELVO_EXE, "-window", "-nomouse", "-nosound", "-nocdaudio", "-nojoy", "-condebug",
              "+timedemo", "tour", static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int waited = 0; waited < 1200 && !ReadReport(log, &result); waited++) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return result;
        usleep(100000);
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    return result;
}

void BM_TimedemoTour(benchmark::State& state)
{
    int frames = 0;
    double seconds = 0;
    for (auto _ : state) {
        const TimedemoResult run = RunTimedemo();
        if (!run.ok) {
            state.SkipWithError("the engine printed no time-demo result");
            return;
        }
        state.SetIterationTime(run.seconds);
        frames += run.frames;
        seconds += run.seconds;
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["fps"] = seconds > 0 ? frames / seconds : 0;
}
BENCHMARK(BM_TimedemoTour)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
