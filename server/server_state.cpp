// The server's records (see server_state.h).
#include "server/server_state.h"

ServerState server_state;
ServerPersistent server_persistent;
