// Game program: the compiled program file the server loads for every level, the layout of its
// global block and of the entity fields as the engine reads them, the server entity record
// `Edict` with the conversions between edict numbers, edicts and the program's entity values,
// the optional fields found by name, definition look-ups, and the VM's console commands.
// The file is decoded field by field (little-endian) into host-order arrays on the hunk, and
// every offset, count and operand in it is checked once at load time, so the interpreter can
// index the global block without further tests.
// Depends on: the file system (loading), memory (hunk), CRC-16, cvars and commands, the
// console, the server state (the edict array), the interpreter (pr_exec.h), the program's
// strings (pr_strings.h), the edict text output (edict.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/protocol.h"
#include "foundation/common.h"
#include "foundation/mathlib.h"
#include "server/progs/edict_record.h"

struct ConsoleVar;

// --- The program file ---------------------------------------------------------------------

constexpr int32_t PROGS_LAYOUT_STANDARD = 5927;
constexpr int32_t PROGS_LAYOUT_EXTENDED = 65093;

constexpr int PROGS_HEADER_WORDS = 15;
constexpr int PROGS_HEADER_SIZE = PROGS_HEADER_WORDS * 4;
constexpr int PROGS_STATEMENT_SIZE = 8;
constexpr int PROGS_DEF_SIZE = 8;
constexpr int PROGS_FUNCTION_SIZE = 36;

// Parameters of a call: at most 8, each at most a vector's 3 words; parameter n lives at
// global word PROGS_OFS_PARM0 + 3n.
constexpr int PROGS_MAX_PARMS = 8;
constexpr int PROGS_MAX_PARM_SIZE = 3;

// Words the engine reads at fixed places: a program must have at least this many globals and
// entity fields. Fields up to PROGS_ENGINE_FIELD_WORDS are read by the engine (words 110 and
// 111 of the extended layout), so every edict's field block is at least that long even when
// the program's own count is smaller; the extra words stay zero.
constexpr int PROGS_SYSTEM_GLOBALS = 92;
constexpr int PROGS_SYSTEM_FIELDS = 105;
constexpr int PROGS_ENGINE_FIELD_WORDS = 112;

// Operands are 16-bit word indexes, so no global block can be larger.
constexpr int PROGS_MAX_GLOBALS = 32768;

// Definition type codes; the low 15 bits of a definition's type.
enum ProgsType : uint16_t {
    PROGS_TYPE_VOID = 0,
    PROGS_TYPE_STRING = 1,
    PROGS_TYPE_FLOAT = 2,
    PROGS_TYPE_VECTOR = 3,
    PROGS_TYPE_ENTITY = 4,
    PROGS_TYPE_FIELD = 5,
    PROGS_TYPE_FUNCTION = 6,
    PROGS_TYPE_POINTER = 7,
};
// Set in a global definition's type: the global is written to save games.
constexpr uint16_t DEF_SAVEGLOBAL = 0x8000;
// Words a value of the type code takes (3 for a vector, 1 for every other code).
int PR_TypeWords(int type);

// The header, in host order, in file order.
struct ProgsHeader {
    int32_t version;
    int32_t layout_crc;
    int32_t statements_ofs, statements_count;
    int32_t globaldefs_ofs, globaldefs_count;
    int32_t fielddefs_ofs, fielddefs_count;
    int32_t functions_ofs, functions_count;
    int32_t strings_ofs, strings_size;
    int32_t globals_ofs, globals_count;
    int32_t entity_fields;
};

// One statement: operands are global word indexes, except the branch displacement of IF and
// IFNOT (b) and GOTO (a).
struct ProgsStatement {
    uint16_t op;
    int16_t a, b, c;
};

struct ProgsDef {
    uint16_t type;    // low 15 bits the type code, DEF_SAVEGLOBAL
    uint16_t offset;  // word offset into the global block or the entity fields
    int32_t name;     // string offset
};

struct ProgsFunction {
    int32_t first_statement;  // -k: built-in k
    int32_t parm_start;       // first global word of the locals
    int32_t locals;           // words of locals (parameters included)
    int32_t profile;          // statements run while current
    int32_t name;             // string offset
    int32_t file;             // string offset of the source file name
    int32_t numparms;
    uint8_t parm_size[PROGS_MAX_PARMS];
};

// A word of the global block or of the entity fields, seen as either of its two types.
union ProgsWord {
    float f;
    int32_t i;
};

// --- The global block as the engine reads it (words 0..91) ---------------------------------

enum ProgsGlobalOffset {
    PROGS_OFS_RETURN = 1,  // 1..3
    PROGS_OFS_PARM0 = 4,   // parameter n at 4 + 3n
};

struct ProgsGlobals {
    int32_t unused_word;
    Vector3 return_value;
    Vector3 parms[PROGS_MAX_PARMS];
    int32_t self;
    int32_t other;
    int32_t world;
    float time;
    float frametime;
    float force_retouch;
    int32_t mapname;  // string
    float deathmatch;
    float coop;
    float teamplay;
    float serverflags;
    float total_secrets;
    float total_monsters;
    float found_secrets;
    float killed_monsters;
    float spawn_parms[16];
    Vector3 v_forward;
    Vector3 v_up;
    Vector3 v_right;
    float trace_allsolid;
    float trace_startsolid;
    float trace_fraction;
    Vector3 trace_endpos;
    Vector3 trace_plane_normal;
    float trace_plane_dist;
    int32_t trace_ent;
    float trace_inopen;
    float trace_inwater;
    int32_t msg_entity;
    // Functions the engine calls.
    int32_t main;
    int32_t StartFrame;
    int32_t PlayerPreThink;
    int32_t PlayerPostThink;
    int32_t ClientKill;
    int32_t ClientConnect;
    int32_t PutClientInServer;
    int32_t ClientDisconnect;
    int32_t SetNewParms;
    int32_t SetChangeParms;
};
static_assert(sizeof(ProgsGlobals) == PROGS_SYSTEM_GLOBALS * 4);

// The entity fields and the server entity: server/progs/edict_record.h.
static_assert(sizeof(EntityFields) == PROGS_ENGINE_FIELD_WORDS * 4);

// Bytes from one edict to the next: the header and the field block (at least
// PROGS_ENGINE_FIELD_WORDS words), rounded to 8. Set by every load.
extern int pr_edictbytes;

inline ProgsWord* ED_FieldWords(Edict* edict)
{
    return reinterpret_cast<ProgsWord*>(reinterpret_cast<uint8_t*>(edict) + EDICT_HEADER_SIZE);
}
// The edict after this one in the array.
inline Edict* NEXT_EDICT(Edict* edict)
{
    return reinterpret_cast<Edict*>(reinterpret_cast<uint8_t*>(edict) + pr_edictbytes);
}

// Number -> edict; a number outside 0 .. max edicts - 1 is Host_Error "EDICT_NUM: bad number %i".
Edict* EDICT_NUM(int number);
// Edict -> number; a pointer outside the edicts in use is fatal "NUM_FOR_EDICT: bad pointer",
// and a run error of the program while the program runs.
int NUM_FOR_EDICT(const Edict* edict);
// The program's entity value of an edict (its byte offset from edict 0).
int32_t EDICT_TO_PROG(const Edict* edict);
// A program entity value -> edict. A value that is not the offset of an edict in use is a run
// error of the program ("bad entity value %i").
Edict* PROG_TO_EDICT(int32_t value);
// 1 when the value designates an edict in use below the edict count.
int PR_IsEntityValue(int32_t value);

// --- The loaded program ----------------------------------------------------------------------

extern ProgsHeader* pr_header;  // null until a program is loaded
extern ProgsStatement* pr_statements;
extern ProgsFunction* pr_functions;
extern ProgsDef* pr_globaldefs;
extern ProgsDef* pr_fielddefs;
extern ProgsWord* pr_globals;
extern ProgsGlobals* pr_sysglobals;
// The same pointer under the name the host code uses.
inline ProgsGlobals*& pr_global_struct = pr_sysglobals;
// CRC-16 of the whole file, sent in the server banner.
extern uint16_t pr_progcrc;
// 1.0 for the standard layout, 0.0 for the extended one. Never registered: the console cannot
// show or set it; the client's static-entity parser reads its value.
extern ConsoleVar old_progsdat;

// Byte offsets into EntityFields of the optional fields; 0 when the program has none.
struct ProgsOptionalFields {
    int ammo_shells1, ammo_nails1, ammo_lava_nails, ammo_rockets1, ammo_multi_rockets,
        ammo_cells1, ammo_plasma;
    int nodrawtoclient, drawonlytoclient, renderamt, scale, glow_size, glow_red, glow_green,
        glow_blue;
    int alpha;
    int items2;
    int gravity;
    int gravityorg;
    int autoanimagic, autoanimagic_lowframe;
    int targetname;
};
extern ProgsOptionalFields pr_optional;
// The float at an optional field's byte offset; 0 when the program has no such field.
float ED_OptionalFloat(Edict* edict, int byte_offset);

// Cvars for the game program (the engine reads none of them).
extern ConsoleVar nomonsters, gamecfg, scratch1, scratch2, scratch3, scratch4, savedgamecfg,
    saved1, saved2, saved3, saved4;

// Loads the program named by `mod_progs` ("progs.dat" when that is missing). A file that is not
// a well-formed program is refused with Host_Error (an unknown layout value and a saved field
// definition too: the file is content, and a bad one ends the level that loads it); only no
// program file at all is fatal.
void PR_LoadProgs();
// Decodes a program held in memory (the file's bytes): what PR_LoadProgs does after reading
// the file. Exposed so that the file's checks can be driven directly.
void PR_LoadProgsFromMemory(const uint8_t* data, int size);
// Registers "edict", "edicts", "edictcount", "profile" and the eleven cvars.
void PR_RegisterCommands();
void PR_FindOptionalFields();

// Look-ups: linear from the first entry, exact names, first match wins; null when absent.
ProgsDef* ED_FieldByName(const char* name);
ProgsDef* ED_GlobalByName(const char* name);
ProgsFunction* ED_FunctionByName(const char* name);
// The function's index in the function table (0 when absent: 0 is never a function).
int ED_FunctionIndexByName(const char* name);
// Byte offset of a field in EntityFields, 0 when absent.
int ED_FieldOffsetByName(const char* name);
// The first definition at a word offset, or null.
ProgsDef* ED_GlobalAtOffset(int offset);
ProgsDef* ED_FieldAtOffset(int offset);

// The trigger commands: calls visit for every edict from max clients + 1 up to the last
// allocated one that has a non-empty "targetname"; nothing when no program is loaded or it
// has no such field.
void ED_ForEachTargetName(void (*visit)(int number, const char* targetname));
// Sets `self` to the host player's entity and runs the edict's touch function; 0 when it has
// none.
int ED_TouchAsHostPlayer(int number);

// Console commands.
void ED_PrintEdict_f();
void ED_PrintEdicts_f();
void ED_CountEdicts_f();

// The interpreter comes with the program: PR_ExecuteProgram and the call helpers.
#include "server/progs/pr_exec.h"
