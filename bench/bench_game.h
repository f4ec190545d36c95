// The game folder of the benchmarks that load maps as a client does (map_load_bench,
// render_bench): a fresh base folder under the temporary one holding the sample game, written
// by make-sample-game, and the content kit's large grid of rooms as a loose map beside it; the
// engine started on that folder as far as the model table; and the offscreen window with its
// context closed again at the end.
// Header only: every .cpp of bench/ is a program of its own.
// Depends on: the engine's start-up pieces (foundation, host, render), platform/window.h, the
// content kit's map compiler.
#pragma once

#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "foundation/zone.h"
#include "host/engine.h"
#include "platform/window.h"
#include "render/gl_model.h"
#include "render/vid.h"
#include "tools/kit/bytes.h"
#include "tools/kit/mapc.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef KELVO_MAKE_SAMPLE_GAME
#error "the bench needs the path of make-sample-game"
#endif

constexpr int BENCH_GRID_ROWS = 24;
constexpr int BENCH_GRID_COLUMNS = 24;
constexpr const char* BENCH_GRID_MAP = "maps/grid.bsp";
constexpr const char* BENCH_SAMPLE_MAP = "maps/start.bsp";

// A folder of its own under the temporary one, "kelvo-NAME-TIME".
inline std::filesystem::path Bench_TempBase(const char* name)
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return std::filesystem::temp_directory_path() / (std::string("kelvo-") + name + "-" + std::to_string(now));
}

// The sample game (its archive and loose files) in `base`, and the grid map as a loose file
// beside it; the map's size in `grid_bytes`. False, with what failed in `error`.
inline bool Bench_MakeGame(const std::filesystem::path& base, size_t* grid_bytes, std::string* error)
{
    const std::string command = std::string("'") + KELVO_MAKE_SAMPLE_GAME + "' '" + base.string() + "' >/dev/null";
    if (std::system(command.c_str()) != 0) {
        *error = "cannot make the sample game in " + base.string();
        return false;
    }
    MapCompiled map;
    std::string why;
    if (!MapC_Compile(MapC_RoomGrid(BENCH_GRID_ROWS, BENCH_GRID_COLUMNS), map, &why) ||
        !Kit_WriteFile((base / "yv1" / BENCH_GRID_MAP).string(), map.bsp)) {
        *error = "cannot make the grid map: " + why;
        return false;
    }
    *grid_bytes = map.bsp.size();
    return true;
}

// The engine's start-up up to the model table, on `memory` and the base folder `basedir`
// (both kept by the caller for as long as the engine runs).
inline void Bench_StartEngine(std::vector<uint8_t>& memory, const char* basedir)
{
    static const char* argv[1] = {""};
    Memory_Init(memory.data(), int64_t(memory.size()));
    // The engine's tables (model formats, bridges, hooks), as the program installs them.
    Host_InstallHooks();
    host_startup.membase = memory.data();
    host_startup.memsize = int(memory.size());
    Args_Init(1, argv);
    Cbuf_Allocate();
    Cmd_RegisterBuiltins();
    Host_RegisterVars();
    Console_Setup();
    host_startup.basedir = basedir;
    COM_SetupSearchPath();
    Mod_Startup();
}

// The context and the window, if they are open.
inline void Bench_CloseContext()
{
    if (!vid_gl_context)
        return;
    vid_gl_context = 0;
    Plat_GLDeleteContext();
    Plat_WindowClose();
    Plat_WindowShutdown();
}
