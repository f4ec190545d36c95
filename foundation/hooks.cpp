// The foundation's calls up (see hooks.h): the table itself, empty until the engine fills it.
#include "foundation/hooks.h"

HostHooks host_hooks = {};
