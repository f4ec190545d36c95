// Cvar scripting commands (see cvarscript.h).
#include "foundation/cvarscript.h"

void Cvar_RegisterScriptCommands() {}
