// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "server/progs/progs.h"
#include "server/progs/edict.h"
#include "server/server.h"

#include "foundation/cmd.h"
#include "foundation/host.h"

// Until the host commands land, only "quit" exists: without it nothing could end the program.
void Host_RegisterCommands()
{
    Cmd_AddCommand("quit", Host_QuitRequest_f);
}
