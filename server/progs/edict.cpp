// Edicts, entity text and map spawning: allocation and release, the entity-text parser, the
// spawning of a map's entities with the engine's class conversions, static entities, and the
// console and save texts of edicts, globals and values (see edict.h).
#include "server/progs/edict.h"

#include <cstdlib>
#include <cstring>

#include "common/protocol.h"
#include "common/shared_cvars.h"
#include "foundation/common.h"
#include "foundation/console.h"
#include "foundation/cvar.h"
#include "foundation/host.h"
#include "foundation/host_error.h"
#include "foundation/msg.h"
#include "foundation/rng.h"
#include "foundation/sys.h"
#include "server/progs/pr_exec.h"
#include "server/progs/pr_strings.h"
#include "server/server.h"
#include "server/world.h"

int ed_inhibited_count;

namespace {

// Spawn-flag bits of the filter.
constexpr int SPAWNFLAG_NOT_EASY = 0x100;
constexpr int SPAWNFLAG_NOT_MEDIUM = 0x200;
constexpr int SPAWNFLAG_NOT_HARD = 0x400;
constexpr int SPAWNFLAG_NOT_DEATHMATCH = 0x800;
// Effects bits the full-table passes of ED_Alloc read.
constexpr int EFFECT_REUSABLE = 0x10;  // the program marks an entity the engine may take
constexpr int EFFECT_KEEP = 8;         // never taken by the last pass
// The classic built-in that precaches a model.
constexpr int BUILTIN_PRECACHE_MODEL = 20;
// Size of the value texts.
constexpr int VALUE_TEXT_SIZE = 1024;
// PR_GlobalText and PR_GlobalNameText hold at most this many characters.
constexpr int GLOBAL_TEXT_MAX = 127;
// The field printout goes to the console whenever this much has gathered.
constexpr int PRINT_PIECE = 4096;

Edict* World() { return EDICT_NUM(0); }

int Number(const Edict* ed)
{
    return int((reinterpret_cast<const uint8_t*>(ed) -
                reinterpret_cast<const uint8_t*>(server_state.edicts)) /
               pr_edictbytes);
}

// The edict number of a program entity value, or -1 when the value is not the offset of any
// edict of the array.
int EntityValueNumber(int32_t value)
{
    if (pr_edictbytes <= 0 || value < 0 || value % pr_edictbytes)
        return -1;
    const int number = value / pr_edictbytes;
    return number < MAX_EDICTS ? number : -1;
}

const char* DefName(const ProgsDef* def)
{
    const char* name = PR_GetStringOrNull(def->name);
    return name ? name : "?";
}

// The name of a function of the program, or null for an index outside the table.
const char* FunctionName(int32_t index)
{
    if (!pr_header || index < 0 || index >= pr_header->functions_count)
        return nullptr;
    return PR_GetStringOrNull(pr_functions[index].name);
}

// The name of the field at a word offset, or null when no field has that offset.
const char* FieldName(int32_t offset)
{
    if (offset < 0 || offset > 0xffff)
        return nullptr;
    const ProgsDef* def = ED_FieldAtOffset(offset);
    return def ? DefName(def) : nullptr;
}

bool IsVectorComponent(const char* name)
{
    const size_t length = strlen(name);
    return length >= 2 && name[length - 2] == '_';
}

bool WordsAllZero(const ProgsWord* words, int count)
{
    for (int i = 0; i < count; ++i)
        if (words[i].i)
            return false;
    return true;
}

int FieldDefCount() { return pr_header ? pr_header->fielddefs_count : 0; }
int GlobalDefCount() { return pr_header ? pr_header->globaldefs_count : 0; }

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// --- Allocation -----------------------------------------------------------------------------

int AllocLimit()
{
    return server_state.max_edicts < MAX_EDICTS ? server_state.max_edicts : MAX_EDICTS;
}

bool FreeFor(const Edict* ed, float grace_start, float delay)
{
    const double now = server_state.time;
    return ed->free && (ed->freetime < grace_start || ed->freetime < now - delay);
}

int EffectsBits(Edict* ed) { return Math_FloatToInt(ED_Fields(ed)->effects); }

bool IsFlyingKind(Edict* ed)
{
    const float movetype = ED_Fields(ed)->movetype;
    return movetype == MOVETYPE_FLYER || movetype == MOVETYPE_MISSILE ||
           movetype == MOVETYPE_BOUNCER || movetype == MOVETYPE_FLOATMISSILE;
}

// --- Text output ----------------------------------------------------------------------------

// A growing text printed to the console in pieces.
struct PrintText {
    char text[PRINT_PIECE * 2];
    int length = 0;

    void Add(const char* piece)
    {
        const int n = int(strlen(piece));
        if (length + n >= int(sizeof text))
            Flush();
        const int room = int(sizeof text) - 1 - length;
        const int take = n < room ? n : room;
        memcpy(text + length, piece, size_t(take));
        length += take;
        text[length] = 0;
        if (length >= PRINT_PIECE)
            Flush();
    }
    void Flush()
    {
        if (length) {
            text[length] = 0;
            Console_Printf("%s", text);
        }
        length = 0;
    }
};

// A text cut to ED_PRINT_CUT characters followed by "..." when longer.
void AddCut(PrintText* out, const char* text)
{
    if (strlen(text) <= size_t(ED_PRINT_CUT)) {
        out->Add(text);
        return;
    }
    char cut[ED_PRINT_CUT + 4];
    memcpy(cut, text, ED_PRINT_CUT);
    memcpy(cut + ED_PRINT_CUT, "...", 4);
    out->Add(cut);
}

// A string value written for save text: backslashes, newlines and braces and quotes escaped,
// so the value stays one quoted token inside one block.
void WriteEscaped(FILE* file, const char* text)
{
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '\\': fputs("\\\\", file); break;
        case '\n': fputs("\\n", file); break;
        case '"': fputs("\\x22", file); break;
        case '{': fputs("\\x7b", file); break;
        case '}': fputs("\\x7d", file); break;
        default: fputc(*p, file); break;
        }
    }
}

// One "name" "value" line of save text; nothing when the value cannot be written so that it
// reads back (a function or field value that names nothing, an entity value that is no edict:
// leaving the line out loads the value as zero).
void SaveLine(FILE* file, const char* name, int type, const ProgsWord* value)
{
    type &= ~DEF_SAVEGLOBAL;
    if (type == PROGS_TYPE_STRING) {
        const char* text = PR_GetStringOrNull(value->i);
        if (!text)
            return;
        fprintf(file, "\"%s\" \"", name);
        WriteEscaped(file, text);
        fputs("\"\n", file);
        return;
    }
    if ((type == PROGS_TYPE_FUNCTION && !FunctionName(value->i)) ||
        (type == PROGS_TYPE_FIELD && !FieldName(value->i)) ||
        (type == PROGS_TYPE_ENTITY && EntityValueNumber(value->i) < 0))
        return;
    fprintf(file, "\"%s\" \"%s\"\n", name, PR_ValueTextPlain(type, value));
}

// --- Spawning -------------------------------------------------------------------------------

void PrintRejected(const char* header, Edict* ed)
{
    if (!developer.value)
        return;
    Console_Printf("%s", header);
    ED_PrintFields(ed);
}

bool Inhibited(const EntityFields* fields)
{
    const int flags = Math_FloatToInt(fields->spawnflags);
    if (deathmatch.value)
        return flags & SPAWNFLAG_NOT_DEATHMATCH;
    const int level_skill = Math_FloatToInt(skill.value);
    if (level_skill <= 0)
        return flags & SPAWNFLAG_NOT_EASY;
    if (level_skill == 1)
        return flags & SPAWNFLAG_NOT_MEDIUM;
    return flags & SPAWNFLAG_NOT_HARD;
}

// The monster a light becomes with `mod_cityofangels`.
const char* LightMonsterName()
{
    static const char* const monsters[] = {
        "monster_wizard",      "monster_wizard",   "monster_demon1", "monster_army",
        "monster_hell_knight", "monster_enforcer", "monster_shambler", "monster_dog",
    };
    int pick = Math_FloatToInt(mod_cityofangels.value);
    if (pick == 666)
        pick = 1 + int(Rng_Next() * 0.00021362957);
    if (pick == 8)
        return temp1.text ? temp1.text : "";
    if (pick < 1 || pick > 7)
        pick = 1;
    return monsters[pick];
}

const char* StringField(int32_t offset)
{
    const char* text = PR_GetStringOrNull(offset);
    return text ? text : "";
}

void RunSpawnFunction(Edict* ed, int function)
{
    pr_sysglobals->self = EDICT_TO_PROG(ed);
    PR_ExecuteProgram(function);
}

// The class conversions of entities the program has no spawn function for; false when the
// class is none of them.
bool ConvertUnspawned(Edict* ed, const char* classname)
{
    EntityFields* fields = ED_Fields(ed);
    enum ModelSource { OWN_MODEL, MESSAGE_FIELD, FIXED_MODEL };
    const struct {
        const char* classname;
        ModelSource source;
        const char* model;  // for FIXED_MODEL
        bool alpha;         // written with an alpha byte
    } statics[] = {
        {"misc_model", OWN_MODEL, nullptr, false},
        {"item_mdl", MESSAGE_FIELD, nullptr, false},
        {"light_environment", FIXED_MODEL, "progs/fx_lux.mdl", false},
        {"env_glow", FIXED_MODEL, "progs/fx_glow.mdl", false},
        {"func_illusionary", OWN_MODEL, nullptr, true},
        {"func_wall", OWN_MODEL, nullptr, true},
        {"func_water", OWN_MODEL, nullptr, false},
    };
    for (const auto& s : statics) {
        if (strcmp(classname, s.classname) != 0)
            continue;
        const char* name = s.source == FIXED_MODEL     ? s.model
                           : s.source == MESSAGE_FIELD ? StringField(fields->message)
                                                       : StringField(fields->model);
        if (s.alpha)
            ED_SpawnStaticModelAlpha(ed, name, 1.0f);
        else
            ED_SpawnStaticModel(ed, name);
        ED_Release(ed);
        return true;
    }
    if (!strcmp(classname, "hostage_entity")) {
        const int function =
            ED_FunctionIndexByName((Rng_Next() & 1) ? "monster_army" : "monster_enforcer");
        if (function) {
            fields->skin = 0;
            RunSpawnFunction(ed, function);
        }
        return true;
    }
    return !strcmp(classname, "env_sound");  // stays as parsed, nothing run
}

void WriteStatic(Edict* ed, const char* model, bool with_alpha, float alpha)
{
    // The precache built-in reads its name from parameter 0 like any call of the program.
    pr_globals[PROGS_OFS_PARM0].i = PR_StringOffset(model);
    pr_argument_count = 1;
    if (pr_builtintable[BUILTIN_PRECACHE_MODEL])
        pr_builtintable[BUILTIN_PRECACHE_MODEL]();

    const EntityFields* fields = ED_Fields(ed);
    EntityBaselineMsg baseline{};
    baseline.modelindex = SV_ModelIndex(model);
    baseline.frame = Math_FloatToInt(fields->frame);
    baseline.colormap = Math_FloatToInt(fields->colormap);
    baseline.skin = Math_FloatToInt(fields->skin);
    baseline.origin = fields->origin;
    baseline.angles = fields->angles;
    if (with_alpha)
        Proto_WriteSpawnStatic2(&server_state.signon, baseline, alpha);
    else
        Proto_WriteSpawnStatic(&server_state.signon, baseline);
}

}  // namespace

// --- Allocation and release --------------------------------------------------------------------

int ED_FieldBlockWords() { return (pr_edictbytes - EDICT_HEADER_SIZE) / 4; }

void ED_ClearFields(Edict* ed)
{
    memset(ED_FieldWords(ed), 0, size_t(ED_FieldBlockWords()) * 4);
    ed->free = 0;
}

Edict* ED_Alloc()
{
    const int first = server_persistent.max_clients + 1;
    for (int i = first; i < server_state.num_edicts; ++i) {
        Edict* ed = EDICT_NUM(i);
        // The first two seconds of a level reuse at once: no client has seen anything yet.
        if (FreeFor(ed, ED_FREE_GRACE_START, ED_FREE_DELAY)) {
            ED_ClearFields(ed);
            return ed;
        }
    }
    if (server_state.num_edicts < AllocLimit()) {
        Edict* ed = EDICT_NUM(server_state.num_edicts++);
        ED_ClearFields(ed);
        return ed;
    }

    // Every edict is used: free ones released a moment ago, then the entities the program marked
    // as reusable, then flying things, rather than stopping the game.
    for (int i = first; i < server_state.num_edicts; ++i) {
        Edict* ed = EDICT_NUM(i);
        if (FreeFor(ed, ED_FULL_GRACE_START, ED_FULL_DELAY)) {
            ED_ClearFields(ed);
            return ed;
        }
    }
    for (int i = first; i < server_state.num_edicts; ++i) {
        Edict* ed = EDICT_NUM(i);
        if (EffectsBits(ed) & EFFECT_REUSABLE) {
            ED_ClearFields(ed);
            return ed;
        }
    }
    Console_DevPrintf("Fly entity removed by engine, MAX_EDICTS error\n");
    for (int i = first; i < server_state.num_edicts; ++i) {
        Edict* ed = EDICT_NUM(i);
        if (!(EffectsBits(ed) & EFFECT_KEEP) && IsFlyingKind(ed)) {
            ED_ClearFields(ed);
            return ed;
        }
    }
    SysWin_FatalError("ED_Alloc: no free edicts");
}

void ED_Release(Edict* ed)
{
    // The world holds the map itself: every trace clips against it, so it stays in use.
    if (ed == server_state.edicts) {
        Console_Printf("ED_Release: the world entity is never released\n");
        return;
    }
    SV_UnlinkFromArea(ed);
    ed->free = 1;
    EntityFields* fields = ED_Fields(ed);
    fields->model = 0;
    fields->takedamage = 0;
    fields->modelindex = 0;
    fields->colormap = 0;
    fields->skin = 0;
    fields->frame = 0;
    fields->origin = {0, 0, 0};
    fields->angles = {0, 0, 0};
    fields->nextthink = -1;
    fields->solid = 0;
    ed->freetime = float(server_state.time);
}

// --- Entity text ----------------------------------------------------------------------------------

char* ED_NewString(const char* text, int32_t* offset)
{
    const int length = int(strlen(text));
    int32_t own_offset;
    char* out = PR_AllocLevelString(length, &own_offset);
    char* p = out;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != '\\' || i + 1 >= length) {
            // A backslash at the very end stays: it has no character after it to drop.
            *p++ = c;
            continue;
        }
        const char next = text[i + 1];
        if (next == 'n') {
            *p++ = '\n';
            ++i;
        } else if (next == 'x' && i + 3 < length && HexDigit(text[i + 2]) >= 0 &&
                   HexDigit(text[i + 3]) >= 0 &&
                   (HexDigit(text[i + 2]) | HexDigit(text[i + 3])) != 0) {
            *p++ = char(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        } else {
            *p++ = '\\';
            ++i;
        }
    }
    *p = 0;
    if (offset)
        *offset = own_offset;
    return out;
}

int ED_StoreFieldValue(ProgsWord* block, int block_words, const ProgsDef* def, const char* text)
{
    const int type = def->type & ~DEF_SAVEGLOBAL;
    if (def->offset + PR_TypeWords(type) > block_words)
        return 0;
    ProgsWord* value = block + def->offset;
    switch (type) {
    case PROGS_TYPE_STRING: {
        int32_t offset;
        ED_NewString(text, &offset);
        value->i = offset;
        return 1;
    }
    case PROGS_TYPE_FLOAT:
        value->f = float(strtod(text, nullptr));
        return 1;
    case PROGS_TYPE_VECTOR: {
        char copy[ED_MAX_VECTOR_TEXT + 1];
        COM_CopyStringMax(copy, text, ED_MAX_VECTOR_TEXT);
        copy[ED_MAX_VECTOR_TEXT] = 0;
        // Missing numbers leave their components zero; nothing past the text is read.
        const char* p = copy;
        for (int i = 0; i < 3; ++i) {
            char* end;
            const double number = strtod(p, &end);
            value[i].f = end == p ? 0.0f : float(number);
            p = end;
        }
        return 1;
    }
    case PROGS_TYPE_ENTITY:
        value->i = EDICT_TO_PROG(EDICT_NUM(atoi(text)));
        return 1;
    case PROGS_TYPE_FIELD: {
        const ProgsDef* field = ED_FieldByName(text);
        if (!field) {
            Console_Printf("Can't find field %s\n", text);
            return 0;
        }
        value->i = field->offset;
        return 1;
    }
    case PROGS_TYPE_FUNCTION: {
        const int function = ED_FunctionIndexByName(text);
        if (!function) {
            Console_Printf("Can't find function %s\n", text);
            return 0;
        }
        value->i = function;
        return 1;
    }
    default:
        return 1;
    }
}

const char* ED_ParseEdict(const char* text, Edict* ed)
{
    if (ed != World())
        memset(ED_FieldWords(ed), 0, size_t(ED_FieldBlockWords()) * 4);

    bool has_data = false;
    bool has_classname = false;
    for (;;) {
        text = COM_NextToken(text);
        if (!text)
            Host_Error("ED_ParseEntity: EOF without closing brace");
        if (!strcmp(com_token_text, "}"))
            break;

        char key[ED_MAX_KEY + 1];
        COM_CopyStringMax(key, com_token_text, ED_MAX_KEY);
        key[ED_MAX_KEY] = 0;
        // A single yaw is stored in the angles vector; "light" would clash with the built-in.
        const bool yaw_only = !strcmp(key, "angle");
        if (yaw_only)
            strcpy(key, "angles");
        if (!strcmp(key, "light"))
            strcpy(key, "light_lev");
        for (size_t n = strlen(key); n > 0 && key[n - 1] == ' '; --n)
            key[n - 1] = 0;

        text = COM_NextToken(text);
        if (!text)
            Host_Error("ED_ParseEntity: EOF without closing brace");
        if (!strcmp(com_token_text, "}"))
            Host_Error("ED_ParseEntity: closing brace without data");
        has_data = true;

        // Keys starting with an underscore are the map editor's own.
        if (key[0] == '_')
            continue;
        if (!strcmp(key, "classname")) {
            if (has_classname) {
                Console_Printf("Double classname!\n");
                continue;
            }
            has_classname = true;
        }
        const ProgsDef* def = ED_FieldByName(key);
        if (!def) {
            Console_DevPrintf("'%s' is not a field\n", key);
            continue;
        }
        char angles[ED_MAX_YAW_TEXT + 8];
        const char* value = com_token_text;
        if (yaw_only) {
            char yaw[ED_MAX_YAW_TEXT + 1];
            COM_CopyStringMax(yaw, com_token_text, ED_MAX_YAW_TEXT);
            yaw[ED_MAX_YAW_TEXT] = 0;
            snprintf(angles, sizeof angles, "0 %s 0", yaw);
            value = angles;
        }
        if (!ED_StoreFieldValue(ED_FieldWords(ed), ED_FieldBlockWords(), def, value))
            Host_Error("ED_ParseEdict: parse error");
    }
    if (!has_data)
        ed->free = 1;
    return text;
}

const char* ED_ParseGlobals(const char* text)
{
    for (;;) {
        text = COM_NextToken(text);
        if (!text)
            Host_Error("ED_ParseEntity: EOF without closing brace");
        if (!strcmp(com_token_text, "}"))
            break;
        char key[ED_MAX_GLOBAL_KEY + 1];
        COM_CopyStringMax(key, com_token_text, ED_MAX_GLOBAL_KEY);
        key[ED_MAX_GLOBAL_KEY] = 0;

        text = COM_NextToken(text);
        if (!text)
            Host_Error("ED_ParseEntity: EOF without closing brace");
        if (!strcmp(com_token_text, "}"))
            Host_Error("ED_ParseEntity: closing brace without data");

        const ProgsDef* def = ED_GlobalByName(key);
        if (!def) {
            Console_Printf("'%s' is not a global\n", key);
            continue;
        }
        if (!ED_StoreFieldValue(pr_globals, pr_header->globals_count, def, com_token_text))
            Host_Error("ED_ParseGlobals: parse error");
    }
    return text;
}

// --- Spawning a map -----------------------------------------------------------------------------

void ED_LoadFromFile(const char* text)
{
    Edict* ed = nullptr;
    ed_inhibited_count = 0;
    pr_sysglobals->time = float(server_state.time);

    for (;;) {
        text = COM_NextToken(text);
        if (!text)
            break;
        if (strcmp(com_token_text, "{") != 0)
            Host_Error("ED_LoadFromFile: found %s when expecting {", com_token_text);
        ed = ed ? ED_Alloc() : World();
        text = ED_ParseEdict(text, ed);
        EntityFields* fields = ED_Fields(ed);

        if (Inhibited(fields)) {
            ED_Release(ed);
            ++ed_inhibited_count;
            continue;
        }
        if (!fields->classname) {
            Console_DevPrintf("No classname for:\n");
            ED_PrintFields(ed);
            ED_Release(ed);
            continue;
        }
        const char* classname = StringField(fields->classname);
        int function = ED_FunctionIndexByName(classname);

        const bool is_light = !strcmp(classname, "light");
        if (is_light && mod_showlight.value)
            ED_SpawnStaticModel(ed, "progs/fx_lux.mdl");
        if (is_light && mod_cityofangels.value) {
            const int monster = ED_FunctionIndexByName(LightMonsterName());
            if (monster)
                function = monster;
        }
        if (!strcmp(classname, "light_fluoro"))
            ED_SpawnStaticModel(ed, "progs/fx_lux.mdl");

        if (function) {
            RunSpawnFunction(ed, function);
            const float handicap = mod_handicap.value;
            if (handicap)
                fields->health *= handicap;
            continue;
        }
        if (ConvertUnspawned(ed, classname))
            continue;
        PrintRejected("No spawn function for:\n", ed);
        ED_Release(ed);
    }
    Console_DevPrintf("%i entities inhibited\n", ed_inhibited_count);
}

void ED_SpawnStaticModel(Edict* ed, const char* model) { WriteStatic(ed, model, false, 0); }

void ED_SpawnStaticModelAlpha(Edict* ed, const char* model, float alpha)
{
    if (pr_optional.alpha)
        alpha = ED_OptionalFloat(ed, pr_optional.alpha);
    WriteStatic(ed, model, true, alpha);
}

// --- Text output ----------------------------------------------------------------------------------

// The two text forms of a value: the printout's (decorated, one decimal) and the plain one
// of save text and the string built-ins. Each keeps its own buffer, so one of each may be
// held at once.
static const char* ValueText(int type, const ProgsWord* value, bool plain, char* line, size_t size)
{
    type &= ~DEF_SAVEGLOBAL;
    switch (type) {
    case PROGS_TYPE_VOID: snprintf(line, size, "void"); break;
    case PROGS_TYPE_STRING: {
        const char* text = PR_GetStringOrNull(value->i);
        snprintf(line, size, "%s", text ? text : "?");
        break;
    }
    case PROGS_TYPE_FLOAT: snprintf(line, size, plain ? "%f" : "%5.1f", value->f); break;
    case PROGS_TYPE_VECTOR:
        snprintf(line, size, plain ? "%f %f %f" : "'%5.1f %5.1f %5.1f'", value[0].f, value[1].f, value[2].f);
        break;
    case PROGS_TYPE_ENTITY: {
        const int number = EntityValueNumber(value->i);
        if (number < 0)
            snprintf(line, size, plain ? "?" : "entity ?");
        else
            snprintf(line, size, plain ? "%i" : "entity %i", number);
        break;
    }
    case PROGS_TYPE_FIELD: {
        const char* name = FieldName(value->i);
        snprintf(line, size, plain ? "%s" : ".%s", name ? name : "?");
        break;
    }
    case PROGS_TYPE_FUNCTION: {
        const char* name = FunctionName(value->i);
        snprintf(line, size, plain ? "%s" : "%s()", name ? name : "?");
        break;
    }
    case PROGS_TYPE_POINTER:
        if (!plain) {
            snprintf(line, size, "pointer");
            break;
        }
        [[fallthrough]];
    default: snprintf(line, size, "bad type %i", type); break;
    }
    return line;
}

const char* PR_ValueText(int type, const ProgsWord* value)
{
    static char line[VALUE_TEXT_SIZE];
    return ValueText(type, value, false, line, sizeof line);
}

const char* PR_ValueTextPlain(int type, const ProgsWord* value)
{
    static char line[VALUE_TEXT_SIZE];
    return ValueText(type, value, true, line, sizeof line);
}

namespace {

// "%i(%s)" and the value when asked, or "%i(?]" for an offset no global has; padded with
// blanks to 20 characters and one more blank after that.
const char* GlobalText(int offset, bool with_value)
{
    static char line[GLOBAL_TEXT_MAX + 1];
    const ProgsDef* def = pr_header ? ED_GlobalAtOffset(offset) : nullptr;
    if (!def)
        snprintf(line, sizeof line, "%i(?]", offset);
    else if (with_value)
        snprintf(line, sizeof line, "%i(%s)%s", offset, DefName(def),
                 PR_ValueText(def->type, &pr_globals[def->offset]));
    else
        snprintf(line, sizeof line, "%i(%s)", offset, DefName(def));
    size_t length = strlen(line);
    while (length < 20 && length < sizeof line - 2)
        line[length++] = ' ';
    if (length < sizeof line - 1)
        line[length++] = ' ';
    line[length] = 0;
    return line;
}

}  // namespace

const char* PR_GlobalText(int offset) { return GlobalText(offset, true); }
const char* PR_GlobalNameText(int offset) { return GlobalText(offset, false); }

void ED_PrintFields(Edict* ed)
{
    if (ed->free) {
        Console_Printf("FREE\n");
        return;
    }
    static PrintText out;
    out.length = 0;
    char head[32];
    snprintf(head, sizeof head, "\nEDICT %i:\n", Number(ed));
    out.Add(head);

    const int block_words = ED_FieldBlockWords();
    for (int i = 1; i < FieldDefCount(); ++i) {
        const ProgsDef* def = &pr_fielddefs[i];
        const char* name = DefName(def);
        if (IsVectorComponent(name))
            continue;
        const int words = PR_TypeWords(def->type);
        if (def->offset + words > block_words)
            continue;
        const ProgsWord* value = ED_FieldWords(ed) + def->offset;
        if (WordsAllZero(value, words))
            continue;
        AddCut(&out, name);
        for (size_t pad = strlen(name); pad < 14; ++pad)
            out.Add(" ");
        out.Add(" ");
        AddCut(&out, PR_ValueText(def->type, value));
        out.Add("\n");
    }
    out.Flush();
}

void ED_PrintNumber(int number) { ED_PrintFields(EDICT_NUM(number)); }

void ED_SaveEdict(FILE* file, Edict* ed)
{
    fputs("{\n", file);
    if (ed->free) {
        fputs("}\n", file);
        return;
    }
    const int block_words = ED_FieldBlockWords();
    for (int i = 1; i < FieldDefCount(); ++i) {
        const ProgsDef* def = &pr_fielddefs[i];
        const char* name = DefName(def);
        if (IsVectorComponent(name))
            continue;
        const int words = PR_TypeWords(def->type);
        if (def->offset + words > block_words)
            continue;
        const ProgsWord* value = ED_FieldWords(ed) + def->offset;
        if (WordsAllZero(value, words))
            continue;
        SaveLine(file, name, def->type, value);
    }
    fputs("}\n", file);
}

void ED_SaveGlobals(FILE* file)
{
    fputs("{\n", file);
    for (int i = 0; i < GlobalDefCount(); ++i) {
        const ProgsDef* def = &pr_globaldefs[i];
        if (!(def->type & DEF_SAVEGLOBAL))
            continue;
        const int type = def->type & ~DEF_SAVEGLOBAL;
        if (type != PROGS_TYPE_STRING && type != PROGS_TYPE_FLOAT && type != PROGS_TYPE_ENTITY)
            continue;
        SaveLine(file, DefName(def), type, &pr_globals[def->offset]);
    }
    fputs("}\n", file);
}
