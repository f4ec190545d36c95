// The engine core nearly every test stands on: the memory block, the argument store, the
// command buffer and table, the host's cvars and client slots, the console ring (with the
// -condebug log when switched on) and, when asked for, the search path below a base folder.
// Core_Start boots it the way the host's start-up does; Core_Stop shuts every foundation
// module down again, so the next test (in the same process) finds them as a fresh process
// would. A fixture that boots once per process calls Core_Start once and never stops.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct CoreSetup {
    int64_t memory = 16 << 20;
    // The command line after the program name.
    std::vector<std::string> switches;
    // com_game_path before the console starts (its -condebug log and written files go there);
    // empty leaves it alone.
    std::string game_path;
    // A base folder: host_startup.basedir, and the search path built from the command line
    // below it (its "yv1" folder first). Empty builds no search path.
    std::string base_dir;
    // Registers a test's own commands after the built-in ones and before the host's, so
    // that they take names the host's would (a test recording what a menu runs).
    void (*commands_first)() = nullptr;
    bool host_vars = true;  // the host's commands, cvars and client slots
    bool console = true;    // the console ring and its commands
};

// Boots the core; a second start without Core_Stop in between is refused (a test failure).
void Core_Start(const CoreSetup& setup = {});
// Shuts down what Core_Start started and what the test added to the same modules (commands,
// cvars, search-path entries, the console log, the host's flags) and frees the memory block.
// Harmless when nothing was started.
void Core_Stop();
// The memory block Core_Start made, and its size.
uint8_t* Core_Memory();
int64_t Core_MemorySize();

// Every row of the console ring holding text, trailing blanks removed, each followed by
// separator (oldest ring row first).
std::string Core_ConsoleText(const char* separator = "\n");
// Blanks the ring.
void Core_ClearConsole();

// The words of the command running now, joined by single spaces (what a test's stand-in for a
// command records).
std::string Core_CommandLine();

// A test whose core is booted before it and shut down after it; a fixture overrides
// CoreOptions for its own memory size, switches or folders.
class CoreTest : public testing::Test {
protected:
    virtual CoreSetup CoreOptions() { return {}; }
    void SetUp() override { Core_Start(CoreOptions()); }
    void TearDown() override { Core_Stop(); }
};
