// Standard content for the content kit: every 2-D file the client loads by a fixed name to
// start up and draw its screens, as pak members ready for Kit_MakePak or for writing as loose
// files. All of it is generated here: our palette and colour map, "gfx.wad" (Kit_StandardGfxLumps),
// the console background, menu titles and item plaques, menu cursor frames, text-box pieces,
// the player preview, help pages, intermission and class pictures, and the default map-shot
// and shiny images; the fixed-name sounds; the beam models.
#pragma once

#include "tools/kit/pak.h"

#include <vector>

// With `expansions`, the expansion-mode status-bar pictures are in "gfx.wad" too.
std::vector<KitPakMember> Kit_StandardGfxFiles(bool expansions = true);
// The sounds the engine plays by fixed name (menus, console, temporary entities, ambience;
// the two ambient sounds loop), under "sound/".
std::vector<KitPakMember> Kit_StandardSoundFiles();
// The models the client loads at start-up and cannot do without (the beam segments
// "progs/bolt.mdl", "progs/bolt2.mdl", "progs/bolt3.mdl").
std::vector<KitPakMember> Kit_StandardModelFiles();
// All three lists together: what a client needs to start and run a level's effects.
std::vector<KitPakMember> Kit_StandardClientFiles(bool expansions = true);
