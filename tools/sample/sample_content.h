// The sample game's own content, described in code and made with the content kit: the two
// maps ("start" and "vault"), the models and sprites of the player, the two creatures, the
// weapons, missiles and items, the game's sounds, its music, and the scripted tour that the
// engine records as the shipped demo. make-sample-game writes all of it into the game folder;
// the names here are the ones the game program (tools/sample/*.kasm) uses.
// Depends on: the content kit (tools/kit).
#pragma once

#include "tools/kit/mapc.h"
#include "tools/kit/pak.h"

#include <string>
#include <vector>

// The two levels. The start map: rooms A (entrance), B (water pool), C (courtyard under the
// sky), D (lava hall with a pulsing light, a teleporter and a secret alcove) and E (the
// lift hall: a platform carries the player to the exit ledge, where a door that a button
// opens bars the exit). The vault: one hall with a slime pool and the way back to the start.
MapDescription Sample_StartMap();
MapDescription Sample_VaultMap();

// Models and sprites under "progs/" (the player model the engine loads by name among them).
std::vector<KitPakMember> Sample_ModelFiles();
// The game's sounds under "sound/".
std::vector<KitPakMember> Sample_SoundFiles();
// The tracker module under "soundtrack/" that the levels start.
std::vector<KitPakMember> Sample_MusicFiles();
constexpr const char* SAMPLE_MUSIC_NAME = "rooms.mod";

// The shipped demo: "tour.dem" in the base game folder, recorded by the engine from a
// scripted play-through of the start map. Recording runs `engine` headless in `game_dir`
// (the folder holding "yv1"); false, with the reason on stderr, when it does not come out.
constexpr const char* SAMPLE_DEMO_NAME = "tour";
std::string Sample_TourScript();
bool Sample_RecordDemo(const std::string& game_dir, const std::string& engine);
