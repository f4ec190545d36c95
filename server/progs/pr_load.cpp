// Game-program loader: reads the program file, checks it whole, decodes it into host-order
// arrays on the hunk, finds the optional fields and computes the file's CRC; also the edict
// conversions, the definition look-ups and the VM's console commands and cvars.
// Every section must lie inside the file and every count, offset and operand must fit what it
// indexes: after the checks here the interpreter indexes the global block without tests.
#include "common/shared_cvars.h"
#include "server/progs/progs.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/bytereader.h"
#include "foundation/cmd.h"
#include "foundation/console.h"
#include "foundation/crc.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host_error.h"
#include "foundation/sys.h"
#include "foundation/zone.h"
#include "server/progs/edict.h"
#include "server/progs/pr_exec.h"
#include "server/progs/pr_strings.h"
#include "server/server_state.h"

// These pointers describe one loaded program and change together: ForgetProgram clears them, and
// PR_LoadProgsFromMemory sets them only after every section has been checked and decoded. A null
// pr_header therefore means that no program is loaded, which is what the look-ups below test.
ProgsHeader* pr_header;
ProgsStatement* pr_statements;
ProgsFunction* pr_functions;
ProgsDef* pr_globaldefs;
ProgsDef* pr_fielddefs;
ProgsWord* pr_globals;
ProgsGlobals* pr_sysglobals;
uint16_t pr_progcrc;
// Distance in bytes from one edict to the next. It depends on the program's field count, so edicts
// must be reached through EDICT_NUM or byte arithmetic, never by indexing an Edict array.
int pr_edictbytes;
// Byte offsets of fields a program may or may not define; 0 means the field is absent.
ProgsOptionalFields pr_optional;

// Follows the loaded program: CheckLayout overwrites it on each load, with 1 for the standard
// layout and 0 for the extended one.
ConsoleVar old_progsdat = {"old_progsdat", "0"};

ConsoleVar nomonsters = {"nomonsters", "0"};
ConsoleVar gamecfg = {"gamecfg", "0"};
ConsoleVar scratch1 = {"scratch1", "0"};
ConsoleVar scratch2 = {"scratch2", "0"};
ConsoleVar scratch3 = {"scratch3", "0"};
ConsoleVar scratch4 = {"scratch4", "0"};
ConsoleVar savedgamecfg = {"savedgamecfg", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar saved1 = {"saved1", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar saved2 = {"saved2", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar saved3 = {"saved3", "0", CVAR_FLAG_ARCHIVE};
ConsoleVar saved4 = {"saved4", "0", CVAR_FLAG_ARCHIVE};

namespace {

// The largest entity field count accepted. Every level takes 2048 edicts of this stride from the
// hunk at once, and a hunk that cannot give them is fatal: 2048 fields (8 KB an edict, 16 MB for
// the array) is ten times what game programs use and leaves room for a level in the usual
// memory block. It also keeps every entity value and pointer far inside 31 bits.
constexpr int PROGS_MAX_ENTITY_FIELDS = 2048;

// The 27-character rule around the layout message.
const char PROGS_RULE[] =
    "\x1d\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e"
    "\x1e\x1e\x1e\x1f";
// 27 characters and the terminating zero; a miscounted escape in the literal stops the build.
static_assert(sizeof(PROGS_RULE) == 28);

// The attributes stand on a separate declaration because GCC does not take them after the
// parameter list of a definition. They let the compiler check the arguments against the format,
// and tell it that code after a refusal is not reached.
[[noreturn]] void RefuseProgram(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void RefuseProgram(const char* fmt, ...)
{
    char text[HOST_PRINT_BUFFER];
    va_list args;
    va_start(args, fmt);
    // A message longer than the buffer is cut. The finished text then goes out through "%s", so a
    // percent sign in it is not read as a format again.
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    Host_Error("PR_LoadProgs: %s", text);
}

// The count elements of size bytes at offset, which must lie inside the file.
ByteReader Section(const ByteReader& file, int32_t offset, int32_t count, int elem, const char* what)
{
    // The returned reader covers just this section, so a decoder that reads elem bytes for each of
    // count entries stays inside it.
    ByteReader section = file.sub(offset, count, elem);
    if (section.bad)
        RefuseProgram("the %s section (offset %i, %i entries) lies outside the file", what,
                      offset, count);
    return section;
}

// For a table of 100 bytes the offsets 0 to 99 pass; the loader has made sure beforehand that byte
// 99 is zero.
bool StringOffsetValid(int32_t offset, int strings_size)
{
    return offset >= 0 && offset < strings_size;
}

// Words each operand of an opcode touches in the global block: 0 for an operand that is not
// a global (unused, or a branch displacement).
struct OperandWords {
    uint8_t a, b, c;
};
// The widths feed OperandValid, so they must match what the interpreter really touches: a width
// that is too small would let an instruction reach past the global block, and one too large would
// refuse good programs.
OperandWords OpcodeOperands(int op)
{
    switch (op) {
    case OP_DONE: case OP_RETURN:
        return {1, 0, 0};  // three words are copied; the block has two spare words after it
    case OP_MUL_V: case OP_EQ_V: case OP_NE_V:
        return {3, 3, 1};
    case OP_MUL_FV:
        return {1, 3, 3};
    case OP_MUL_VF:
        return {3, 1, 3};
    case OP_ADD_V: case OP_SUB_V:
        return {3, 3, 3};
    case OP_LOAD_V:
        return {1, 1, 3};
    case OP_STORE_V:
        return {3, 3, 0};
    case OP_STORE_F: case OP_STORE_S: case OP_STORE_ENT: case OP_STORE_FLD: case OP_STORE_FNC:
    case OP_STOREP_F: case OP_STOREP_S: case OP_STOREP_ENT: case OP_STOREP_FLD: case OP_STOREP_FNC:
    case OP_STATE:
        return {1, 1, 0};
    // The value is three words wide, but the destination is a pointer held in a single global.
    // Only that global is covered here, not the place it points to.
    case OP_STOREP_V:
        return {3, 1, 0};
    case OP_NOT_V:
        return {3, 0, 1};
    case OP_NOT_F: case OP_NOT_S: case OP_NOT_ENT: case OP_NOT_FNC:
        return {1, 0, 1};
    // Only the condition is a global. The second operand is a branch displacement and may be
    // negative, so it must not be tested as a global.
    case OP_IF: case OP_IFNOT:
        return {1, 0, 0};
    case OP_GOTO:
        return {0, 0, 0};
    default:
        // The call opcodes are taken as one unbroken range of numbers; their single global operand
        // names the function.
        if (op >= OP_CALL0 && op <= OP_CALL8)
            return {1, 0, 0};
        // What remains is treated as taking two one-word operands and giving a one-word result. A
        // new opcode that handles vectors or branches needs its own case above.
        return {1, 1, 1};
    }
}

bool OperandValid(int16_t operand, int words, int globals)
{
    // The end is exclusive: with 1000 globals a vector at 997 fits, since 997 + 3 is 1000, while
    // one at 998 is refused. The sum is formed in int, so a 16-bit operand cannot wrap.
    return words == 0 || (operand >= 0 && operand + words <= globals);
}

// Decodes either definition table. The limit is in words, as the offsets are: the number of
// globals for global definitions, the number of entity fields for field definitions.
void ReadDefs(ByteReader reader, ProgsDef* defs, int count, int limit, int strings_size,
              bool fields)
{
    for (int i = 0; i < count; ++i) {
        ProgsDef& def = defs[i];
        def.type = reader.u16();
        def.offset = reader.u16();
        def.name = reader.i32();
        if (fields && (def.type & DEF_SAVEGLOBAL))
            Host_Error("PR_LoadProgs: pr_fielddefs[i].type & DEF_SAVEGLOBAL");
        if (!StringOffsetValid(def.name, strings_size))
            RefuseProgram("%s definition %i has a bad name offset %i", fields ? "field" : "global",
                          i, def.name);
        // The save flag shares the word with the type and must be masked off first. Otherwise a
        // saved vector would not compare equal to the vector type and would count as one word,
        // leaving its last two words untested.
        if (def.offset + PR_TypeWords(def.type & ~DEF_SAVEGLOBAL) > limit)
            RefuseProgram("%s definition %i lies outside the %s", fields ? "field" : "global", i,
                          fields ? "entity fields" : "global block");
    }
}

void ReadFunctions(ByteReader reader, ProgsFunction* functions, const ProgsHeader& h)
{
    for (int i = 0; i < h.functions_count; ++i) {
        ProgsFunction& f = functions[i];
        f.first_statement = reader.i32();
        f.parm_start = reader.i32();
        f.locals = reader.i32();
        f.profile = reader.i32();
        f.name = reader.i32();
        f.file = reader.i32();
        f.numparms = reader.i32();
        // All the size bytes are read whatever numparms says, because each record has a fixed
        // length and the next one starts right behind them.
        for (int p = 0; p < PROGS_MAX_PARMS; ++p)
            f.parm_size[p] = reader.u8();
        // Counts run anew with every load.
        f.profile = 0;

        if (!StringOffsetValid(f.name, h.strings_size) || !StringOffsetValid(f.file, h.strings_size))
            RefuseProgram("function %i has a bad name offset", i);
        // Only the upper end is tested here; a negative start is legal and marks a built-in,
        // handled below.
        if (f.first_statement >= h.statements_count)
            RefuseProgram("function %i starts past the last statement", i);
        // This bound keeps the parameter loop below inside the parm_size array.
        if (f.numparms > PROGS_MAX_PARMS)
            RefuseProgram("function %i has %i parameters", i, f.numparms);
        if (f.first_statement < 0)
            continue;  // a built-in: its locals and parameters are never touched
        // Added in 64 bits, since both numbers come from the file and two large 32-bit values
        // could wrap to a negative sum that passes the test.
        if (f.parm_start < 0 || f.locals < 0 || int64_t(f.parm_start) + f.locals > h.globals_count)
            RefuseProgram("function %i has its locals outside the global block", i);
        // Parameters lie one after another from parm_start and are summed separately from the
        // locals, because the file may claim fewer locals than its parameters need. With 100
        // globals, parm_start 95 and 5 locals pass the test above, but parameters of 3, 1 and 3
        // words would end at 102 and are refused.
        int64_t parm_words = 0;
        for (int p = 0; p < f.numparms; ++p) {
            if (f.parm_size[p] > PROGS_MAX_PARM_SIZE)
                RefuseProgram("function %i has a parameter of %i words", i, f.parm_size[p]);
            parm_words += f.parm_size[p];
        }
        if (f.parm_start + parm_words > h.globals_count)
            RefuseProgram("function %i has its parameters outside the global block", i);
    }
}

void ReadStatements(ByteReader reader, ProgsStatement* statements, const ProgsHeader& h)
{
    for (int i = 0; i < h.statements_count; ++i) {
        ProgsStatement& st = statements[i];
        st.op = reader.u16();
        // The 16 bits are taken as signed, so 0xFFFE becomes -2, which backward branches need. For
        // an operand that is a global, OperandValid then refuses the negative value.
        st.a = int16_t(reader.u16());
        st.b = int16_t(reader.u16());
        st.c = int16_t(reader.u16());
        if (st.op >= PR_OPCODE_COUNT)
            continue;  // run error "Bad opcode" if it is ever reached
        // Checking the operands once at load time is what lets the interpreter do without a test
        // on each instruction it runs.
        const OperandWords words = OpcodeOperands(st.op);
        if (!OperandValid(st.a, words.a, h.globals_count) ||
            !OperandValid(st.b, words.b, h.globals_count) ||
            !OperandValid(st.c, words.c, h.globals_count))
            RefuseProgram("statement %i (%s) has an operand outside the global block", i,
                          PR_OpcodeName(st.op));
    }
}

void ReadHeader(const ByteReader& file, ProgsHeader* h)
{
    ByteReader reader = file.sub(0, PROGS_HEADER_SIZE);
    // The order of this table is the order of the words in the file; moving an entry would load a
    // value into the wrong member.
    int32_t* words[PROGS_HEADER_WORDS] = {
        &h->version, &h->layout_crc, &h->statements_ofs, &h->statements_count,
        &h->globaldefs_ofs, &h->globaldefs_count, &h->fielddefs_ofs, &h->fielddefs_count,
        &h->functions_ofs, &h->functions_count, &h->strings_ofs, &h->strings_size,
        &h->globals_ofs, &h->globals_count, &h->entity_fields};
    for (int32_t* word : words)
        *word = reader.i32();
}

// Accepts just the two known layouts. Text and value of the cvar are written directly, so both
// must be changed together to stay in agreement.
void CheckLayout(int32_t layout)
{
    Console_Printf("\n\nprogs file %s\n\n", PROGS_RULE);
    if (layout == PROGS_LAYOUT_STANDARD) {
        old_progsdat.text = "1";
        old_progsdat.value = 1.0f;
        Console_Printf("PelorKelvo or Standard Kelvo Compatible Mod. CRC is %i\n", layout);
    } else if (layout == PROGS_LAYOUT_EXTENDED) {
        old_progsdat.text = "0";
        old_progsdat.value = 0.0f;
        Console_Printf("Enhanced Brasmund Mod found. CRC is %i.\n", layout);
    } else {
        Host_Error("progs.dat system vars not supported by engine.");
    }
    Console_Printf("\n%s\n\n", PROGS_RULE);
}

// The minimums serve later steps: a string table of at least one byte makes reading its last byte
// valid, and the upper limits keep the size calculations for globals and edicts small.
void CheckCounts(const ProgsHeader& h)
{
    if (h.statements_count < 1)
        RefuseProgram("the program has no statements");
    if (h.functions_count < 1)
        RefuseProgram("the program has no function table");
    if (h.strings_size < 1)
        RefuseProgram("the program has no string table");
    // The lower bound is needed because pr_sysglobals lays a structure over the start of the
    // global block.
    if (h.globals_count < PROGS_SYSTEM_GLOBALS || h.globals_count > PROGS_MAX_GLOBALS)
        RefuseProgram("%i globals (the engine needs %i to %i)", h.globals_count,
                      PROGS_SYSTEM_GLOBALS, PROGS_MAX_GLOBALS);
    if (h.entity_fields < PROGS_SYSTEM_FIELDS || h.entity_fields > PROGS_MAX_ENTITY_FIELDS)
        RefuseProgram("%i entity fields (the engine needs %i to %i)", h.entity_fields,
                      PROGS_SYSTEM_FIELDS, PROGS_MAX_ENTITY_FIELDS);
}

// The size is computed in 64 bits. The memory belongs to the hunk: nothing here frees it, and no
// constructors run, so T must be plain data that the caller fills.
template <typename T>
T* HunkArray(int64_t count, const char* name)
{
    return static_cast<T*>(Hunk_AllocName(count * int64_t(sizeof(T)), name));
}

// Runs before a new file is examined, so a refused program leaves the look-ups finding nothing
// instead of reaching into the previous program's arrays.
void ForgetProgram()
{
    pr_header = nullptr;
    pr_statements = nullptr;
    pr_functions = nullptr;
    pr_globaldefs = nullptr;
    pr_fielddefs = nullptr;
    pr_globals = nullptr;
    pr_sysglobals = nullptr;
    memset(&pr_optional, 0, sizeof pr_optional);
    PR_StringsNewProgram(nullptr, 0);
    PR_ResetExecution();
}

} // namespace

// Expects the bare type; callers must strip DEF_SAVEGLOBAL first.
int PR_TypeWords(int type)
{
    return type == PROGS_TYPE_VECTOR ? 3 : 1;
}

// Works in three stages: check header and section bounds, decode into fresh arrays held in local
// variables, then publish the global pointers. A refusal in the first two stages leaves those
// pointers null.
void PR_LoadProgsFromMemory(const uint8_t* data, int size)
{
    ForgetProgram();

    // Taken over the raw bytes of the whole file, header included, before anything is decoded.
    pr_progcrc = CRC16_OfBlock(data, size);
    if (size < PROGS_HEADER_SIZE)
        RefuseProgram("the file is %i bytes, shorter than its header", size);

    const ByteReader file(data, size);
    ProgsHeader h;
    ReadHeader(file, &h);
    // The layout is tested before the counts, so a program built for another engine is reported as
    // such and not as one with odd counts.
    CheckLayout(h.layout_crc);
    CheckCounts(h);

    ByteReader statements = Section(file, h.statements_ofs, h.statements_count,
                                    PROGS_STATEMENT_SIZE, "statements");
    ByteReader globaldefs = Section(file, h.globaldefs_ofs, h.globaldefs_count, PROGS_DEF_SIZE,
                                    "global definitions");
    ByteReader fielddefs = Section(file, h.fielddefs_ofs, h.fielddefs_count, PROGS_DEF_SIZE,
                                   "field definitions");
    ByteReader functions = Section(file, h.functions_ofs, h.functions_count,
                                   PROGS_FUNCTION_SIZE, "functions");
    const ByteReader string_table = Section(file, h.strings_ofs, h.strings_size, 1, "strings");
    ByteReader globals = Section(file, h.globals_ofs, h.globals_count, 4, "globals");
    const char* strings = reinterpret_cast<const char*>(string_table.data);
    // Every offset inside the table is then a terminated string.
    if (strings[h.strings_size - 1] != 0)
        RefuseProgram("the string table does not end with a zero");

    ProgsHeader* header = HunkArray<ProgsHeader>(1, "progs");
    *header = h;
    ProgsDef* gdefs = HunkArray<ProgsDef>(h.globaldefs_count, "progs");
    ReadDefs(globaldefs, gdefs, h.globaldefs_count, h.globals_count, h.strings_size, false);
    ProgsDef* fdefs = HunkArray<ProgsDef>(h.fielddefs_count, "progs");
    ReadDefs(fielddefs, fdefs, h.fielddefs_count, h.entity_fields, h.strings_size, true);
    ProgsFunction* funcs = HunkArray<ProgsFunction>(h.functions_count, "progs");
    ReadFunctions(functions, funcs, h);
    ProgsStatement* code = HunkArray<ProgsStatement>(h.statements_count, "progs");
    ReadStatements(statements, code, h);
    // Two spare words after the block: DONE and RETURN copy three words from any operand.
    ProgsWord* words = HunkArray<ProgsWord>(int64_t(h.globals_count) + 2, "progs");
    // Each word is moved as 32 raw bits, so floats, string offsets and function numbers need no
    // separate treatment.
    for (int i = 0; i < h.globals_count; ++i)
        words[i].i = globals.i32();

    pr_header = header;
    pr_statements = code;
    pr_functions = funcs;
    pr_globaldefs = gdefs;
    pr_fielddefs = fdefs;
    pr_globals = words;
    // This is a view of the same memory, not a copy: setting pr_sysglobals->self changes the
    // global that the program reads.
    pr_sysglobals = reinterpret_cast<ProgsGlobals*>(words);
    // The stride never falls below the engine's own field block, even when the program declares
    // fewer fields.
    const int field_words = h.entity_fields > PROGS_ENGINE_FIELD_WORDS ? h.entity_fields
                                                                       : PROGS_ENGINE_FIELD_WORDS;
    // Rounds up to a multiple of 8, so that every edict keeps the alignment of the first: a sum of
    // 844 becomes 848, while 848 stays as it is.
    pr_edictbytes = (EDICT_HEADER_SIZE + 4 * field_words + 7) & ~7;
    PR_StringsNewProgram(strings, h.strings_size);
    PR_PrepareExecution(header);
    // Must come last: the search by name needs pr_header, pr_fielddefs and the new string table in
    // place.
    PR_FindOptionalFields();
}

// Tries the file named by mod_progs, or game.dat when that is empty, and falls back to progs.dat.
// If neither loads, the engine stops with a fatal error.
void PR_LoadProgs()
{
    const char* name = mod_progs.text;
    if (!name || !*name)
        name = "game.dat";
    uint8_t* data = COM_LoadToHunk(name);
    if (!data) {
        Console_Printf("%s not found, searching progs.dat\n", name);
        data = COM_LoadToHunk("progs.dat");
    }
    if (!data)
        SysWin_FatalError("PR_LoadProgs: couldn't load progs.dat");
    Console_DevPrintf("Programs occupy %iK.\n", com_filesize / 1024);
    // com_filesize belongs to the most recent file load, so no other load may come between reading
    // the program and this call.
    PR_LoadProgsFromMemory(data, com_filesize);
}

// Rewrites every listed slot on each load, so no offset survives from an earlier program. A new
// optional field needs both a member in ProgsOptionalFields and a row in this table.
void PR_FindOptionalFields()
{
    struct Optional {
        int* slot;
        const char* name;
    };
    ProgsOptionalFields& o = pr_optional;
    const Optional table[] = {
        {&o.ammo_shells1, "ammo_shells1"}, {&o.ammo_nails1, "ammo_nails1"},
        {&o.ammo_lava_nails, "ammo_lava_nails"}, {&o.ammo_rockets1, "ammo_rockets1"},
        {&o.ammo_multi_rockets, "ammo_multi_rockets"}, {&o.ammo_cells1, "ammo_cells1"},
        {&o.ammo_plasma, "ammo_plasma"}, {&o.nodrawtoclient, "nodrawtoclient"},
        {&o.drawonlytoclient, "drawonlytoclient"}, {&o.renderamt, "renderamt"},
        {&o.scale, "scale"}, {&o.glow_size, "glow_size"}, {&o.glow_red, "glow_red"},
        {&o.glow_green, "glow_green"}, {&o.glow_blue, "glow_blue"}, {&o.alpha, "alpha"},
        {&o.items2, "items2"}, {&o.gravity, "gravity"}, {&o.gravityorg, "gravityorg"},
        {&o.autoanimagic, "autoanimagic"}, {&o.autoanimagic_lowframe, "autoanimagic_lowframe"},
        {&o.targetname, "targetname"},
    };
    for (const Optional& entry : table)
        *entry.slot = ED_FieldOffsetByName(entry.name);
}

float ED_OptionalFloat(Edict* edict, int byte_offset)
{
    // An absent field reads as 0, so callers need not ask first whether the program defines it.
    if (!byte_offset)
        return 0.0f;
    // Offsets are kept in bytes but the fields are indexed in words: the field at word 110 has
    // offset 440, and 440 / 4 gives 110 again.
    return ED_FieldWords(edict)[byte_offset / 4].f;
}

// --- Look-ups ---------------------------------------------------------------------------------

namespace {

// A linear search with exact, case-sensitive comparison; if a name occurs twice, the earlier
// definition wins.
ProgsDef* FindDef(ProgsDef* defs, int count, const char* name)
{
    if (!pr_header)
        return nullptr;
    for (int i = 0; i < count; ++i)
        if (!strcmp(pr_strings + defs[i].name, name))
            return &defs[i];
    return nullptr;
}

// The offset is in words. Definitions can share one, as a vector and its _x component do, and then
// the first in the table is returned.
ProgsDef* FindDefAt(ProgsDef* defs, int count, int offset)
{
    if (!pr_header)
        return nullptr;
    for (int i = 0; i < count; ++i)
        if (defs[i].offset == offset)
            return &defs[i];
    return nullptr;
}

} // namespace

ProgsDef* ED_FieldByName(const char* name)
{
    return pr_header ? FindDef(pr_fielddefs, pr_header->fielddefs_count, name) : nullptr;
}

ProgsDef* ED_GlobalByName(const char* name)
{
    return pr_header ? FindDef(pr_globaldefs, pr_header->globaldefs_count, name) : nullptr;
}

ProgsFunction* ED_FunctionByName(const char* name)
{
    const int index = ED_FunctionIndexByName(name);
    // Index 0 stands for "not found", so function 0 is never returned by name.
    return index ? &pr_functions[index] : nullptr;
}

int ED_FunctionIndexByName(const char* name)
{
    if (!pr_header)
        return 0;
    for (int i = 0; i < pr_header->functions_count; ++i)
        if (!strcmp(pr_strings + pr_functions[i].name, name))
            return i;
    return 0;
}

int ED_FieldOffsetByName(const char* name)
{
    const ProgsDef* def = ED_FieldByName(name);
    // Converts the definition's word offset to bytes. A field at word 0 would give the same 0 as a
    // missing one.
    return def ? def->offset * 4 : 0;
}

ProgsDef* ED_GlobalAtOffset(int offset)
{
    return pr_header ? FindDefAt(pr_globaldefs, pr_header->globaldefs_count, offset) : nullptr;
}

ProgsDef* ED_FieldAtOffset(int offset)
{
    return pr_header ? FindDefAt(pr_fielddefs, pr_header->fielddefs_count, offset) : nullptr;
}

// --- Edicts -----------------------------------------------------------------------------------

Edict* EDICT_NUM(int number)
{
    // The limit is the capacity max_edicts, not the current num_edicts, so slots not yet in use
    // can be addressed too.
    if (number < 0 || number >= server_state.max_edicts || !server_state.edicts)
        Host_Error("EDICT_NUM: bad number %i", number);
    return reinterpret_cast<Edict*>(reinterpret_cast<uint8_t*>(server_state.edicts) +
                                    int64_t(number) * pr_edictbytes);
}

// The inverse of EDICT_NUM, but stricter: the pointer must fall exactly on an edict below
// num_edicts. With a stride of 848, a distance of 2544 gives 3, while 2550 leaves a remainder of 6
// and is refused.
int NUM_FOR_EDICT(const Edict* edict)
{
    // The addresses are subtracted as integers because the pointer may not belong to the edict
    // array at all, and pointer subtraction would then be undefined.
    const intptr_t bytes = reinterpret_cast<intptr_t>(edict) -
                           reinterpret_cast<intptr_t>(server_state.edicts);
    const int64_t number = pr_edictbytes > 0 ? bytes / pr_edictbytes : -1;
    if (!server_state.edicts || bytes < 0 || bytes % pr_edictbytes ||
        number >= server_state.num_edicts) {
        // A program's entity value reaches here through a built-in: its run error, not the end
        // of the process.
        if (pr_call_depth > 0)
            PR_ProgramError("NUM_FOR_EDICT: bad pointer");
        SysWin_FatalError("NUM_FOR_EDICT: bad pointer");
    }
    return int(number);
}

// An entity value is the byte distance from the first edict, so the first edict itself is 0.
// Nothing is checked here; the caller must pass an edict of the current array.
int32_t EDICT_TO_PROG(const Edict* edict)
{
    return int32_t(reinterpret_cast<const uint8_t*>(edict) -
                   reinterpret_cast<const uint8_t*>(server_state.edicts));
}

int PR_IsEntityValue(int32_t value)
{
    if (!server_state.edicts || pr_edictbytes <= 0 || value < 0 || value % pr_edictbytes)
        return 0;
    // With a stride of 848 and five edicts in use, 3392 is edict 4 and passes, while 4240 would be
    // edict 5 and fails. Edicts marked free pass as well.
    return value / pr_edictbytes < server_state.num_edicts;
}

// Entity values come from program memory and can hold anything, so each one is checked before it
// becomes a pointer; a bad value is a run error of the program.
Edict* PROG_TO_EDICT(int32_t value)
{
    if (!PR_IsEntityValue(value))
        PR_ProgramError("bad entity value %i", value);
    return reinterpret_cast<Edict*>(reinterpret_cast<uint8_t*>(server_state.edicts) + value);
}

void ED_ForEachTargetName(void (*visit)(int number, const char* targetname))
{
    if (!pr_header || !pr_optional.targetname || !server_state.edicts)
        return;
    // Skips edict 0 and the client slots that follow it: with four clients the visit starts at
    // edict 5.
    for (int i = server_persistent.max_clients + 1; i < server_state.num_edicts; ++i) {
        Edict* edict = EDICT_NUM(i);
        if (edict->free)
            continue;
        // The field holds a program string number, not a pointer, so it is read as an integer and
        // resolved. Entities whose name is missing or empty are not reported.
        const char* name = PR_GetStringOrNull(ED_FieldWords(edict)[pr_optional.targetname / 4].i);
        if (name && *name)
            visit(i, name);
    }
}

// Runs the entity's touch function with the host's player as self. Returns 1 when a function was
// run and 0 when the entity has none.
int ED_TouchAsHostPlayer(int number)
{
    Edict* edict = EDICT_NUM(number);
    const int32_t touch = ED_Fields(edict)->touch;
    if (!touch)
        return 0;
    // Uses the player edict of the first client slot, or edict 1 when there are no slots or the
    // slot has no edict yet.
    Edict* player = server_persistent.slots && server_persistent.slots[0].player_edict
                        ? server_persistent.slots[0].player_edict
                        : EDICT_NUM(1);
    // Must be set before the call, as the touch function reads it. No other system global is set
    // here, so the rest keep their earlier values, and self is not restored afterwards.
    pr_sysglobals->self = EDICT_TO_PROG(player);
    PR_ExecuteProgram(touch);
    return 1;
}

// --- Commands ---------------------------------------------------------------------------------

void ED_PrintEdict_f()
{
    const int number = COM_ParseInt(Cmd_ArgAt(1));
    // Tested here so that a number past the end gives a console line instead of an error.
    if (number >= server_state.num_edicts) {
        Console_Printf("Bad edict number\n");
        return;
    }
    ED_PrintNumber(number);
}

void ED_PrintEdicts_f()
{
    Console_Printf("%i entities\n", server_state.num_edicts);
    for (int i = 0; i < server_state.num_edicts; ++i)
        ED_PrintNumber(i);
}

// The first figure counts all slots up to num_edicts, free ones included; the others count only
// edicts in use. One edict can add to several lines, so the lower figures need not sum to the
// active count.
void ED_CountEdicts_f()
{
    int active = 0, models = 0, solid = 0, step = 0;
    for (int i = 0; i < server_state.num_edicts; ++i) {
        Edict* edict = EDICT_NUM(i);
        if (edict->free)
            continue;
        ++active;
        const EntityFields* fields = ED_Fields(edict);
        // The model is a program string number, and 0 means none is set.
        if (fields->model)
            ++models;
        if (fields->solid)
            ++solid;
        if (fields->movetype == 4)
            ++step;
    }
    Console_Printf("num_edicts:%3i\n", server_state.num_edicts);
    Console_Printf("active    :%3i\n", active);
    Console_Printf("view      :%3i\n", models);
    Console_Printf("touch     :%3i\n", solid);
    Console_Printf("step      :%3i\n", step);
}

void PR_RegisterCommands()
{
    Cmd_AddCommand("edict", ED_PrintEdict_f);
    Cmd_AddCommand("edicts", ED_PrintEdicts_f);
    Cmd_AddCommand("edictcount", ED_CountEdicts_f);
    Cmd_AddCommand("profile", PR_Profile_f);
    // A cvar defined at the top of the file becomes known to the console only through an entry in
    // this list.
    ConsoleVar* vars[] = {&nomonsters, &gamecfg, &scratch1, &scratch2, &scratch3, &scratch4,
                          &savedgamecfg, &saved1, &saved2, &saved3, &saved4};
    for (ConsoleVar* var : vars)
        Cvar_RegisterVariable(var);
}
