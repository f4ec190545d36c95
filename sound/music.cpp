// Tracker music over libmikmod: set-up of the library, the "playmod", "setmodvolume",
// "stopmod" and "resetmod" commands, the per-frame update that restarts `smodname`'s module
// when the current one has ended, and shutdown.
// The library's output driver is its SDL one, over the same audio service as the sound
// effects (it stands in for the library's DirectSound driver); with -simsound, or when SDL is
// told to use its one-device "dummy" or "disk" driver, it is the library's no-sound driver,
// which still runs the player, so nothing reaches a device.
// Modules are looked up as "soundtrack/<name>" along the search path and read through the file
// system into the temporary hunk; the library loads them from those bytes, so pak members
// play and names that leave the game directories are refused by the file system.
// Depends on: the file system, the system layer's file handles, the hunk, cvars, commands,
// the console, the sound front end (`sound_started`, `sound_fake_output`, the cvars).
#include "sound/music.h"

#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "sound/sound.h"

#include <mikmod.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

MODULE* music_module = nullptr;
int music_initialized = 0;

// The mixing set-up the library is started with: 16-bit stereo at 44100 Hz, music mixed in
// software with interpolation.
static constexpr int MUSIC_MIX_RATE = 44100;
static constexpr int MUSIC_MIX_MODE = DMODE_16BITS | DMODE_STEREO | DMODE_SOFT_MUSIC | DMODE_INTERP;
static_assert(MUSIC_MIX_MODE == 0x20B, "the mixing mode flags");

// The library keeps its driver and loader lists for the whole process; registering them a
// second time (a sound restart) would add nothing.
static int music_registered = 0;

int Music_LibraryVolume(float volume)
{
    // Outside 0..1 the product would wrap in the library's one-byte volume: 2 would be silence.
    if (!(volume > 0.0f))
        return 0;
    if (volume >= 1.0f)
        return MUSIC_FULL_VOLUME;
    return static_cast<int>(volume * MUSIC_FULL_VOLUME);
}

// SDL's "dummy" and "disk" audio drivers give out one device only, and the effects need it:
// the library's own SDL device would take it first. The music then runs on no device, as it
// does beside the effects' silent output.
static int Music_WantsNoDevice()
{
    if (sound_fake_output)
        return 1;
    const char* driver = getenv("SDL_AUDIODRIVER");
    return driver && (strcmp(driver, "dummy") == 0 || strcmp(driver, "disk") == 0);
}

void Music_Init()
{
    if (!music_registered) {
        MikMod_RegisterDriver(Music_WantsNoDevice() ? &drv_nos : &drv_sdl);
        MikMod_RegisterAllLoaders();
        music_registered = 1;
    }
    md_mixfreq = MUSIC_MIX_RATE;
    md_mode = MUSIC_MIX_MODE;

    // The driver information text is the library's own; it only ever reaches the driver's
    // option parser, which finds no options in it.
    char* info = MikMod_InfoDriver();
    const int failed = MikMod_Init(info ? info : "");
    MikMod_free(info);
    if (failed) {
        Console_Printf("Could not initialize mikmod, reason: %s\n", MikMod_strerror(MikMod_errno));
        return;
    }
    music_initialized = 1;
}

// Reads "soundtrack/<name>" along the search path and loads it as a module; prints its title.
// Null for an empty name, a missing, refused or unreadable file, and a file the library does
// not take.
static MODULE* Music_LoadModule(const char* name)
{
    if (!name || !name[0])
        return nullptr;
    char path[MAX_OSPATH];
    const int written = snprintf(path, sizeof path, MUSIC_FOLDER "/%s", name);
    if (written < 0 || written >= int(sizeof path)) {
        Console_Printf("Module name too long: %s\n", name);
        return nullptr;
    }

    int handle;
    const int length = COM_OpenHandle(path, &handle);
    if (handle == -1)
        return nullptr;
    if (length <= 0) {
        COM_CloseHandle(handle);
        Console_Printf("%s is empty\n", path);
        return nullptr;
    }
    // The hunk reports a block it cannot give; a large file is then no module, not a fatal
    // error.
    auto* data = static_cast<uint8_t*>(Hunk_AllocTemp(length));
    if (!data) {
        COM_CloseHandle(handle);
        Console_Printf("%s is too large to load\n", path);
        return nullptr;
    }
    const int got = SysWin_ReadHandle(handle, data, length);
    COM_CloseHandle(handle);
    if (got != length) {
        Console_Printf("Couldn't read all of %s\n", path);
        return nullptr;
    }

    MODULE* module = Player_LoadMem(reinterpret_cast<const char*>(data), length, MUSIC_MAX_VOICES, 0);
    if (!module) {
        Console_Printf("Could not load %s, reason: %s\n", path, MikMod_strerror(MikMod_errno));
        return nullptr;
    }
    // The title comes from the file: it is printed as text, never used as a format.
    char* title = Player_LoadTitleMem(reinterpret_cast<const char*>(data), length);
    if (title && title[0])
        Console_Printf("%s\n", title);
    MikMod_free(title);
    return module;
}

// "playmod" with a name ("" for none): the named module, else `smodname`'s, from its start.
static void Music_PlayNamed(const char* name)
{
    // Without a running library (no output, or its start-up failed) there is nothing to load
    // into: the player would run on a driver that never opened.
    if (!sound_started || !music_initialized)
        return;
    if (music_module) {
        Player_Free(music_module);
        music_module = nullptr;
    }
    Music_Stop();

    Console_Printf("name is " MUSIC_FOLDER "/%s\n", name);
    music_module = Music_LoadModule(name);
    if (!music_module)
        music_module = Music_LoadModule(smodname.text);
    if (!music_module)
        return;
    Player_Start(music_module);
    md_musicvolume = static_cast<UBYTE>(Music_LibraryVolume(smodvolume.value));
    MikMod_Update();
}

void Music_PlayMod_f()
{
    Music_PlayNamed(Cmd_ArgCount() > 1 ? Cmd_ArgAt(1) : "");
}

void Music_Update()
{
    if (!music_module)
        return;
    if (Player_Active()) {
        MikMod_Update();
        return;
    }
    // Ended or stopped: `smodname`'s module again from its start, so the default one loops.
    Music_PlayNamed("");
}

void Music_Stop()
{
    if (music_module)
        Player_Stop();
}

void Music_SetModVolume_f()
{
    float volume = static_cast<float>(COM_ParseFloat(Cmd_ArgAt(1)));
    if (!(volume > 0.0f))
        volume = 0.0f;
    if (volume > 1.0f)
        volume = 1.0f;
    Cvar_SetNumber(smodvolume.name, volume);
    if (music_module)
        md_musicvolume = static_cast<UBYTE>(Music_LibraryVolume(volume));
}

void Music_StopMod_f()
{
    Cvar_Set(smodname.name, "");
    Music_Stop();
}

void Music_Shutdown()
{
    Music_Stop();
    if (music_module) {
        Player_Free(music_module);
        music_module = nullptr;
    }
    if (music_initialized) {
        MikMod_Exit();
        music_initialized = 0;
    }
}
