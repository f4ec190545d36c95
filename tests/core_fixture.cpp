// The engine core of the tests (see core_fixture.h).
#include "tests/core_fixture.h"

#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "host/engine.h"

#include <cstdio>
#include <cstring>

namespace {

// Boots one engine core per process and takes it down again, with the storage its modules point
// into held in these file-level variables. Core_Start supplies the arguments and the memory block
// before it brings up the command buffer, the command table and the optional parts. Core_Stop
// shuts the modules down first and clears that storage last. The other functions let a test look
// at the block, the console ring and the current command.
bool core_started = false;
std::vector<uint8_t> core_memory;
// The argument store keeps pointers: the texts live here until the core stops.
std::vector<std::string> core_argument_texts;
std::vector<const char*> core_arguments;
std::string core_base_dir;

void StartArguments(const std::vector<std::string>& switches)
{
    // The empty first text stands for the program name, so the switches start at index 1.
    core_argument_texts = {""};
    core_argument_texts.insert(core_argument_texts.end(), switches.begin(), switches.end());
    core_arguments.clear();
    // Pointers are taken only once the text list is complete: growing it could move the strings
    // and leave earlier c_str() results dangling.
    for (const std::string& text : core_argument_texts)
        core_arguments.push_back(text.c_str());
    Args_Init(int(core_arguments.size()), core_arguments.data());
}

}  // namespace

void Core_Start(const CoreSetup& setup)
{
    // ASSERT_FALSE returns from this function, so a refused second start leaves the running core's
    // storage untouched.
    ASSERT_FALSE(core_started) << "Core_Start twice without Core_Stop";
    core_started = true;
    StartArguments(setup.switches);
    core_memory.assign(size_t(setup.memory), 0);
    Memory_Init(core_memory.data(), setup.memory);
    host_startup.membase = core_memory.data();
    host_startup.memsize = int(setup.memory);
    Cbuf_Allocate();
    Cmd_RegisterBuiltins();
    if (setup.commands_first)
        setup.commands_first();
    if (!setup.game_path.empty())
        snprintf(com_game_path, sizeof com_game_path, "%s", setup.game_path.c_str());
    if (setup.host_vars)
        Host_RegisterVars();
    if (setup.console)
        Console_Setup();
    if (!setup.base_dir.empty()) {
        // Copied because host_startup keeps only a pointer, and the setup may be a temporary, as
        // in CoreTest::SetUp.
        core_base_dir = setup.base_dir;
        host_startup.basedir = core_base_dir.c_str();
        host_startup.cachedir = nullptr;
        COM_SetupSearchPath();
    }
}

void Core_Stop()
{
    // Every step is safe on a module that never started, so a test that failed half-way
    // through its start (or started nothing) still leaves the process clean.
    COM_ShutdownSearchPath();
    Console_Shutdown();
    Host_ResetState();
    Cvar_Shutdown();
    Cmd_Shutdown();
    Memory_Shutdown();
    Args_Shutdown();
    SysWin_ResetConsole();
    SysWin_SetClockSource(nullptr, 0);
    core_memory = {};
    core_argument_texts.clear();
    core_arguments.clear();
    core_base_dir.clear();
    core_started = false;
}

uint8_t* Core_Memory()
{
    return core_memory.data();
}

int64_t Core_MemorySize()
{
    return int64_t(core_memory.size());
}

std::string Core_ConsoleText(const char* separator)
{
    std::string all;
    if (!console_text || console_linewidth <= 0)
        return all;
    for (int row = 0; row < console_lines; row++) {
        // Rows lie back to back at a fixed width: with a width of 40, row 2 starts at byte 80.
        const std::string text(console_text + size_t(row) * size_t(console_linewidth), size_t(console_linewidth));
        // An all-blank row gives npos and adds nothing, not even a separator.
        const size_t last = text.find_last_not_of(' ');
        if (last != std::string::npos)
            all += text.substr(0, last + 1) + separator;
    }
    return all;
}

void Core_ClearConsole()
{
    if (console_text)
        memset(console_text, ' ', CONSOLE_TEXT_SIZE);
}

std::string Core_CommandLine()
{
    std::string line = Cmd_ArgAt(0);
    for (int i = 1; i < Cmd_ArgCount(); i++)
        line += std::string(" ") + Cmd_ArgAt(i);
    return line;
}
