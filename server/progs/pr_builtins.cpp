// Built-in functions: the slot table's classic set (slots 0 to 78), the join and result
// buffers, the send rule and the message writers (see pr_builtins.h).
// Numbers from the program are checked before they index anything: precache slots, light
// styles, message destinations and client numbers; a bad one is a run error of the program.
// Buffers that may not overflow are checked for room before a program's bytes go into them,
// so a program that writes too much ends its game instead of the process.

#include "server/progs/pr_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/local_client.h"
#include "common/model_table.h"
#include "common/protocol.h"
#include "common/shared_cvars.h"
#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/msg.h"
#include "foundation/rng.h"
#include "server/progs/edict.h"
#include "server/progs/pr_exec.h"
#include "server/progs/pr_strings.h"
#include "server/progs/progs.h"
#include "server/server.h"
#include "server/world.h"
#include "sound/sound.h"

namespace {

// Carries out the calls a game program makes into the engine, from moving and searching entities
// to sounds, prints and network messages. PR_InstallClassicBuiltins registers one handler per slot
// number; a handler takes its arguments through the PR_Parm calls and answers through the
// PR_Return calls or by writing the program's globals. Where an effect must reach players,
// PF_SendsMessages chooses between writing to message buffers and acting directly on the local
// client. Joined print text lives in one shared buffer, and the visible-client search keeps its
// candidate's visibility row between calls, so both hold only what the latest use left there.
constexpr double RADIANS_TO_DEGREES = 180.0 / M_PI;
// Take-damage value of entities the aim helper may lock on to.
constexpr float DAMAGE_AIM = 2.0f;
// The local sound shortcut skips sounds this far from the view entity when sp_nofarsound is set.
constexpr float FAR_SOUND_DISTANCE = 1000.0f;
// Level time between two choices of the visible-client candidate.
constexpr double CHECK_CLIENT_INTERVAL = 0.1;

// Shared by every call of PF_JoinStrings: a returned text is valid only until the next join, so a
// caller that needs it longer has to copy it.
char join_buffer[PF_JOIN_BUFFER_SIZE];
// The visibility row of the visible-client candidate, stored when it was chosen.
uint8_t check_visibility[MOD_VIS_ROW_BYTES];

EntityFields* Self()
{
    return ED_Fields(PROG_TO_EDICT(pr_sysglobals->self));
}

Edict* World()
{
    return EDICT_NUM(0);
}

int ParmInteger(int n)
{
    return Math_FloatToInt(PR_ParmFloat(n));
}

// The edict number of an entity parameter that may name a free edict (clients that are not
// connected, the start entity of a search); -1 when the value is not an edict's offset below
// the edict count.
int EntityNumberOfValue(int32_t value)
{
    // An entity value is a byte offset into the edict array, so it has to be a whole multiple of
    // the edict size. With edicts of 1000 bytes, 3000 is number 3, while 3001 is refused. The test
    // of pr_edictbytes comes before the remainder to keep the division from running on zero.
    if (value < 0 || pr_edictbytes <= 0 || value % pr_edictbytes != 0)
        return -1;
    const int number = value / pr_edictbytes;
    return number < server_state.num_edicts ? number : -1;
}

// Returns 0 for anything that is not a client. That is unambiguous because number 0 is the world,
// and clients hold edicts 1 to max_clients.
int ClientNumberOfValue(int32_t value)
{
    const int number = EntityNumberOfValue(value);
    return number >= 1 && number <= server_persistent.max_clients ? number : 0;
}

// Edict numbers of clients start at 1 and slots at 0, so client 1 uses slots[0]. Pass only a
// nonzero result of ClientNumberOfValue; 0 would index before the array.
ClientSlot* ClientSlotOf(int number)
{
    return &server_persistent.slots[number - 1];
}

// Room for size more bytes of the program's in a buffer that may not overflow; a buffer that
// may overflow (a client's reliable message) flags the overflow itself and drops the client.
void NeedRoom(MessageBuffer* buf, int size)
{
    // Filling the buffer exactly is allowed: with maxsize 1024 and 1020 bytes used, 4 more pass
    // and 5 raise the error. The check has to run before the write, with the full byte count that
    // the write adds.
    if (!buf->allowoverflow && buf->cursize + size > buf->maxsize)
        PR_ProgramError("message buffer overflow (%i of %i bytes used)", buf->cursize, buf->maxsize);
}

// The box is stored relative to the origin, so the centre is the origin plus half of mins + maxs.
// For mins z -24 and maxs z 32 the sum is 8, and the centre lies 4 above the origin.
Vector3 BoxCentre(Edict* ed)
{
    const EntityFields* f = ED_Fields(ed);
    return Math_MultiplyAdd(f->origin, 0.5f, Math_Add(f->mins, f->maxs));
}

// Index of a name among the precache entries [first, MAX) that are set; -1 when absent.
int FindPrecache(const char* const* table, int first, int count, const char* name)
{
    // Empty entries are stepped over, not taken as the end of the table. Names are compared by
    // content, since the program may hold the same name at another address.
    for (int i = first; i < count; ++i)
        if (table[i] && !strcmp(table[i], name))
            return i;
    return -1;
}

// Whole degrees of atan2, truncated, plus 360 when negative.
float WholeDegrees(double y, double x)
{
    // Truncation is toward zero and happens before the sign test: -45.7 becomes -45 and then 315,
    // while -0.5 becomes 0 and stays 0.
    float degrees = float(Math_FloatToInt(atan2(y, x) * RADIANS_TO_DEGREES));
    if (degrees < 0)
        degrees += 360;
    return degrees;
}

// The "server error" end of slots 10, 11 and 15.
[[noreturn]] void ServerErrorEnd(const char* banner, const char* text, int release_self)
{
    // The banner is used as a format and must hold exactly two "%s", for the function name and the
    // text. The name falls back to "?" when no function is running or it has no readable name.
    const char* function = pr_current_function ? PR_GetStringOrNull(pr_current_function->name) : nullptr;
    Console_Printf(banner, function ? function : "?", text);
    Edict* self = PROG_TO_EDICT(pr_sysglobals->self);
    // The fields are printed before any release, while the entity still holds the state that led
    // to the error. Host_Error then ends the game, so nothing after a call to this function runs.
    ED_PrintFields(self);
    if (release_self)
        ED_Release(self);
    Host_Error("Program error");
}

// Copies the text into a program-visible temporary string, because the callers format into local
// arrays that vanish on return. Text that does not fit is cut to PF_STRING_RESULT_SIZE - 1
// characters.
void SetResultString(const char* text)
{
    int32_t offset;
    char* out = PR_TempString(&offset);
    snprintf(out, PF_STRING_RESULT_SIZE, "%s", text);
    PR_ReturnString(offset);
}

// Prints of slots 24 and 73 to one client (parameter 0), joined from parameter 1.
void PrintToClient(int command)
{
    const int number = ClientNumberOfValue(PR_ParmInt(0));
    // A wrong target is only reported on the console here and the program goes on, whereas
    // PF_ClientCommand treats the same mistake as a run error.
    if (!number) {
        Console_Printf("tried to sprint to a non-client\n");
        return;
    }
    const char* text = PF_JoinStrings(1);
    if (PF_SendsMessages()) {
        Proto_WriteStringMessage(&ClientSlotOf(number)->message, command, text);
    } else if (command == svc_centerprint) {
        LocalClient_CenterText(text);
    } else {
        Console_Printf("%s", text);
    }
}

void PrecacheCheck(const char* name)
{
    // Precaching is limited to level loading; a later call is a run error of the program.
    if (server_state.state != SERVER_STATE_LOADING)
        PR_ProgramError("PF_Precache_*: Precache can only be done in spawn functions");
    // The cast keeps bytes from 128 up from turning negative where char is signed. An empty name
    // is refused as well, as its first byte is 0.
    const unsigned char first = static_cast<unsigned char>(name[0]);
    if (first <= ' ' || first >= 128)
        PR_ProgramError("Bad string");
}

void SetTraceGlobals(const TraceResult& trace)
{
    ProgsGlobals* g = pr_sysglobals;
    g->trace_allsolid = trace.allsolid ? 1.0f : 0.0f;
    g->trace_startsolid = trace.startsolid ? 1.0f : 0.0f;
    g->trace_fraction = trace.fraction;
    g->trace_inwater = trace.inwater ? 1.0f : 0.0f;
    g->trace_inopen = trace.inopen ? 1.0f : 0.0f;
    g->trace_endpos = trace.endpos;
    g->trace_plane_normal = trace.plane_normal;
    g->trace_plane_dist = trace.plane_dist;
    // A trace that hit no entity reports the world, so the program can read fields of trace_ent
    // without testing for a missing entity.
    g->trace_ent = EDICT_TO_PROG(trace.ent ? trace.ent : World());
}

// Team numbers of 0 or below never match, so two players without a team are not mates even with
// teamplay on.
int IsTeamMate(const EntityFields* shooter, const EntityFields* other)
{
    return teamplay.value != 0 && shooter->team > 0 && shooter->team == other->team;
}

}  // namespace

// --- Shared pieces ----------------------------------------------------------------------------

int PF_SendsMessages()
{
    // Without a local client (a dedicated server) there is nobody to act on: send.
    return !LocalClient_Present() || LocalClient_Recording() || deathmatch.value != 0 ||
           coop.value != 0;
}

// Concatenates the string arguments from number first up to the count the program passed. Text
// beyond the buffer is cut silently rather than raising an error, and the result is terminated
// even when there are no arguments.
const char* PF_JoinStrings(int first)
{
    int length = 0;
    join_buffer[0] = 0;
    for (int n = first; n < pr_argument_count && n < PROGS_MAX_PARMS; ++n) {
        const char* part = PR_ParmString(n);
        // One byte is held back for the terminator. With 10 bytes of room, a part of 15 characters
        // gives 10, after which room is 0 and the remaining parts add nothing.
        const int room = PF_JOIN_BUFFER_SIZE - 1 - length;
        const int take = int(strnlen(part, size_t(room)));
        memcpy(join_buffer + length, part, size_t(take));
        length += take;
        join_buffer[length] = 0;
    }
    return join_buffer;
}

// Turns the first argument of a message writer into a buffer: 0 the datagram, 1 the reliable
// message of the client in msg_entity, 2 the reliable datagram, 3 the sign-on buffer. For
// destination 1 the program has to set msg_entity beforehand.
MessageBuffer* PF_WriteDest()
{
    switch (ParmInteger(0)) {
    case 0:
        return &server_state.datagram;
    case 1: {
        const int number = ClientNumberOfValue(pr_sysglobals->msg_entity);
        if (!number)
            PR_ProgramError("WriteDest: not a client");
        return &ClientSlotOf(number)->message;
    }
    case 2:
        return &server_state.reliable_datagram;
    case 3:
        return &server_state.signon;
    default:
        PR_ProgramError("WriteDest: bad destination");
    }
}

void PF_SetBounds(Edict* entity, const Vector3& mins, const Vector3& maxs)
{
    // All three axes are checked before anything is stored, so a bad box leaves the entity
    // unchanged. Equal sides are accepted, which PF_AssignModel needs for its empty box.
    for (int axis = 0; axis < 3; ++axis)
        if (mins[axis] > maxs[axis])
            PR_ProgramError("backwards mins/maxs");
    EntityFields* f = ED_Fields(entity);
    f->mins = mins;
    f->maxs = maxs;
    // The size is always derived from the two corners here, and the entity is linked again because
    // its place in the world's areas depends on the box.
    f->size = Math_Subtract(maxs, mins);
    SV_LinkIntoArea(entity, 0);
}

// Swaps a flame model name for its fire counterpart when gl_particle_fire is on. The swap happens
// only if the counterpart is already precached; otherwise the given name comes back, so no
// replacement is handed out that the model table lacks.
const char* PF_FlameToFire(const char* name)
{
    if (gl_particle_fire.value == 0)
        return name;
    const char* fire = nullptr;
    if (!strcmp(name, "progs/flame.mdl"))
        fire = "progs/fire.mdl";
    else if (!strcmp(name, "progs/flame2.mdl") || !strcmp(name, "progs/flame3.mdl"))
        fire = "progs/fire2.mdl";
    if (!fire)
        return name;
    const int index = FindPrecache(server_state.model_precache, 0, SV_MAX_MODELS, fire);
    return index >= 0 ? server_state.model_precache[index] : name;
}

// Walks the clients in a ring, starting after the previous one, and skips free, dead and no-target
// entities. With 4 clients and previous 3 it tries 4, 1 and 2, then settles on 3. It also stores
// the visibility row seen from the chosen client's eyes, which PF_PickVisibleClient tests later.
int PF_NextVisibleClient(int previous)
{
    const int max_clients = server_persistent.max_clients;
    if (max_clients < 1)
        return 0;
    // The clamp guarantees that the ring passes through previous, which is what ends the loop.
    if (previous < 1)
        previous = 1;
    if (previous > max_clients)
        previous = max_clients;
    int i = previous == max_clients ? 1 : previous + 1;
    Edict* candidate;
    for (;; ++i) {
        if (i == max_clients + 1)
            i = 1;
        candidate = EDICT_NUM(i);
        // Back at the start, the previous client is taken without the health and flag tests, so
        // the result may be dead or free. PF_PickVisibleClient checks for that itself.
        if (i == previous)
            break;
        const EntityFields* f = ED_Fields(candidate);
        if (candidate->free || f->health <= 0 || (Math_FloatToInt(f->flags) & FL_NOTARGET))
            continue;
        break;
    }
    // Cleared first, so that without a world model or a row nobody counts as visible, and no bits
    // remain from the last candidate.
    memset(check_visibility, 0, sizeof check_visibility);
    ModelRecord* world = server_state.worldmodel;
    if (world && world->numleafs > 0) {
        const EntityFields* f = ED_Fields(candidate);
        const BrushLeaf* leaf = Mod_PointInLeaf(Math_Add(f->origin, f->view_ofs), world);
        const uint8_t* row = Mod_LeafVisibility(leaf, world);
        // One bit per leaf, rounded up to whole bytes: 100 leafs need 13 bytes. The cap keeps the
        // copy inside check_visibility.
        int bytes = (world->numleafs + 7) / 8;
        if (bytes > MOD_VIS_ROW_BYTES)
            bytes = MOD_VIS_ROW_BYTES;
        if (row)
            memcpy(check_visibility, row, size_t(bytes));
    }
    return i;
}

void PF_FormatFloat(char* out, int size, float value)
{
    // Whole values print without a decimal point, so 3.0 becomes "3".
    if (value == std::floor(value)) {
        // A whole value beyond the int range is written out in full instead of clamped (a
        // float holds at most 39 digits, which the result buffer takes).
        if (std::fabs(value) < 2147483648.0f)
            snprintf(out, size_t(size), "%d", Math_FloatToInt(value));
        else
            snprintf(out, size_t(size), "%.0f", double(value));
        return;
    }
    // This format gives six decimals, and the loop below strips trailing zeros: 2.25 prints as
    // "2.250000" and ends as "2.25". The loop stops while one digit still follows the point, so a
    // tiny value such as 0.00000001 ends as "0.0".
    snprintf(out, size_t(size), "%1f", double(value));
    int length = int(strlen(out));
    while (length > 1 && out[length - 1] == '0' && out[length - 2] != '.')
        out[--length] = 0;
}

void PF_FormatVector(char* out, int size, const Vector3& v)
{
    // Each component has one decimal and is padded to at least five characters: (1, -20, 300)
    // gives "'  1.0 -20.0 300.0'", quotes included.
    snprintf(out, size_t(size), "'%5.1f %5.1f %5.1f'", double(v.x), double(v.y), double(v.z));
}

int PF_ClientNumber(const Edict* entity)
{
    return ClientNumberOfValue(EDICT_TO_PROG(entity));
}

// --- Slots ------------------------------------------------------------------------------------

void PF_Unimplemented()
{
    PR_ProgramError("unimplemented builtin");
}

// 1
void PF_ComputeAxes()
{
    // The three axes go into program globals instead of a return value. PF_AutoAim later reads
    // v_forward from there, so the program has to call this first for the direction it wants to
    // aim in.
    Math_AnglesToAxes(PR_ParmVector(0), &pr_sysglobals->v_forward, &pr_sysglobals->v_right,
                      &pr_sysglobals->v_up);
}

// 2
void PF_PlaceEntity()
{
    Edict* e = PR_ParmEdict(0);
    ED_Fields(e)->origin = PR_ParmVector(1);
    // Without linking again, the world's area lists would still hold the entity at its old place.
    SV_LinkIntoArea(e, 0);
}

// 3
void PF_AssignModel()
{
    Edict* e = PR_ParmEdict(0);
    const char* name = PF_FlameToFire(PR_ParmString(1));
    const int index = FindPrecache(server_state.model_precache, 0, SV_MAX_MODELS, name);
    if (index < 0)
        PR_ProgramError("no precache: %s\n", name);
    EntityFields* f = ED_Fields(e);
    // The field takes the table's name, not the argument, so after a flame swap model and
    // modelindex still describe the same entry.
    f->model = PR_StringOffset(server_state.model_precache[index]);
    f->modelindex = float(index);
    const ModelRecord* model = server_state.models[index];
    // A precached name without a model record gets an empty box at the origin instead of keeping
    // the box of the former model.
    if (model)
        PF_SetBounds(e, model->mins, model->maxs);
    else
        PF_SetBounds(e, Vector3{0, 0, 0}, Vector3{0, 0, 0});
}

// 4
void PF_AssignSize()
{
    PF_SetBounds(PR_ParmEdict(0), PR_ParmVector(1), PR_ParmVector(2));
}

// 6
void PF_DebugBreak()
{
    Console_Printf("break statement\n");
}

// 7
void PF_RandomUnit()
{
    PR_ReturnFloat(float(Rng_Next()) / 32767.0f);
}

// 8
void PF_StartEntitySound()
{
    Edict* e = PR_ParmEdict(0);
    // Masked rather than taken as a signed remainder: a negative channel or volume from the
    // program wraps into range instead of reaching the range checks below zero.
    const int channel = ParmInteger(1) & 7;
    const char* sample = PR_ParmString(2);
    // Volume 1.0 becomes 255. A volume of 1.5 gives 382, which the mask turns into 126, so values
    // above 1 wrap and are not clamped.
    const int volume = Math_FloatToInt(double(PR_ParmFloat(3)) * 255.0) & 255;
    const float attenuation = PR_ParmFloat(4);
    const int sending = PF_SendsMessages();
    // Written as a negated range test so that a NaN attenuation, which fails both comparisons, is
    // refused too.
    if (!(attenuation >= 0 && attenuation <= 4))
        Host_Error(sending ? "SV_StartSound: attenuation = %f" : "S_StartSound: attenuation = %f",
                   double(attenuation));
    if (sending) {
        SV_StartSound(e, channel, sample, volume, attenuation);
        return;
    }
    // The search starts at 1, so a sample that sits in slot 0 is reported as not precached.
    const int index = FindPrecache(server_state.sound_precache, 1, SV_MAX_SOUNDS, sample);
    if (index < 0) {
        Console_Printf("S_StartSound: %s not precacheed\n", sample);
        return;
    }
    const Vector3 origin = BoxCentre(e);
    Vector3 view;
    // When the local client cannot give a view origin, the distance test is skipped and the sound
    // plays.
    if (sp_nofarsound.value != 0 && LocalClient_ViewOrigin(&view)) {
        if (Math_Length(Math_Subtract(origin, view)) > FAR_SOUND_DISTANCE)
            return;
    }
    sfx_t* sound = LocalClient_Sound(index);
    if (!sound)
        return;  // the local client has not loaded this sound
    S_StartSound(NUM_FOR_EDICT(e), channel, sound, origin, float(volume) / 255.0f,
                 attenuation);
}

// 9
void PF_NormalizeVec()
{
    const Vector3 v = PR_ParmVector(0);
    const float length = Math_Length(v);
    // A zero vector stays zero; dividing by its length would fill the result with invalid numbers.
    PR_ReturnVector(length == 0 ? Vector3{0, 0, 0} : Math_Scale(v, 1.0f / length));
}

// 10
void PF_ServerError()
{
    ServerErrorEnd("======SERVER ERROR in %s:\n%s\n", PF_JoinStrings(0), 0);
}

// 11
void PF_EntityError()
{
    ServerErrorEnd("======OBJECT ERROR in %s:\n%s\n", PF_JoinStrings(0), 1);
}

// 12
void PF_VecLength()
{
    PR_ReturnFloat(Math_Length(PR_ParmVector(0)));
}

// 13
void PF_VecYaw()
{
    const Vector3 v = PR_ParmVector(0);
    PR_ReturnFloat(v.x == 0 && v.y == 0 ? 0.0f : WholeDegrees(v.y, v.x));
}

// 14
void PF_SpawnEntity()
{
    PR_ReturnEdict(ED_Alloc());
}

// 15
void PF_RemoveEntity()
{
    Edict* e = PR_ParmEdict(0);
    // ServerErrorEnd does not return, so the world never reaches the release below.
    if (e == World()) {
        Console_Printf("Tries to remove world!\n");
        ServerErrorEnd("======SERVER ERROR in %s:\n%s\n", "", 0);
    }
    ED_Release(e);
}

// 16
void PF_TraceSegment()
{
    const Vector3 start = PR_ParmVector(0);
    const Vector3 end = PR_ParmVector(1);
    const int nomonsters = ParmInteger(2);
    Edict* pass = PR_ParmEdict(3);
    const Vector3 zero{0, 0, 0};
    // Equal zero corners make the box a point, so this is a line trace. The program gets the
    // outcome through the trace globals, which the next trace overwrites.
    SetTraceGlobals(SV_TraceBox(start, zero, zero, end, nomonsters, pass));
}

// 17
void PF_PickVisibleClient()
{
    // The candidate changes at most once per interval, and calls in between share it along with
    // its stored row. Each caller is still tested from its own position below.
    if (server_state.time - server_state.lastchecktime >= CHECK_CLIENT_INTERVAL) {
        server_state.lastcheck = PF_NextVisibleClient(server_state.lastcheck);
        server_state.lastchecktime = server_state.time;
    }
    const int number = server_state.lastcheck;
    if (number < 1 || number > server_persistent.max_clients || number >= server_state.num_edicts) {
        PR_ReturnEdict(World());
        return;
    }
    Edict* candidate = EDICT_NUM(number);
    // Checked on every call, because the candidate may have died or left since it was chosen.
    if (candidate->free || ED_Fields(candidate)->health <= 0) {
        PR_ReturnEdict(World());
        return;
    }
    ModelRecord* world = server_state.worldmodel;
    if (!world || !world->leafs) {
        PR_ReturnEdict(World());
        return;
    }
    const EntityFields* self = Self();
    const BrushLeaf* leaf = Mod_PointInLeaf(Math_Add(self->origin, self->view_ofs), world);
    // Rows skip leaf 0 (the solid leaf is never visible).
    const int bit = int(leaf - world->leafs) - 1;
    const int visible = bit >= 0 && bit < world->numleafs && bit / 8 < MOD_VIS_ROW_BYTES &&
                        (check_visibility[bit >> 3] & (1 << (bit & 7)));
    PR_ReturnEdict(visible ? candidate : World());
}

// 18
void PF_Find()
{
    int number = EntityNumberOfValue(PR_ParmInt(0));
    if (number < 0)
        PR_ProgramError("find: bad start entity");
    const int field = PR_ParmInt(1);
    // The field arrives as a word offset into the entity's block and is checked against the
    // block's length before it is used as an index.
    if (field < 0 || field >= ED_FieldBlockWords())
        PR_ProgramError("find: bad field %i", field);
    const char* text = PR_ParmString(2);
    // The start entity itself is excluded, so a program begins with the world and passes each
    // result back in to get the next match. The world as the answer marks the end.
    for (++number; number < server_state.num_edicts; ++number) {
        Edict* e = EDICT_NUM(number);
        if (e->free)
            continue;
        const char* value = PR_GetStringOrNull(ED_FieldWords(e)[field].i);
        if (value && !strcmp(value, text)) {
            PR_ReturnEdict(e);
            return;
        }
    }
    PR_ReturnEdict(World());
}

// 19, 76
void PF_precache_sound()
{
    const char* name = PR_ParmString(0);
    PR_ReturnInt(PR_ParmInt(0));
    PrecacheCheck(name);
    for (int i = 0; i < SV_MAX_SOUNDS; ++i) {
        if (!server_state.sound_precache[i]) {
            // The table keeps the pointer it was given, not a copy. The first empty slot ends the
            // search, so entries fill without gaps, and a name that is already there takes no
            // second slot.
            server_state.sound_precache[i] = name;
            return;
        }
        if (!strcmp(server_state.sound_precache[i], name))
            return;
    }
    PR_ProgramError("PF_precache_sound: overflow");
}

// 20, 75
void PF_precache_model()
{
    const char* given = PR_ParmString(0);
    PR_ReturnInt(PR_ParmInt(0));
    PrecacheCheck(given);
    const char* name = PF_FlameToFire(given);
    for (int i = 0; i < SV_MAX_MODELS; ++i) {
        if (!server_state.model_precache[i]) {
            // A model the program names but the game does not hold ends the game, not the
            // process; the slot stays empty.
            ModelRecord* model = Mod_FindOrLoad(name, 0);
            if (!model)
                Host_Error("Mod_NumForName: %s not found", name);
            // The name is entered only after the model has loaded, which keeps the name table and
            // the model table in step at the same index.
            server_state.model_precache[i] = name;
            server_state.models[i] = model;
            return;
        }
        if (!strcmp(server_state.model_precache[i], name))
            return;
    }
    PR_ProgramError("PF_precache_model: overflow");
}

// 21
void PF_ClientCommand()
{
    const int number = ClientNumberOfValue(PR_ParmInt(0));
    if (!number)
        PR_ProgramError("Parm 0 not a client");
    const char* text = PR_ParmString(1);
    // Host_StuffClient works on the current host_client, so it is switched for the call and put
    // back, because the code that called the program may still rely on it. The "%s" keeps percent
    // signs in the text from being read as formats.
    ClientSlot* saved = host_client;
    host_client = ClientSlotOf(number);
    Host_StuffClient("%s", text);
    host_client = saved;
}

// 22
void PF_FindInRadius()
{
    const Vector3 point = PR_ParmVector(0);
    const float radius = PR_ParmFloat(1);
    // Matches are linked through their chain fields with the world as the end mark. Each hit goes
    // in front, so hits 3, 5 and 9 come back as 9, 5, 3, world. Any chain built earlier through
    // the same entities is overwritten.
    Edict* chain = World();
    for (int number = 1; number < server_state.num_edicts; ++number) {
        Edict* e = EDICT_NUM(number);
        EntityFields* f = ED_Fields(e);
        if (e->free || f->solid == SOLID_NONE)
            continue;
        if (Math_Length(Math_Subtract(point, BoxCentre(e))) > radius)
            continue;
        f->chain = EDICT_TO_PROG(chain);
        chain = e;
    }
    PR_ReturnEdict(chain);
}

// 23
void PF_BroadcastPrint()
{
    const char* text = PF_JoinStrings(0);
    if (PF_SendsMessages())
        Host_TellAllClients("%s", text);
    else
        Console_Printf("%s", text);
}

// 24
void PF_ClientPrint()
{
    PrintToClient(svc_print);
}

// 25
void PF_DeveloperPrint()
{
    Console_DevPrintf("%s", PF_JoinStrings(0));
}

// 26
void PF_FloatToString()
{
    char text[PF_STRING_RESULT_SIZE];
    PF_FormatFloat(text, sizeof text, PR_ParmFloat(0));
    SetResultString(text);
}

// 27
void PF_VecToString()
{
    char text[PF_STRING_RESULT_SIZE];
    PF_FormatVector(text, sizeof text, PR_ParmVector(0));
    SetResultString(text);
}

// 28
void PF_PrintAllEdicts()
{
    ED_PrintEdicts_f();
}

// 29
void PF_StatementTraceOn()
{
    pr_trace_flag = 1;
}

// 30
void PF_StatementTraceOff()
{
    pr_trace_flag = 0;
}

// 31
void PF_PrintEdict()
{
    ED_PrintNumber(NUM_FOR_EDICT(PR_ParmEdict(0)));
}

// 32
void PF_WalkStep()
{
    Edict* self = PROG_TO_EDICT(pr_sysglobals->self);
    const float yaw = PR_ParmFloat(0);
    const float distance = PR_ParmFloat(1);
    // An entity that is neither on the ground nor flying or swimming cannot step, and the program
    // gets 0, just as for a blocked move.
    if (!(Math_FloatToInt(ED_Fields(self)->flags) & (FL_ONGROUND | FL_FLY | FL_SWIM))) {
        PR_ReturnFloat(0);
        return;
    }
    // Yaw is in degrees and the move is level: yaw 90 with distance 8 gives about (0, 8, 0).
    const double radians = double(yaw) * M_PI / 180.0;
    const Vector3 move{float(cos(radians) * distance), float(sin(radians) * distance), 0};
    // The step may run touch functions, which change both.
    ProgsFunction* saved_function = pr_current_function;
    const int32_t saved_self = pr_sysglobals->self;
    const int moved = SV_TryMonsterStep(self, move, 1);
    pr_current_function = saved_function;
    pr_sysglobals->self = saved_self;
    PR_ReturnFloat(moved ? 1.0f : 0.0f);
}

// 34
void PF_DropToGround()
{
    Edict* self = PROG_TO_EDICT(pr_sysglobals->self);
    EntityFields* f = ED_Fields(self);
    Vector3 end = f->origin;
    end.z -= 256;
    const TraceResult trace = SV_TraceBox(f->origin, f->mins, f->maxs, end, MOVE_NORMAL, self);
    // A fraction of 1 means there is no floor within 256 units, and allsolid means the entity is
    // stuck. In both cases it is left where it was.
    if (trace.fraction == 1 || trace.allsolid) {
        PR_ReturnFloat(0);
        return;
    }
    f->origin = trace.endpos;
    SV_LinkIntoArea(self, 0);
    f->flags = float(Math_FloatToInt(f->flags) | FL_ONGROUND);
    f->groundentity = EDICT_TO_PROG(trace.ent ? trace.ent : World());
    PR_ReturnFloat(1);
}

// 35
void PF_SetLightStyle()
{
    const int style = ParmInteger(0);
    const char* text = PR_ParmString(1);
    // The table has 64 entries; any other number is the program's error, never a write
    // outside it.
    if (style < 0 || style >= SV_MAX_LIGHTSTYLES)
        PR_ProgramError("lightstyle: style %i is not 0 to %i", style, SV_MAX_LIGHTSTYLES - 1);
    // The table keeps the program's pointer. Unless the level is active, setting the entry is all
    // that happens; otherwise connected clients are told as well.
    server_state.lightstyles[style] = text;
    if (server_state.state != SERVER_STATE_ACTIVE)
        return;
    for (int i = 0; i < server_persistent.max_clients && server_persistent.slots; ++i) {
        ClientSlot* client = &server_persistent.slots[i];
        if (client->active || client->spawned)
            Proto_WriteLightStyle(&client->message, style, text);
    }
}

// 36
void PF_RoundNearest()
{
    const double x = PR_ParmFloat(0);
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The sum is formed in double
    // because in float a value just below 0.5 plus 0.5 could round up to 1.
    PR_ReturnFloat(float(x > 0 ? std::trunc(x + 0.5) : std::trunc(x - 0.5)));
}

// 37
void PF_RoundDown()
{
    PR_ReturnFloat(std::floor(PR_ParmFloat(0)));
}

// 38
void PF_RoundUp()
{
    PR_ReturnFloat(std::ceil(PR_ParmFloat(0)));
}

// 40
void PF_CheckGround()
{
    PR_ReturnFloat(SV_HasFooting(PR_ParmEdict(0)) ? 1.0f : 0.0f);
}

// 41
// The local client's world answers (it falls back on the server's, as here without a client).
void PF_ContentsAt()
{
    const Vector3 point = PR_ParmVector(0);
    // This answer stands when the local client gives none and there is no brush world to ask.
    int contents = CONTENTS_EMPTY;
    if (!LocalClient_PointContents(point, &contents)) {
        const ModelRecord* world = server_state.worldmodel;
        if (world && world->type == ModelBrush && world->hulls[0].clipnodes)
            contents = SV_HullPointContents(&world->hulls[0], world->hulls[0].firstclipnode, point);
    }
    PR_ReturnFloat(float(contents));
}

// 43
void PF_Absolute()
{
    PR_ReturnFloat(std::fabs(PR_ParmFloat(0)));
}

// 44
void PF_AutoAim()
{
    Edict* shooter = PR_ParmEdict(0);
    const EntityFields* sf = ED_Fields(shooter);
    const Vector3 forward = pr_sysglobals->v_forward;
    const Vector3 zero{0, 0, 0};
    Vector3 start = sf->origin;
    start.z += 20;

    TraceResult trace = SV_TraceBox(start, zero, zero, Math_MultiplyAdd(start, 2048, forward),
                                    MOVE_NORMAL, shooter);
    // Something that can be hit straight ahead needs no correction, so the plain forward direction
    // is returned.
    if (trace.ent && ED_Fields(trace.ent)->takedamage == DAMAGE_AIM &&
        !IsTeamMate(sf, ED_Fields(trace.ent))) {
        PR_ReturnVector(forward);
        return;
    }

    // The cvar is the lowest accepted cosine between forward and the direction to a target. Each
    // visible target raises the bar, so the one nearest the line of fire wins, whatever its
    // distance.
    float best_dot = sv_aim.value;
    Edict* target = nullptr;
    for (int number = 1; number < server_state.num_edicts; ++number) {
        Edict* check = EDICT_NUM(number);
        const EntityFields* cf = ED_Fields(check);
        if (check->free || cf->takedamage != DAMAGE_AIM || check == shooter || IsTeamMate(sf, cf))
            continue;
        const Vector3 centre = BoxCentre(check);
        Vector3 direction = Math_Subtract(centre, start);
        Math_Normalize(&direction);
        const float dot = Math_Dot(direction, forward);
        if (dot < best_dot)
            continue;
        // The trace runs only for candidates that beat the best so far, and it must hit the
        // candidate itself; a wall or another entity in between rules it out.
        trace = SV_TraceBox(start, zero, zero, centre, MOVE_NORMAL, shooter);
        if (trace.ent == check) {
            best_dot = dot;
            target = check;
        }
    }
    if (!target) {
        PR_ReturnVector(forward);
        return;
    }
    const Vector3 d = Math_Subtract(ED_Fields(target)->origin, sf->origin);
    // Only the slope is adjusted, not the heading. With forward (1, 0, 0) and a target offset of
    // (100, 20, 50), the scaled vector is (100, 0, 50), about (0.89, 0, 0.45) once normalized.
    Vector3 aim = Math_Scale(forward, Math_Dot(d, forward));
    aim.z = d.z;
    Math_Normalize(&aim);
    PR_ReturnVector(aim);
}

// 45 (the program names the cvar: looked up by name)
void PF_CvarValue()
{
    PR_ReturnFloat(Cvar_GetValue(PR_ParmString(0)));
}

// 46
void PF_LocalCommand()
{
    // The text goes into the command buffer as given. No newline is added, so the program has to
    // supply the one that ends its command.
    Cbuf_AddText(PR_ParmString(0));
}

// 47
void PF_NextEntity()
{
    int number = EntityNumberOfValue(PR_ParmInt(0));
    if (number < 0)
        PR_ProgramError("nextent: bad entity");
    // Free edicts are skipped, and the world as the result tells the program that the list is
    // finished.
    for (++number; number < server_state.num_edicts; ++number) {
        Edict* e = EDICT_NUM(number);
        if (!e->free) {
            PR_ReturnEdict(e);
            return;
        }
    }
    PR_ReturnEdict(World());
}

// 48
void PF_SpawnParticles()
{
    const Vector3 origin = PR_ParmVector(0);
    const Vector3 direction = PR_ParmVector(1);
    const int colour = ParmInteger(2);
    const int count = ParmInteger(3);
    if (PF_SendsMessages())
        SV_WriteParticleEffect(origin, direction, colour, count);
    else
        LocalClient_ParticleEffect(origin, direction, colour, count);
}

// 49
void PF_TurnToIdealYaw()
{
    EntityFields* f = Self();
    const float current = Math_WrapAngle(f->angles.y);
    const float ideal = f->ideal_yaw;
    const float speed = f->yaw_speed;
    if (current == ideal)
        return;
    // Takes the shorter way round and then limits it to yaw_speed. From 350 to an ideal of 10 the
    // difference is -340, which becomes +20; with a speed of 15 the entity turns to 365, which is
    // then wrapped.
    float move = ideal - current;
    if (ideal > current) {
        if (move >= 180)
            move -= 360;
    } else if (move <= -180) {
        move += 360;
    }
    if (move > 0) {
        if (move > speed)
            move = speed;
    } else if (move < -speed) {
        move = -speed;
    }
    f->angles.y = Math_WrapAngle(current + move);
}

// 51
void PF_DirectionAngles()
{
    const Vector3 v = PR_ParmVector(0);
    float yaw, pitch;
    // A vertical vector has no heading, so yaw is 0. Pitch is 90 for up and 270 for down, and a
    // zero vector also gets 270.
    if (v.x == 0 && v.y == 0) {
        yaw = 0;
        pitch = v.z > 0 ? 90.0f : 270.0f;
    } else {
        yaw = WholeDegrees(v.y, v.x);
        pitch = WholeDegrees(v.z, sqrt(double(v.x) * v.x + double(v.y) * v.y));
    }
    PR_ReturnVector(Vector3{pitch, yaw, 0});
}

// 52..59
void PF_MsgByte()
{
    // The writers that follow share this order: find the destination, make sure there is room for
    // the exact number of bytes, then write. A changed encoding needs its count changed as well.
    MessageBuffer* buf = PF_WriteDest();
    NeedRoom(buf, 1);
    SZ_PutByte(buf, ParmInteger(1));
}

void PF_MsgChar()
{
    MessageBuffer* buf = PF_WriteDest();
    NeedRoom(buf, 1);
    SZ_PutChar(buf, ParmInteger(1));
}

void PF_MsgShort()
{
    MessageBuffer* buf = PF_WriteDest();
    NeedRoom(buf, 2);
    SZ_PutShort(buf, ParmInteger(1));
}

void PF_MsgLong()
{
    MessageBuffer* buf = PF_WriteDest();
    NeedRoom(buf, 4);
    SZ_PutLong(buf, ParmInteger(1));
}

void PF_MsgCoord()
{
    MessageBuffer* buf = PF_WriteDest();
    NeedRoom(buf, 2);
    SZ_PutCoord(buf, PR_ParmFloat(1));
}

void PF_MsgAngle()
{
    MessageBuffer* buf = PF_WriteDest();
    NeedRoom(buf, 1);
    SZ_PutAngle(buf, PR_ParmFloat(1));
}

void PF_MsgString()
{
    MessageBuffer* buf = PF_WriteDest();
    const char* text = PR_ParmString(1);
    // The extra byte is for the terminating zero that is sent with the text.
    NeedRoom(buf, int(strlen(text)) + 1);
    SZ_PutString(buf, text);
}

void PF_MsgEntity()
{
    MessageBuffer* buf = PF_WriteDest();
    // Decoded without requiring a live entity, so a message can name a free edict, such as the
    // slot of a client that is not connected.
    const int number = EntityNumberOfValue(PR_ParmInt(1));
    if (number < 0)
        PR_ProgramError("WriteEntity: bad entity");
    NeedRoom(buf, 2);
    SZ_PutShort(buf, number);
}

// 68, 77
void PF_IgnorePrecache()
{
    // Hands the name back without loading or recording anything.
    PR_ReturnInt(PR_ParmInt(0));
}

// 69
void PF_FreezeAsStatic()
{
    Edict* e = PR_ParmEdict(0);
    const EntityFields* f = ED_Fields(e);
    EntityBaselineMsg statik{};
    statik.modelindex = SV_ModelIndex(PR_GetStringOrNull(f->model));
    statik.frame = Math_FloatToInt(f->frame);
    statik.colormap = Math_FloatToInt(f->colormap);
    statik.skin = Math_FloatToInt(f->skin);
    statik.origin = f->origin;
    statik.angles = f->angles;
    NeedRoom(&server_state.signon, 13);
    Proto_WriteSpawnStatic(&server_state.signon, statik);
    // Released only after its values have been written, because f points into this edict. From
    // then on it exists only as a record in the sign-on buffer.
    ED_Release(e);
}

// 70
void PF_QueueLevelChange()
{
    // Only the first accepted request counts while the flag is set. The flag is raised after the
    // name check, so a refused name does not block a later valid one.
    if (server_persistent.changelevel_issued)
        return;
    const char* map = PR_ParmString(0);
    // The name becomes part of a command line: one that could end the line or reach outside
    // the maps folder is refused instead.
    if (!SV_IsSafeMapName(map)) {
        Console_Printf("changelevel: bad map name refused\n");
        return;
    }
    server_persistent.changelevel_issued = 1;
    // The command word, its space, the newline and the terminator take 14 bytes, so a name of up
    // to SV_NAME_SIZE characters keeps its newline.
    char line[SV_NAME_SIZE + 16];
    snprintf(line, sizeof line, "changelevel %s\n", map);
    Cbuf_AddText(line);
}

// 72
void PF_AssignCvar()
{
    Cvar_Set(PR_ParmString(0), PR_ParmString(1));
}

// 73
void PF_ClientCenterPrint()
{
    PrintToClient(svc_centerprint);
}

// 74
void PF_StaticSound()
{
    const Vector3 origin = PR_ParmVector(0);
    const char* sample = PR_ParmString(1);
    const float volume = PR_ParmFloat(2);
    const float attenuation = PR_ParmFloat(3);
    int index = -1;
    // Unlike FindPrecache, this search includes slot 0 and stops at the first empty entry.
    for (int i = 0; i < SV_MAX_SOUNDS && server_state.sound_precache[i]; ++i) {
        if (!strcmp(server_state.sound_precache[i], sample)) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        Console_Printf("no precache: %s\n", sample);
        return;
    }
    StaticSoundMsg sound{};
    sound.origin = origin;
    sound.sound_index = index;
    // Both values become scaled integers for the message: volume 1.0 is sent as 255 and
    // attenuation 1 as 64.
    sound.volume = Math_FloatToInt(double(volume) * 255.0);
    sound.attenuation = Math_FloatToInt(double(attenuation) * 64.0);
    NeedRoom(&server_state.signon, 10);
    Proto_WriteStaticSound(&server_state.signon, sound);
}

// 78
void PF_LoadSpawnParms()
{
    const int number = ClientNumberOfValue(PR_ParmInt(0));
    if (!number)
        PR_ProgramError("Entity is not a client");
    const ClientSlot* client = ClientSlotOf(number);
    // Copies the client's saved values into the program's globals, where its spawn code can read
    // them.
    for (int i = 0; i < SV_SPAWN_PARMS; ++i)
        pr_sysglobals->spawn_parms[i] = client->spawn_parms[i];
}

// --- The table --------------------------------------------------------------------------------

void PR_InstallClassicBuiltins()
{
    // The position in this list is the slot number a program calls, so entries must not be moved
    // or left out. Slots without a function hold PF_Unimplemented, which turns a call into a run
    // error instead of a jump through a null pointer.
    static const BuiltinFunction classic[PF_CLASSIC_SLOTS] = {
        PF_Unimplemented,      // 0
        PF_ComputeAxes,        // 1
        PF_PlaceEntity,        // 2
        PF_AssignModel,        // 3
        PF_AssignSize,         // 4
        PF_Unimplemented,      // 5
        PF_DebugBreak,         // 6
        PF_RandomUnit,         // 7
        PF_StartEntitySound,   // 8
        PF_NormalizeVec,       // 9
        PF_ServerError,        // 10
        PF_EntityError,        // 11
        PF_VecLength,          // 12
        PF_VecYaw,             // 13
        PF_SpawnEntity,        // 14
        PF_RemoveEntity,       // 15
        PF_TraceSegment,       // 16
        PF_PickVisibleClient,  // 17
        PF_Find,               // 18
        PF_precache_sound,     // 19
        PF_precache_model,     // 20
        PF_ClientCommand,      // 21
        PF_FindInRadius,       // 22
        PF_BroadcastPrint,     // 23
        PF_ClientPrint,        // 24
        PF_DeveloperPrint,     // 25
        PF_FloatToString,      // 26
        PF_VecToString,        // 27
        PF_PrintAllEdicts,     // 28
        PF_StatementTraceOn,   // 29
        PF_StatementTraceOff,  // 30
        PF_PrintEdict,         // 31
        PF_WalkStep,           // 32
        PF_Unimplemented,      // 33
        PF_DropToGround,       // 34
        PF_SetLightStyle,      // 35
        PF_RoundNearest,       // 36
        PF_RoundDown,          // 37
        PF_RoundUp,            // 38
        PF_Unimplemented,      // 39
        PF_CheckGround,        // 40
        PF_ContentsAt,         // 41
        PF_Unimplemented,      // 42
        PF_Absolute,           // 43
        PF_AutoAim,            // 44
        PF_CvarValue,          // 45
        PF_LocalCommand,       // 46
        PF_NextEntity,         // 47
        PF_SpawnParticles,     // 48
        PF_TurnToIdealYaw,     // 49
        PF_Unimplemented,      // 50
        PF_DirectionAngles,    // 51
        PF_MsgByte,            // 52
        PF_MsgChar,            // 53
        PF_MsgShort,           // 54
        PF_MsgLong,            // 55
        PF_MsgCoord,           // 56
        PF_MsgAngle,           // 57
        PF_MsgString,          // 58
        PF_MsgEntity,          // 59
        PF_Unimplemented,      // 60
        PF_Unimplemented,      // 61
        PF_Unimplemented,      // 62
        PF_Unimplemented,      // 63
        PF_Unimplemented,      // 64
        PF_Unimplemented,      // 65
        PF_Unimplemented,      // 66
        SV_StepTowardGoal,     // 67
        PF_IgnorePrecache,     // 68
        PF_FreezeAsStatic,     // 69
        PF_QueueLevelChange,   // 70
        PF_Unimplemented,      // 71
        PF_AssignCvar,         // 72
        PF_ClientCenterPrint,  // 73
        PF_StaticSound,        // 74
        PF_precache_model,     // 75
        PF_precache_sound,     // 76
        PF_IgnorePrecache,     // 77
        PF_LoadSpawnParms,     // 78
    };
    for (int slot = 0; slot < PF_CLASSIC_SLOTS; ++slot)
        PR_RegisterBuiltin(slot, classic[slot]);
}
