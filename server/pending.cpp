// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "server/progs/progs.h"
#include "server/progs/edict.h"
#include "server/server.h"
#include "server/progs/pr_strings.h"
#include "server/protocol.h"

#include "foundation/cmd.h"
#include "foundation/host.h"
