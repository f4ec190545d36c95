// Tracker music: one module at a time from the "soundtrack" folder of the search path, played
// by libmikmod, which mixes and outputs it itself through its own driver. The sound front end
// sets the library up (Music_Init inside S_InitSystem), drives it once per mixing step
// (Music_Update from S_MixAhead), stops it with every S_StopAllChannels and shuts it down
// with the sound system. Everything runs on the main thread.
// Module bytes are read through the file system and handed to the library from memory, so
// pak members play and names that leave the game directories are refused.
// Depends on: the file system, commands and cvars (`smodname`, `smodvolume`, registered by
// the sound front end), the console, the hunk (the file's bytes while the library reads them).
#pragma once

struct MODULE;

// Modules load with this many voices.
constexpr int MUSIC_MAX_VOICES = 128;
// The library's full music volume; `smodvolume` 1 gives this.
constexpr int MUSIC_FULL_VOLUME = 128;
// Folder of the search path that holds the modules.
#define MUSIC_FOLDER "soundtrack"

// The loaded module, null when none.
extern MODULE* music_module;
// 1 once the library started (MikMod_Init succeeded) and until Music_Shutdown.
extern int music_initialized;

// Set-up of the music library, inside S_InitSystem. With -simsound (or SDL's one-device
// dummy or disk audio driver) the library gets its no-sound driver.
void Music_Init();
// Once per mixing step: keeps the module playing and restarts the default one when it ends.
void Music_Update();
// Stops the player (also the "resetmod" command).
void Music_Stop();
// Stops the player, frees the module and shuts the library down.
void Music_Shutdown();
// Console commands "playmod" [name], "setmodvolume" volume, "stopmod".
void Music_PlayMod_f();
void Music_SetModVolume_f();
void Music_StopMod_f();
// The library's music volume for a volume between 0 and 1 (outside values are clamped).
int Music_LibraryVolume(float volume);
