// Placeholders for this subsystem's entry points that other subsystems call before it is
// built. Each one does nothing and returns the neutral value.

#include "server/progs/progs.h"
#include "server/progs/edict.h"
#include "server/server.h"
#include "server/progs/pr_strings.h"
#include "server/protocol.h"

#include "foundation/cmd.h"
#include "foundation/host.h"

// Until the host commands land, stand-ins for the few a level and a sign-on cannot do
// without: "quit" (nothing else could end the program), "map" (a dedicated server could start
// nothing), and the three sign-on steps a client sends.
static void Placeholder_Map_f()
{
    if (Cmd_ArgCount() != 2 || cmd_origin != CMDORIGIN_LOCAL)
        return;
    SpawnServer(Cmd_ArgAt(1));
}

static void Placeholder_Prespawn_f()
{
    if (cmd_origin == CMDORIGIN_LOCAL || !host_client || host_client->spawned)
        return;
    SV_QueueSignon(host_client);
}

static void Placeholder_Spawn_f()
{
    if (cmd_origin == CMDORIGIN_LOCAL || !host_client || host_client->spawned)
        return;
    ClientSlot* client = host_client;
    Edict* player = client->player_edict;
    MessageBuffer* message = &client->message;
    SZ_Reset(message);
    ED_ClearFields(player);
    EntityFields* fields = ED_Fields(player);
    fields->colormap = float(NUM_FOR_EDICT(player));
    fields->team = float((client->colours & 15) + 1);
    fields->netname = PR_StringOffset(client->name);
    for (int i = 0; i < SV_SPAWN_PARMS; i++)
        pr_global_struct->spawn_parms[i] = client->spawn_parms[i];
    pr_global_struct->time = float(server_state.time);
    pr_global_struct->self = EDICT_TO_PROG(player);
    PR_ExecuteProgram(pr_global_struct->ClientConnect);
    PR_ExecuteProgram(pr_global_struct->PutClientInServer);

    Proto_WriteTime(message, float(server_state.time));
    for (int i = 0; i < server_persistent.max_clients; i++) {
        const ClientSlot* slot = &server_persistent.slots[i];
        Proto_WriteUpdateName(message, i, slot->name);
        Proto_WriteUpdateFrags(message, i, slot->old_frags);
        Proto_WriteUpdateColors(message, i, slot->colours);
    }
    for (int i = 0; i < SV_MAX_LIGHTSTYLES; i++)
        Proto_WriteLightStyle(message, i, server_state.lightstyles[i] ? server_state.lightstyles[i] : "");
    Proto_WriteUpdateStat(message, STAT_TOTALSECRETS, int(pr_global_struct->total_secrets));
    Proto_WriteUpdateStat(message, STAT_TOTALMONSTERS, int(pr_global_struct->total_monsters));
    Proto_WriteUpdateStat(message, STAT_SECRETS, int(pr_global_struct->found_secrets));
    Proto_WriteUpdateStat(message, STAT_MONSTERS, int(pr_global_struct->killed_monsters));
    Proto_WriteSetAngle(message, {fields->angles.x, fields->angles.y, 0});
    SV_WritePlayerData(player, message);
    Proto_WriteSignonNum(message, SIGNON_SPAWN);
    client->send_signon = 1;
}

static void Placeholder_Begin_f()
{
    if (cmd_origin == CMDORIGIN_LOCAL || !host_client)
        return;
    host_client->spawned = 1;
}

void Host_RegisterCommands()
{
    Cmd_AddCommand("quit", Host_QuitRequest_f);
    Cmd_AddCommand("map", Placeholder_Map_f);
    Cmd_AddCommand("prespawn", Placeholder_Prespawn_f);
    Cmd_AddCommand("spawn", Placeholder_Spawn_f);
    Cmd_AddCommand("begin", Placeholder_Begin_f);
}
