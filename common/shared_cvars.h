// Cvars both ends read: the client and the renderer register them (their records list them),
// the server reads them too (the game program, the entity spawner, the debug boxes). Their
// records live here, below both, so that the server reads them without the client's or the
// renderer's headers. A dedicated server never registers them: they keep their zero number
// and default text there.
// Owns: the records of mod_progs, mod_handicap, mod_showbbox, mod_showlight,
// mod_cityofangels, r_efflies (registered by the client) and gl_particle_fire (registered by
// the renderer).
// Depends on: cvars.
#pragma once

#include "foundation/cvar.h"

extern ConsoleVar mod_progs;
extern ConsoleVar mod_handicap;
extern ConsoleVar mod_showbbox;
extern ConsoleVar mod_showlight;
extern ConsoleVar mod_cityofangels;
extern ConsoleVar r_efflies;
extern ConsoleVar gl_particle_fire;
