// The records of the cvars both ends read (see shared_cvars.h); each is registered by the
// module that lists it, as before.
#include "common/shared_cvars.h"

ConsoleVar r_efflies = {"r_efflies", "2", CVAR_FLAG_ARCHIVE};
ConsoleVar mod_handicap = {"mod_handicap", "0"};
ConsoleVar mod_showbbox = {"mod_showbbox", "0"};
ConsoleVar mod_showlight = {"mod_showlight", "0"};
ConsoleVar mod_cityofangels = {"mod_cityofangels", "0"};
ConsoleVar mod_progs = {"mod_progs", "game.dat"};
ConsoleVar gl_particle_fire = {"gl_particle_fire", "1", CVAR_FLAG_ARCHIVE};
