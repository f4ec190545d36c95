// Tracker music (placeholder header: holds only what the sound front end needs so far).
#pragma once

// Set-up of the music library, inside S_InitSystem.
void Music_Init();
// Once per mixing step: keeps the module playing and restarts the default one when it ends.
void Music_Update();
// Stops the player (also the "resetmod" command).
void Music_Stop();
// Stops the player, frees the module and shuts the library down.
void Music_Shutdown();
// Console commands "playmod", "setmodvolume", "stopmod".
void Music_PlayMod_f();
void Music_SetModVolume_f();
void Music_StopMod_f();
