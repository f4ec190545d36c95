// Game-program virtual machine (placeholder header: holds only what other modules need so
// far).
#pragma once

#include <cstdint>

struct Edict;

// The globals the engine reads and writes by name (the whole global block grows with the
// loader). Entity values are byte offsets from edict 0; function values index the function
// table (0 none).
struct ProgsGlobals {
    int32_t self;
    float frametime;
    int32_t ClientDisconnect;
};

// Null until a program is loaded.
extern ProgsGlobals* pr_global_struct;

void PR_RegisterCommands();
void PR_ExecuteProgram(int function);
// The program's entity value of an edict.
int32_t EDICT_TO_PROG(const Edict* edict);

// The trigger commands: calls visit for every edict from max clients + 1 up to the last
// allocated one that has a non-empty "targetname"; nothing when no program is loaded or it
// has no such field.
void ED_ForEachTargetName(void (*visit)(int number, const char* targetname));
// Sets `self` to the host player's entity and runs the edict's touch function; 0 when it has
// none.
int ED_TouchAsHostPlayer(int number);
