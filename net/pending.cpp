// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "foundation/msg.h"
#include "net/net.h"

// Until the net layer gives it its storage at start-up, the incoming message is empty.
MessageBuffer net_inmessage;

#include "net/net.h"

int net_activeconnections = 0;

void NET_Init() {}
void NET_RunPollProcedures() {}
int NET_SendMessage(ksocket*, MessageBuffer*) { return -1; }
int NET_ReliableReady(ksocket*) { return 0; }
int NET_SendToAll(MessageBuffer*, int) { return 0; }
void NET_CloseConnection(ksocket*) {}
int NET_GetMessage(ksocket*) { return 0; }
void NET_ShutdownDrivers() {}
