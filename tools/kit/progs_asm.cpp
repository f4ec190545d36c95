// Game-program assembler for the content kit: the builder (definitions, constants, functions,
// statements), the file writer, and the text language parsed into the builder.
#include "tools/kit/progs_asm.h"

#include "tools/kit/bytes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns game-program source text into the binary image an interpreter loads. KitProgs is the
// builder: it hands out words of one global block, records definitions, functions and statements,
// and Build lays them out behind a header. Locals stay symbolic until their function ends, because
// only then is their place in the block known. Above it, Tokenize and TextAssembler turn each line
// into builder calls, after a first pass has declared the function names, and
// Kit_AssembleProgsFile joins included files before that. Builder and assembler each keep their
// first error, and an error leaves the result empty.
struct NamedWord {
    const char* name;
    // First word of the value; a vector also takes the two words after it.
    int word;
    KitType type;
};

// The system globals at their fixed words. Words 35..58 are also written to save games: the
// game modes, the level's counters and the spawn parameters are what a restored level needs.
const NamedWord kSystemGlobals[] = {
    {"self", KIT_PG_SELF, KitType::Entity},
    {"other", KIT_PG_OTHER, KitType::Entity},
    {"world", KIT_PG_WORLD, KitType::Entity},
    {"time", KIT_PG_TIME, KitType::Float},
    {"frametime", KIT_PG_FRAMETIME, KitType::Float},
    {"force_retouch", KIT_PG_FORCE_RETOUCH, KitType::Float},
    {"mapname", KIT_PG_MAPNAME, KitType::String},
    {"deathmatch", KIT_PG_DEATHMATCH, KitType::Float},
    {"coop", KIT_PG_COOP, KitType::Float},
    {"teamplay", KIT_PG_TEAMPLAY, KitType::Float},
    {"serverflags", KIT_PG_SERVERFLAGS, KitType::Float},
    {"total_secrets", KIT_PG_TOTAL_SECRETS, KitType::Float},
    {"total_monsters", KIT_PG_TOTAL_MONSTERS, KitType::Float},
    {"found_secrets", KIT_PG_FOUND_SECRETS, KitType::Float},
    {"killed_monsters", KIT_PG_KILLED_MONSTERS, KitType::Float},
    {"parm1", 43, KitType::Float}, {"parm2", 44, KitType::Float},
    {"parm3", 45, KitType::Float}, {"parm4", 46, KitType::Float},
    {"parm5", 47, KitType::Float}, {"parm6", 48, KitType::Float},
    {"parm7", 49, KitType::Float}, {"parm8", 50, KitType::Float},
    {"parm9", 51, KitType::Float}, {"parm10", 52, KitType::Float},
    {"parm11", 53, KitType::Float}, {"parm12", 54, KitType::Float},
    {"parm13", 55, KitType::Float}, {"parm14", 56, KitType::Float},
    {"parm15", 57, KitType::Float}, {"parm16", 58, KitType::Float},
    {"v_forward", KIT_PG_V_FORWARD, KitType::Vector},
    {"v_up", KIT_PG_V_UP, KitType::Vector},
    {"v_right", KIT_PG_V_RIGHT, KitType::Vector},
    {"trace_allsolid", KIT_PG_TRACE_ALLSOLID, KitType::Float},
    {"trace_startsolid", KIT_PG_TRACE_STARTSOLID, KitType::Float},
    {"trace_fraction", KIT_PG_TRACE_FRACTION, KitType::Float},
    {"trace_endpos", KIT_PG_TRACE_ENDPOS, KitType::Vector},
    {"trace_plane_normal", KIT_PG_TRACE_PLANE_NORMAL, KitType::Vector},
    {"trace_plane_dist", KIT_PG_TRACE_PLANE_DIST, KitType::Float},
    {"trace_ent", KIT_PG_TRACE_ENT, KitType::Entity},
    {"trace_inopen", KIT_PG_TRACE_INOPEN, KitType::Float},
    {"trace_inwater", KIT_PG_TRACE_INWATER, KitType::Float},
    {"msg_entity", KIT_PG_MSG_ENTITY, KitType::Entity},
    {"main", KIT_PG_MAIN, KitType::Function},
    {"StartFrame", KIT_PG_STARTFRAME, KitType::Function},
    {"PlayerPreThink", KIT_PG_PLAYERPRETHINK, KitType::Function},
    {"PlayerPostThink", KIT_PG_PLAYERPOSTTHINK, KitType::Function},
    {"ClientKill", KIT_PG_CLIENTKILL, KitType::Function},
    {"ClientConnect", KIT_PG_CLIENTCONNECT, KitType::Function},
    {"PutClientInServer", KIT_PG_PUTCLIENTINSERVER, KitType::Function},
    {"ClientDisconnect", KIT_PG_CLIENTDISCONNECT, KitType::Function},
    {"SetNewParms", KIT_PG_SETNEWPARMS, KitType::Function},
    {"SetChangeParms", KIT_PG_SETCHANGEPARMS, KitType::Function},
};

// The system entity fields, words 0..104, in order. Their names are also the keys a map's
// entity text uses ("origin", "angles", "target", "targetname", "spawnflags"...).
const NamedWord kSystemFields[] = {
    {"modelindex", KIT_PF_MODELINDEX, KitType::Float},
    {"absmin", KIT_PF_ABSMIN, KitType::Vector},
    {"absmax", KIT_PF_ABSMAX, KitType::Vector},
    {"ltime", KIT_PF_LTIME, KitType::Float},
    {"movetype", KIT_PF_MOVETYPE, KitType::Float},
    {"solid", KIT_PF_SOLID, KitType::Float},
    {"origin", KIT_PF_ORIGIN, KitType::Vector},
    {"oldorigin", KIT_PF_OLDORIGIN, KitType::Vector},
    {"velocity", KIT_PF_VELOCITY, KitType::Vector},
    {"angles", KIT_PF_ANGLES, KitType::Vector},
    {"avelocity", KIT_PF_AVELOCITY, KitType::Vector},
    {"punchangle", KIT_PF_PUNCHANGLE, KitType::Vector},
    {"classname", KIT_PF_CLASSNAME, KitType::String},
    {"model", KIT_PF_MODEL, KitType::String},
    {"frame", KIT_PF_FRAME, KitType::Float},
    {"skin", KIT_PF_SKIN, KitType::Float},
    {"effects", KIT_PF_EFFECTS, KitType::Float},
    {"mins", KIT_PF_MINS, KitType::Vector},
    {"maxs", KIT_PF_MAXS, KitType::Vector},
    {"size", KIT_PF_SIZE, KitType::Vector},
    {"touch", KIT_PF_TOUCH, KitType::Function},
    {"use", KIT_PF_USE, KitType::Function},
    {"think", KIT_PF_THINK, KitType::Function},
    {"blocked", KIT_PF_BLOCKED, KitType::Function},
    {"nextthink", KIT_PF_NEXTTHINK, KitType::Float},
    {"groundentity", KIT_PF_GROUNDENTITY, KitType::Entity},
    {"health", KIT_PF_HEALTH, KitType::Float},
    {"frags", KIT_PF_FRAGS, KitType::Float},
    {"weapon", KIT_PF_WEAPON, KitType::Float},
    {"weaponmodel", KIT_PF_WEAPONMODEL, KitType::String},
    {"weaponframe", KIT_PF_WEAPONFRAME, KitType::Float},
    {"currentammo", KIT_PF_CURRENTAMMO, KitType::Float},
    {"ammo1", 54, KitType::Float},
    {"ammo2", 55, KitType::Float},
    {"ammo3", 56, KitType::Float},
    {"ammo4", 57, KitType::Float},
    {"items", KIT_PF_ITEMS, KitType::Float},
    {"takedamage", KIT_PF_TAKEDAMAGE, KitType::Float},
    {"chain", KIT_PF_CHAIN, KitType::Entity},
    {"deadflag", KIT_PF_DEADFLAG, KitType::Float},
    {"view_ofs", KIT_PF_VIEW_OFS, KitType::Vector},
    {"button0", KIT_PF_BUTTON0, KitType::Float},
    {"button1", KIT_PF_BUTTON1, KitType::Float},
    {"button2", KIT_PF_BUTTON2, KitType::Float},
    {"impulse", KIT_PF_IMPULSE, KitType::Float},
    {"fixangle", KIT_PF_FIXANGLE, KitType::Float},
    {"v_angle", KIT_PF_V_ANGLE, KitType::Vector},
    {"idealpitch", KIT_PF_IDEALPITCH, KitType::Float},
    {"netname", KIT_PF_NETNAME, KitType::String},
    {"enemy", KIT_PF_ENEMY, KitType::Entity},
    {"flags", KIT_PF_FLAGS, KitType::Float},
    {"colormap", KIT_PF_COLORMAP, KitType::Float},
    {"team", KIT_PF_TEAM, KitType::Float},
    {"max_health", KIT_PF_MAX_HEALTH, KitType::Float},
    {"teleport_time", KIT_PF_TELEPORT_TIME, KitType::Float},
    {"armortype", KIT_PF_ARMORTYPE, KitType::Float},
    {"armorvalue", KIT_PF_ARMORVALUE, KitType::Float},
    {"waterlevel", KIT_PF_WATERLEVEL, KitType::Float},
    {"watertype", KIT_PF_WATERTYPE, KitType::Float},
    {"ideal_yaw", KIT_PF_IDEAL_YAW, KitType::Float},
    {"yaw_speed", KIT_PF_YAW_SPEED, KitType::Float},
    {"aiment", KIT_PF_AIMENT, KitType::Entity},
    {"goalentity", KIT_PF_GOALENTITY, KitType::Entity},
    {"spawnflags", KIT_PF_SPAWNFLAGS, KitType::Float},
    {"target", KIT_PF_TARGET, KitType::String},
    {"targetname", KIT_PF_TARGETNAME, KitType::String},
    {"dmg_take", KIT_PF_DMG_TAKE, KitType::Float},
    {"dmg_save", KIT_PF_DMG_SAVE, KitType::Float},
    {"dmg_inflictor", KIT_PF_DMG_INFLICTOR, KitType::Entity},
    {"owner", KIT_PF_OWNER, KitType::Entity},
    {"movedir", KIT_PF_MOVEDIR, KitType::Vector},
    {"message", KIT_PF_MESSAGE, KitType::String},
    {"sounds", KIT_PF_SOUNDS, KitType::Float},
    {"noise", 101, KitType::String},
    {"noise1", 102, KitType::String},
    {"noise2", 103, KitType::String},
    {"noise3", 104, KitType::String},
};

// The two words the engine reads beyond the standard part; the extended layout names them.
const NamedWord kExtendedFields[] = {
    {"effect_kind", KIT_PF_EFFECT_KIND, KitType::Float},
    {"pull_strength", KIT_PF_PULL_STRENGTH, KitType::Float},
};

// Indexed by the numeric value of KitType, so the order must follow that enum: Kit_TypeFromName
// casts the index straight back to a type. The same spellings are the type words of the text
// language.
const char* const kTypeNames[] = {"void", "string", "float", "vector",
                                  "entity", "field", "function", "pointer"};

// Indexed by opcode number, so a name's position is the number written to the file. Too many names
// would not compile; too few would leave null pointers at the end, which Kit_OpFromName would then
// compare against.
const char* const kOpNames[KIT_PROGS_OPCODE_COUNT] = {
    "DONE", "MUL_F", "MUL_V", "MUL_FV", "MUL_VF", "DIV", "ADD_F", "ADD_V", "SUB_F", "SUB_V",
    "EQ_F", "EQ_V", "EQ_S", "EQ_E", "EQ_FNC", "NE_F", "NE_V", "NE_S", "NE_E", "NE_FNC",
    "LE", "GE", "LT", "GT",
    "LOAD_F", "LOAD_V", "LOAD_S", "LOAD_ENT", "LOAD_FLD", "LOAD_FNC",
    "ADDRESS",
    "STORE_F", "STORE_V", "STORE_S", "STORE_ENT", "STORE_FLD", "STORE_FNC",
    "STOREP_F", "STOREP_V", "STOREP_S", "STOREP_ENT", "STOREP_FLD", "STOREP_FNC",
    "RETURN",
    "NOT_F", "NOT_V", "NOT_S", "NOT_ENT", "NOT_FNC",
    "IF", "IFNOT",
    "CALL0", "CALL1", "CALL2", "CALL3", "CALL4", "CALL5", "CALL6", "CALL7", "CALL8",
    "STATE", "GOTO", "AND", "OR", "BITAND", "BITOR",
};

// Gives the bit pattern of a float, since the global block is kept as untyped 32-bit words. The
// constant pools also use the pattern as their key, so 0.0 and -0.0 stay two different constants.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    // Copying the bytes is the defined way to reinterpret them; a pointer cast would break the
    // aliasing rules.
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Opcode of a store, load or pointer store by the value's type.
KitOp TypedOp(KitType type, KitOp float_op)
{
    // The six typed variants of each family are laid out float, vector, string, entity,
    // field, function.
    int step = 0;
    // KitType counts string 1, float 2, vector 3, which is not the order of the opcodes, so the
    // step is mapped by hand. A string with STORE_F gives STORE_F + 2, which is STORE_S. Void,
    // float and pointer share step 0, the form that moves one word.
    switch (type) {
    case KitType::Vector: step = 1; break;
    case KitType::String: step = 2; break;
    case KitType::Entity: step = 3; break;
    case KitType::Field: step = 4; break;
    case KitType::Function: step = 5; break;
    default: step = 0; break;
    }
    return KitOp(uint16_t(float_op) + step);
}

}  // namespace

// Vectors are the one type wider than a word. Globals, fields, locals and the parameter sizes in
// the file are laid out from this number; void counts as one word.
int Kit_TypeWords(KitType type) { return type == KitType::Vector ? 3 : 1; }

const char* Kit_TypeName(KitType type)
{
    // The unsigned cast turns a negative value into a large one, so the single comparison below
    // rejects both ends of the range.
    const unsigned index = unsigned(type);
    return index < 8 ? kTypeNames[index] : "?";
}

// Matches the exact, case-sensitive spelling. On failure `out` keeps its old value, so the caller
// must test the result before using it.
bool Kit_TypeFromName(const std::string& word, KitType& out)
{
    for (unsigned i = 0; i < 8; ++i) {
        if (word == kTypeNames[i]) {
            out = KitType(i);
            return true;
        }
    }
    return false;
}

const char* Kit_OpName(KitOp op)
{
    const unsigned index = unsigned(op);
    return index < unsigned(KIT_PROGS_OPCODE_COUNT) ? kOpNames[index] : "?";
}

// Searches the table in order and casts the index found, which makes it the inverse of Kit_OpName.
// `out` is untouched when the word is no opcode.
bool Kit_OpFromName(const std::string& word, KitOp& out)
{
    for (int i = 0; i < KIT_PROGS_OPCODE_COUNT; ++i) {
        if (word == kOpNames[i]) {
            out = KitOp(i);
            return true;
        }
    }
    return false;
}

const std::vector<KitBuiltinInfo>& Kit_BuiltinTable()
{
    using T = KitType;
    // Built on the first call and shared afterwards, so it does not depend on the start-up order
    // of other static objects. The numbers have gaps (5, 33, 39 and 42 are absent), so an entry is
    // found by searching for its number or name, never by using the number as an index.
    static const std::vector<KitBuiltinInfo> table = {
        {"makevectors", 1, {T::Vector}, false, T::Void},
        {"setorigin", 2, {T::Entity, T::Vector}, false, T::Void},
        {"setmodel", 3, {T::Entity, T::String}, false, T::Void},
        {"setsize", 4, {T::Entity, T::Vector, T::Vector}, false, T::Void},
        {"break", 6, {}, false, T::Void},
        {"random", 7, {}, false, T::Float},
        {"sound", 8, {T::Entity, T::Float, T::String, T::Float, T::Float}, false, T::Void},
        {"normalize", 9, {T::Vector}, false, T::Vector},
        {"error", 10, {}, true, T::Void},
        {"objerror", 11, {}, true, T::Void},
        {"vlen", 12, {T::Vector}, false, T::Float},
        {"vectoyaw", 13, {T::Vector}, false, T::Float},
        {"spawn", 14, {}, false, T::Entity},
        {"remove", 15, {T::Entity}, false, T::Void},
        {"traceline", 16, {T::Vector, T::Vector, T::Float, T::Entity}, false, T::Void},
        {"checkclient", 17, {}, false, T::Entity},
        {"find", 18, {T::Entity, T::Field, T::String}, false, T::Entity},
        {"precache_sound", 19, {T::String}, false, T::String},
        {"precache_model", 20, {T::String}, false, T::String},
        {"stuffcmd", 21, {T::Entity, T::String}, false, T::Void},
        {"findradius", 22, {T::Vector, T::Float}, false, T::Entity},
        {"bprint", 23, {}, true, T::Void},
        {"sprint", 24, {T::Entity}, true, T::Void},
        {"dprint", 25, {}, true, T::Void},
        {"ftos", 26, {T::Float}, false, T::String},
        {"vtos", 27, {T::Vector}, false, T::String},
        {"coredump", 28, {}, false, T::Void},
        {"traceon", 29, {}, false, T::Void},
        {"traceoff", 30, {}, false, T::Void},
        {"eprint", 31, {T::Entity}, false, T::Void},
        {"walkmove", 32, {T::Float, T::Float}, false, T::Float},
        {"droptofloor", 34, {}, false, T::Float},
        {"lightstyle", 35, {T::Float, T::String}, false, T::Void},
        {"rint", 36, {T::Float}, false, T::Float},
        {"floor", 37, {T::Float}, false, T::Float},
        {"ceil", 38, {T::Float}, false, T::Float},
        {"checkbottom", 40, {T::Entity}, false, T::Float},
        {"pointcontents", 41, {T::Vector}, false, T::Float},
        {"fabs", 43, {T::Float}, false, T::Float},
        {"aim", 44, {T::Entity, T::Float}, false, T::Vector},
        {"cvar", 45, {T::String}, false, T::Float},
        {"localcmd", 46, {T::String}, false, T::Void},
        {"nextent", 47, {T::Entity}, false, T::Entity},
        {"particle", 48, {T::Vector, T::Vector, T::Float, T::Float}, false, T::Void},
        {"ChangeYaw", 49, {}, false, T::Void},
        {"vectoangles", 51, {T::Vector}, false, T::Vector},
        {"WriteByte", 52, {T::Float, T::Float}, false, T::Void},
        {"WriteChar", 53, {T::Float, T::Float}, false, T::Void},
        {"WriteShort", 54, {T::Float, T::Float}, false, T::Void},
        {"WriteLong", 55, {T::Float, T::Float}, false, T::Void},
        {"WriteCoord", 56, {T::Float, T::Float}, false, T::Void},
        {"WriteAngle", 57, {T::Float, T::Float}, false, T::Void},
        {"WriteString", 58, {T::Float, T::String}, false, T::Void},
        {"WriteEntity", 59, {T::Float, T::Entity}, false, T::Void},
        {"movetogoal", 67, {T::Float}, false, T::Void},
        {"precache_file", 68, {T::String}, false, T::String},
        {"makestatic", 69, {T::Entity}, false, T::Void},
        {"changelevel", 70, {T::String}, false, T::Void},
        {"cvar_set", 72, {T::String, T::String}, false, T::Void},
        {"centerprint", 73, {T::Entity}, true, T::Void},
        {"ambientsound", 74, {T::Vector, T::String, T::Float, T::Float}, false, T::Void},
        {"precache_model2", 75, {T::String}, false, T::String},
        {"precache_sound2", 76, {T::String}, false, T::String},
        {"precache_file2", 77, {T::String}, false, T::String},
        {"setspawnparms", 78, {T::Entity}, false, T::Void},
    };
    return table;
}

// Looks a built-in up by exact name. -1 means the name is not in the table; the entries have
// numbers above 0, so callers can test for a positive result.
int Kit_BuiltinNumber(const std::string& name)
{
    for (const KitBuiltinInfo& b : Kit_BuiltinTable())
        if (name == b.name)
            return b.number;
    return -1;
}

void Kit_ProgsSectionPastEnd(KitProgsOptions& options, KitProgsHeaderWord offset_word,
                             size_t file_size)
{
    // Replaces only the header word. Build applies it after the real offsets are known, so the
    // section's bytes stay where they were while the header says the section starts at the end of
    // the file.
    options.header_override[offset_word] = int32_t(file_size);
}

void Kit_ProgsBadCount(KitProgsOptions& options, KitProgsHeaderWord count_word, int32_t count)
{
    // The count is taken as given, negative or huge values included; the entries actually written
    // do not change.
    options.header_override[count_word] = count;
}

// --- Builder -------------------------------------------------------------------------------

KitProgs::KitProgs(int32_t layout) : layout_(layout)
{
    // This has to come before DefineSystem, which adds names to the table. The first name, "self",
    // lands at offset 1 and the next, "other", at 1 + 4 + 1 = 6.
    strings_.assign(1, '\0');  // offset 0 is the empty string
    // Statement 0 and function 0 are the empty ones: function value 0 means "none".
    Statement none{};
    none.op = KitOp::DONE;
    statements_.push_back(none);
    // Named functions therefore start at index 1, which is why the loops in Build begin there and
    // why the text language rejects index 0 for @name.
    functions_.push_back(Function{});
    DefineSystem();
}

// Keeps only the first message, because later ones are often consequences of it. The error is
// never cleared here: building may go on, but Build then returns nothing.
void KitProgs::Fail(const std::string& message)
{
    if (error_.empty())
        error_ = message;
}

// Applies to functions declared or begun from now on. Those already begun keep the file name they
// were given.
void KitProgs::SetSourceFile(const std::string& name) { current_file_ = StringOffset(name); }

// Returns the byte offset of a zero-terminated text in the string table, adding it on first use.
// Equal texts share one copy, so a name used by a global, a field and a function is stored once.
int32_t KitProgs::StringOffset(const std::string& text)
{
    if (text.empty())
        return 0;
    auto it = string_offsets_.find(text);
    if (it != string_offsets_.end())
        return it->second;
    const int32_t offset = int32_t(strings_.size());
    strings_ += text;
    strings_ += '\0';
    string_offsets_[text] = offset;
    return offset;
}

// Takes `count` zeroed words from the end of the global block and returns the first. Filling the
// block exactly to the limit is allowed. On failure the result is word 0, an index that exists, so
// a caller's store stays in bounds while the recorded error stops Build from writing a file.
int32_t KitProgs::AllocWords(int count)
{
    const int32_t start = int32_t(globals_.size());
    if (start + count > KIT_PROGS_MAX_GLOBALS) {
        Fail("global block full (" + std::to_string(KIT_PROGS_MAX_GLOBALS) + " words)");
        return 0;
    }
    globals_.resize(globals_.size() + count, 0);
    return start;
}

void KitProgs::DefineSystem()
{
    // The system words are reserved in one piece first, because their positions are set by the
    // interpreter. Whatever AllocWords hands out later, field offsets included, comes after them.
    globals_.assign(KIT_PROGS_SYSTEM_GLOBALS, 0);
    // Definition 0 of both lists is an empty entry, so real definitions start at 1.
    global_defs_.push_back(Def{0, 0, 0});
    field_defs_.push_back(Def{0, 0, 0});
    for (const NamedWord& g : kSystemGlobals) {
        // The range ends at parm16: parm1 is word 43, and 43 + 15 = 58.
        const bool saved = g.word >= KIT_PG_DEATHMATCH && g.word <= KIT_PG_PARM1 + 15;
        const uint16_t type = uint16_t(g.type) | (saved ? KIT_PROGS_DEF_SAVEGLOBAL : 0);
        global_defs_.push_back(Def{type, g.word, StringOffset(g.name)});
        if (g.type == KitType::Vector) {
            static const char* const axis[] = {"_x", "_y", "_z"};
            // Components get definitions of their own but no entry in names_, so Named("v_up_x")
            // finds nothing. The text language works out such names from the vector instead.
            for (int i = 0; i < 3; ++i)
                global_defs_.push_back(
                    Def{uint16_t(KitType::Float), g.word + i, StringOffset(std::string(g.name) + axis[i])});
        }
        // The operand is entered by hand because AddGlobal would allocate fresh words instead of
        // using the given ones.
        KitOperand op;
        op.word = g.word;
        op.type = g.type;
        names_[g.name] = op;
    }
    for (const NamedWord& f : kSystemFields)
        AddFieldDefs(f.type, f.name, f.word, 0);
    // Set after the loop because system fields bring their own word numbers. The first field a
    // program adds gets this word, directly behind the system part.
    field_words_ = KIT_PROGS_SYSTEM_FIELDS;
    if (layout_ == KIT_PROGS_LAYOUT_EXTENDED) {
        for (const NamedWord& f : kExtendedFields)
            AddFieldDefs(f.type, f.name, f.word, 0);
        field_words_ = KIT_PROGS_EXTENDED_SYSTEM_FIELDS;
    }
}

// A field's definitions (one per vector component too, named name_x ...) and the global that
// holds its offset, through which statements name the field.
void KitProgs::AddFieldDefs(KitType type, const std::string& name, int word, uint16_t def_flags)
{
    // The flags go on the main definition only; the component definitions of a vector are plain
    // floats.
    field_defs_.push_back(Def{uint16_t(uint16_t(type) | def_flags), word, StringOffset(name)});
    if (type == KitType::Vector) {
        static const char* const axis[] = {"_x", "_y", "_z"};
        for (int i = 0; i < 3; ++i)
            field_defs_.push_back(Def{uint16_t(KitType::Float), word + i, StringOffset(name + axis[i])});
    }
    field_words_by_name_[name] = word;
    // One word is enough even for a vector field, since this global holds the field's offset and
    // not its value. For "noise" that word contains 101.
    KitOperand global = AddGlobal(KitType::Field, name, 0);
    if (!global.valid())
        return;
    globals_[global.word] = uint32_t(word);
    // The value type must be set before the operand is put back in names_. AddGlobal has already
    // stored a copy without it, and Load and StoreField choose their opcode from it.
    global.value_type = type;
    names_[name] = global;
}

// Common path for new named globals: checks the name, takes the words, adds the definitions and
// registers the operand. Globals, fields and functions share one set of names, so a field cannot
// reuse a global's name. An empty name is refused with the same message as a duplicate.
KitOperand KitProgs::AddGlobal(KitType type, const std::string& name, uint16_t def_flags)
{
    if (name.empty() || names_.count(name)) {
        Fail("name '" + name + "' is already defined");
        return {};
    }
    KitOperand op;
    op.word = AllocWords(Kit_TypeWords(type));
    op.type = type;
    global_defs_.push_back(Def{uint16_t(uint16_t(type) | def_flags), op.word, StringOffset(name)});
    if (type == KitType::Vector) {
        static const char* const axis[] = {"_x", "_y", "_z"};
        for (int i = 0; i < 3; ++i)
            global_defs_.push_back(Def{uint16_t(KitType::Float), op.word + i, StringOffset(name + axis[i])});
    }
    names_[name] = op;
    return op;
}

KitOperand KitProgs::Global(KitType type, const std::string& name, bool save)
{
    // The save flag is dropped without an error for types other than these three, so a vector or
    // function global asked to be saved is created unsaved.
    const bool saveable = type == KitType::String || type == KitType::Float || type == KitType::Entity;
    return AddGlobal(type, name, save && saveable ? KIT_PROGS_DEF_SAVEGLOBAL : 0);
}

// Gives the float a word of its own, not shared with the pool behind Float(). A program can
// therefore store into it without changing constants of the same value elsewhere.
KitOperand KitProgs::NamedFloat(const std::string& name, float value)
{
    KitOperand op = AddGlobal(KitType::Float, name, 0);
    if (op.valid())
        globals_[op.word] = FloatBits(value);
    return op;
}

KitOperand KitProgs::NamedVector(const std::string& name, float x, float y, float z)
{
    KitOperand op = AddGlobal(KitType::Vector, name, 0);
    if (op.valid()) {
        globals_[op.word] = FloatBits(x);
        globals_[op.word + 1] = FloatBits(y);
        globals_[op.word + 2] = FloatBits(z);
    }
    return op;
}

KitOperand KitProgs::NamedString(const std::string& name, const std::string& text)
{
    KitOperand op = AddGlobal(KitType::String, name, 0);
    // The global holds an offset into the string table, not the text, so equal texts share their
    // bytes while each named global keeps its own word.
    if (op.valid())
        globals_[op.word] = uint32_t(StringOffset(text));
    return op;
}

// Adds an entity field behind those already defined and returns the operand of the global that
// holds its offset. A vector takes three words: if field_words_ is 110, the field covers 110 to
// 112 and the next one starts at 113.
KitOperand KitProgs::Field(KitType type, const std::string& name, uint16_t extra_def_flags)
{
    if (type == KitType::Void) {
        Fail("field '" + name + "' has no type");
        return {};
    }
    if (names_.count(name)) {
        Fail("name '" + name + "' is already defined");
        return {};
    }
    // Field definitions hold their word in 16 bits, and operands are int16.
    if (field_words_ + Kit_TypeWords(type) > KIT_PROGS_MAX_GLOBALS) {
        Fail("too many entity fields");
        return {};
    }
    const int word = field_words_;
    field_words_ += Kit_TypeWords(type);
    AddFieldDefs(type, name, word, extra_def_flags);
    // Read back by name because AddFieldDefs registers the final operand, value type included. If
    // that step failed, the result is an invalid operand.
    return Named(name);
}

// Gives a field's word within an entity, for system and added fields alike, or -1 if there is no
// such field. Component names such as "origin_x" are not in this map.
int KitProgs::FieldWord(const std::string& name) const
{
    auto it = field_words_by_name_.find(name);
    return it == field_words_by_name_.end() ? -1 : it->second;
}

// An unknown name gives an invalid operand and records no error, so callers can use this to test
// whether a name is taken.
KitOperand KitProgs::Named(const std::string& name) const
{
    auto it = names_.find(name);
    return it == names_.end() ? KitOperand{} : it->second;
}

// Returns the shared constant for this value, allocating it on first use. Uses with the same bits
// get the same word, so a program must not store into it: the change would show in every statement
// that uses the constant.
KitOperand KitProgs::Float(float value)
{
    const uint32_t bits = FloatBits(value);
    KitOperand op;
    op.type = KitType::Float;
    auto it = float_consts_.find(bits);
    if (it != float_consts_.end()) {
        op.word = it->second;
        return op;
    }
    op.word = AllocWords(1);
    globals_[op.word] = bits;
    float_consts_[bits] = op.word;
    return op;
}

KitOperand KitProgs::Vector(float x, float y, float z)
{
    // The three bit patterns together form the key. Vectors are shared only as a whole: a
    // component equal to some float constant still has its own word.
    const std::vector<uint32_t> key = {FloatBits(x), FloatBits(y), FloatBits(z)};
    KitOperand op;
    op.type = KitType::Vector;
    auto it = vector_consts_.find(key);
    if (it != vector_consts_.end()) {
        op.word = it->second;
        return op;
    }
    op.word = AllocWords(3);
    // Leaves before filling the words or caching the operand, so a failed allocation does not
    // enter the pool as a usable constant.
    if (!error_.empty())
        return op;
    for (int i = 0; i < 3; ++i)
        globals_[op.word + i] = key[i];
    vector_consts_[key] = op.word;
    return op;
}

// Shares at two levels: one word per text here, and one copy of the bytes in StringOffset. The
// lookup is by text, so a NamedString with the same text is not reused and can be changed by the
// program independently.
KitOperand KitProgs::String(const std::string& text)
{
    KitOperand op;
    op.type = KitType::String;
    auto it = string_consts_.find(text);
    if (it != string_consts_.end()) {
        op.word = it->second;
        return op;
    }
    op.word = AllocWords(1);
    globals_[op.word] = uint32_t(StringOffset(text));
    string_consts_[text] = op.word;
    return op;
}

// Pools a raw 32-bit integer, unlike Float, which stores the float's bits: raw 1 is the word
// 0x00000001, while Float(1) is 0x3F800000.
KitOperand KitProgs::EntityWord(int32_t raw)
{
    KitOperand op;
    op.type = KitType::Entity;
    auto it = entity_consts_.find(uint32_t(raw));
    if (it != entity_consts_.end()) {
        op.word = it->second;
        return op;
    }
    op.word = AllocWords(1);
    globals_[op.word] = uint32_t(raw);
    entity_consts_[uint32_t(raw)] = op.word;
    return op;
}

KitOperand KitProgs::FieldOffset(int32_t word, KitType value_type)
{
    // Uses the raw-integer pool, because a field offset is a plain integer too. Entity 5 and field
    // offset 5 may share a word; only the returned copy of the operand is retyped, and words carry
    // no type in the file.
    KitOperand op = EntityWord(word);
    op.type = KitType::Field;
    op.value_type = value_type;
    return op;
}

// Gives a function its number on first mention and returns the same global on later calls, so it
// may run before the body exists. The number is the position in functions_ and does not change
// afterwards. A name that is declared but gets neither a body nor a built-in number makes Build
// fail.
KitOperand KitProgs::DeclareFunction(const std::string& name)
{
    auto fit = function_index_.find(name);
    if (fit != function_index_.end())
        return functions_[fit->second].global;
    KitOperand global = Named(name);
    if (global.valid()) {
        // A system function global (ClientConnect ...) takes the function; any other name
        // already in use is a clash.
        if (global.type != KitType::Function) {
            Fail("name '" + name + "' is already defined");
            return {};
        }
    } else {
        global = AddGlobal(KitType::Function, name, 0);
        if (!global.valid())
            return {};
    }
    Function f;
    f.name = name;
    f.global = global;
    // Only provisional: BeginFunction sets it again, since the source file may have changed
    // between declaration and body.
    f.file = current_file_;
    function_index_[name] = int(functions_.size());
    functions_.push_back(f);
    return global;
}

// Binds a name to an engine function by storing its number negated as the first statement: "vlen"
// with number 12 gets -12. Bodies start at statement 1 or later, so the sign tells the two kinds
// apart. Repeating the same binding is accepted; another number, or a function that has a body, is
// an error.
KitOperand KitProgs::Builtin(const std::string& name, int number)
{
    if (number <= 0) {
        Fail("built-in '" + name + "' needs a number above 0");
        return {};
    }
    KitOperand global = DeclareFunction(name);
    if (!global.valid())
        return {};
    // Taken only after DeclareFunction, which may grow functions_ and so move its elements.
    Function& f = functions_[function_index_[name]];
    if (f.defined && f.first_statement != -number) {
        Fail("function '" + name + "' is already defined");
        return {};
    }
    f.first_statement = -number;
    f.defined = true;
    // Matched by number and not by name, so a built-in bound under another name still gets the
    // right parameter sizes. A number outside the table leaves the parameter list empty.
    for (const KitBuiltinInfo& b : Kit_BuiltinTable()) {
        if (b.number == number) {
            f.params = b.params;
            break;
        }
    }
    return global;
}

// Opens a function: statements, locals and labels now belong to it until EndFunction. Functions
// cannot nest, as there is one current function and one list of locals. The name may have been
// declared before, but may have only one body.
KitOperand KitProgs::BeginFunction(const std::string& name, const std::vector<KitType>& params)
{
    if (InFunction()) {
        Fail("function '" + name + "' starts inside function '" + functions_[current_function_].name + "'");
        return {};
    }
    if (params.size() > size_t(KIT_PROGS_MAX_PARMS)) {
        Fail("function '" + name + "' has more than 8 parameters");
        return {};
    }
    KitOperand global = DeclareFunction(name);
    if (!global.valid())
        return {};
    const int index = function_index_[name];
    Function& f = functions_[index];
    if (f.defined) {
        Fail("function '" + name + "' is already defined");
        return {};
    }
    f.defined = true;
    f.params = params;
    f.file = current_file_;
    // The body begins at the next statement to be emitted. Statement 0 is taken by the
    // constructor, so this is never 0.
    f.first_statement = int32_t(statements_.size());
    current_function_ = index;
    current_locals_.clear();
    // current_locals_ has one entry per word, not per variable, so its size is the next free
    // offset. Parameters (float, vector, float) fill offsets 0, 1 to 3 and 4, and the first local
    // gets 5.
    for (KitType p : params) {
        if (p == KitType::Void) {
            Fail("function '" + name + "' has a void parameter");
            return {};
        }
        for (int i = 0; i < Kit_TypeWords(p); ++i)
            current_locals_.push_back(p);
    }
    labels_.clear();
    return global;
}

// Finds a parameter by adding up the widths of those before it. With (float, vector, float), index
// 2 gives 1 + 3 = 4. The word is relative to the function's block, which local_of marks; a bad
// index or a call outside a function gives an invalid operand without an error.
KitOperand KitProgs::Param(int index) const
{
    KitOperand op;
    if (!InFunction())
        return op;
    const Function& f = functions_[current_function_];
    if (index < 0 || index >= int(f.params.size()))
        return op;
    int word = 0;
    for (int i = 0; i < index; ++i)
        word += Kit_TypeWords(f.params[i]);
    op.word = word;
    op.type = f.params[index];
    op.local_of = current_function_;
    return op;
}

// Reserves the next words of the current function's block and returns an operand relative to that
// block. It may be called at any point in the body, since the block is only given its place by
// EndFunction.
KitOperand KitProgs::Local(KitType type)
{
    KitOperand op;
    if (!InFunction()) {
        Fail("local outside a function");
        return op;
    }
    if (type == KitType::Void) {
        Fail("local without a type");
        return op;
    }
    op.word = int32_t(current_locals_.size());
    op.type = type;
    op.local_of = current_function_;
    for (int i = 0; i < Kit_TypeWords(type); ++i)
        current_locals_.push_back(type);
    return op;
}

// Closes the current function: resolves its branches, makes sure it ends in a returning statement,
// and allocates its locals. The steps depend on labels_ and current_locals_, which belong to this
// function alone and are cleared at the end.
void KitProgs::EndFunction()
{
    if (!InFunction()) {
        Fail("end of a function that was not started");
        return;
    }
    Function& f = functions_[current_function_];
    bool label_at_end = false;
    for (const Label& l : labels_) {
        // Only labels that are branched to must have a place. This check also lets the loop below
        // use the label's statement without testing it again.
        if (l.used && l.statement < 0) {
            Fail("function '" + f.name + "' branches to a label that is never placed");
            return;
        }
        // A label here names the position after the last statement, where nothing has been emitted
        // yet.
        if (l.statement == int(statements_.size()))
            label_at_end = true;
    }
    for (int i = f.first_statement; i < int(statements_.size()); ++i) {
        Statement& s = statements_[i];
        if (s.label < 0)
            continue;
        // Branches are relative to the branch itself. From statement 10, a label at 14 gives 4 and
        // a label at 7 gives -3. The result must fit the signed 16-bit operand it is written to.
        s.displacement = labels_[s.label].statement - i;
        if (s.displacement < -32768 || s.displacement > 32767) {
            Fail("function '" + f.name + "' branches further than a statement can reach");
            return;
        }
    }
    // back() exists even for an empty body, because statement 0 is always there. The size test in
    // the next expression keeps an empty function from taking the previous function's last
    // statement for its own ending.
    const KitOp last = statements_.back().op;
    const bool ends = int(statements_.size()) > f.first_statement &&
                      (last == KitOp::DONE || last == KitOp::RETURN);
    // A body ending in RETURN still gets a DONE if a label sits behind it; otherwise the branch
    // would run into the next function's first statement.
    if (!ends || label_at_end) {
        Statement done{};
        done.op = KitOp::DONE;
        statements_.push_back(done);
    }
    // The locals (parameters first) take one block of the global block, after whatever the
    // body's constants took, so the block is contiguous as the interpreter saves it.
    f.local_words = int32_t(current_locals_.size());
    // From here on ResolveWord can turn this function's locals into real words. A function with no
    // locals takes nothing and just records the current end of the block.
    f.parm_start = f.local_words > 0 ? AllocWords(f.local_words) : int32_t(globals_.size());
    current_function_ = -1;
    current_locals_.clear();
    labels_.clear();
}

int KitProgs::FunctionIndex(const std::string& name) const
{
    auto it = function_index_.find(name);
    return it == function_index_.end() ? -1 : it->second;
}

// Gives the index of a function's first statement. Unknown names, functions without a body and
// built-ins, whose stored value is negative, all give -1.
int KitProgs::FunctionFirstStatement(const std::string& name) const
{
    const int index = FunctionIndex(name);
    if (index < 0 || !functions_[index].defined || functions_[index].first_statement < 0)
        return -1;
    return functions_[index].first_statement;
}

// Emits a statement whose three operands are written as given. They skip ResolveWord and the check
// for foreign locals, so the caller supplies final word numbers; Build keeps only their low 16
// bits.
int KitProgs::EmitRaw(KitOp op, int32_t a, int32_t b, int32_t c)
{
    if (!InFunction()) {
        Fail(std::string("statement ") + Kit_OpName(op) + " outside a function");
        return -1;
    }
    Statement s{};
    s.op = op;
    s.raw = true;
    s.raw_a = a;
    s.raw_b = b;
    s.raw_c = c;
    statements_.push_back(s);
    return int(statements_.size()) - 1;
}

// Appends a statement and returns its index, or -1 on error. Operands are stored unresolved
// because the current function's locals have no place yet; Build turns them into words.
int KitProgs::Emit(KitOp op, const KitOperand& a, const KitOperand& b, const KitOperand& c)
{
    if (!InFunction()) {
        Fail(std::string("statement ") + Kit_OpName(op) + " outside a function");
        return -1;
    }
    for (const KitOperand* o : {&a, &b, &c}) {
        // A local's word is only an offset into its own function's block. Used from another
        // function it would resolve into that other function's storage, so it is refused here.
        if (o->local_of >= 0 && o->local_of != current_function_) {
            Fail("a local of function '" + functions_[o->local_of].name + "' used in '" +
                 functions_[current_function_].name + "'");
            return -1;
        }
    }
    Statement s{};
    s.op = op;
    s.a = a;
    s.b = b;
    s.c = c;
    statements_.push_back(s);
    return int(statements_.size()) - 1;
}

// A label is an index into labels_ and holds only until the current function ends. Beginning a
// function empties the list too, so labels have to be made after BeginFunction.
int KitProgs::NewLabel()
{
    labels_.push_back(Label{});
    return int(labels_.size()) - 1;
}

void KitProgs::PlaceLabel(int label)
{
    if (label < 0 || label >= int(labels_.size())) {
        Fail("unknown label");
        return;
    }
    if (labels_[label].statement >= 0) {
        Fail("label placed twice");
        return;
    }
    // The label names the statement emitted next. It may be placed before or after the branches
    // that use it.
    labels_[label].statement = int(statements_.size());
}

// Emits a conditional branch whose distance is filled in by EndFunction, so the label may lie
// further down. The condition takes the first operand and Build writes the distance into the
// second.
void KitProgs::Branch(KitOp op, const KitOperand& cond, int label)
{
    if (op != KitOp::IF && op != KitOp::IFNOT) {
        Fail("Branch takes IF or IFNOT");
        return;
    }
    if (label < 0 || label >= int(labels_.size())) {
        Fail("unknown label");
        return;
    }
    const int index = Emit(op, cond);
    if (index < 0)
        return;
    statements_[index].label = label;
    // Marks the label so that EndFunction insists on its being placed.
    labels_[label].used = true;
}

// Works like Branch without a condition, which leaves the first operand free: Build writes the
// distance there instead of into the second.
void KitProgs::Goto(int label)
{
    if (label < 0 || label >= int(labels_.size())) {
        Fail("unknown label");
        return;
    }
    const int index = Emit(KitOp::GOTO);
    if (index < 0)
        return;
    statements_[index].label = label;
    labels_[label].used = true;
}

// Copies `src` to `dest` with the store opcode of the destination's type, or of the source's if
// the destination is untyped. With both sides untyped, one word is copied.
void KitProgs::Store(const KitOperand& src, const KitOperand& dest)
{
    // The return and parameter words have no type of their own (void): they take the other
    // side's.
    const bool typed = src.type != KitType::Void && dest.type != KitType::Void;
    // Only the width is checked. Float, entity, string and the other one-word types may be stored
    // into each other as raw bits, but three words into one, or the reverse, is refused.
    if (typed && (src.type == KitType::Vector) != (dest.type == KitType::Vector)) {
        Fail(std::string("store of a ") + Kit_TypeName(src.type) + " into a " + Kit_TypeName(dest.type));
        return;
    }
    Emit(TypedOp(dest.type != KitType::Void ? dest.type : src.type, KitOp::STORE_F), src, dest);
}

void KitProgs::Load(const KitOperand& entity, const KitOperand& field, const KitOperand& dest)
{
    if (field.type != KitType::Field) {
        Fail("load through something that is not a field");
        return;
    }
    // The field's declared type decides. A variable that merely holds some field has no value
    // type, so there the destination chooses. Loading "origin" into $parm0, which is untyped,
    // still gives LOAD_V because the field is a vector.
    const KitType value = field.value_type != KitType::Void ? field.value_type : dest.type;
    if (dest.type != KitType::Void && (value == KitType::Vector) != (dest.type == KitType::Vector)) {
        Fail(std::string("load of a ") + Kit_TypeName(value) + " field into a " + Kit_TypeName(dest.type));
        return;
    }
    Emit(TypedOp(value, KitOp::LOAD_F), entity, field, dest);
}

// Writing a field takes two statements: ADDRESS computes a pointer to it, then a STOREP opcode
// writes through that pointer. The pointer is always a new local, so each call adds one word to
// the function's block.
void KitProgs::StoreField(const KitOperand& entity, const KitOperand& field, const KitOperand& value)
{
    if (field.type != KitType::Field) {
        Fail("store through something that is not a field");
        return;
    }
    const KitType type = field.value_type != KitType::Void ? field.value_type : value.type;
    if (value.type != KitType::Void && (type == KitType::Vector) != (value.type == KitType::Vector)) {
        Fail(std::string("store of a ") + Kit_TypeName(value.type) + " into a " + Kit_TypeName(type) + " field");
        return;
    }
    const KitOperand pointer = Local(KitType::Pointer);
    Emit(KitOp::ADDRESS, entity, field, pointer);
    // Here the value comes first and the pointer second, matching the source-then-destination
    // order of the plain stores.
    Emit(TypedOp(type, KitOp::STOREP_F), value, pointer);
}

// Copies the arguments into the parameter words, then emits the call. The operand returned is the
// shared return word, not a copy, so its value must be stored before another call overwrites it.
// Argument types are not compared with the function's own parameters.
KitOperand KitProgs::Call(const KitOperand& function, const std::vector<KitOperand>& args, KitType result)
{
    if (args.size() > size_t(KIT_PROGS_MAX_PARMS)) {
        Fail("call with more than 8 arguments");
        return {};
    }
    if (function.type != KitType::Function) {
        Fail("call of something that is not a function");
        return {};
    }
    for (size_t i = 0; i < args.size(); ++i) {
        KitOperand parm;
        // Each parameter has three words whatever its type, so a vector fits any slot: argument 2
        // goes to KIT_PG_PARM0 + 6. Arguments are copied in order, so one that names an earlier
        // parameter word reads the value just stored there.
        parm.word = KIT_PG_PARM0 + 3 * int(i);
        parm.type = args[i].type;
        Store(args[i], parm);
    }
    // CALL0 to CALL8 are consecutive, so adding the argument count gives the opcode: two arguments
    // make CALL2. The limit of 8 checked above keeps the sum inside that range.
    Emit(KitOp(uint16_t(KitOp::CALL0) + args.size()), function);
    KitOperand ret;
    ret.word = KIT_PG_RETURN;
    ret.type = result;
    return ret;
}

// An invalid operand means there is no value to return, and the function then leaves through DONE.
void KitProgs::Return(const KitOperand& value)
{
    if (value.valid())
        Emit(KitOp::RETURN, value);
    else
        Emit(KitOp::DONE);
}

// Turns an operand into a word of the global block. With parm_start 900, a local at offset 4 is
// word 904. It gives the right answer only after EndFunction has set parm_start, which is why
// Build calls it and Emit does not.
int32_t KitProgs::ResolveWord(const KitOperand& operand) const
{
    if (operand.local_of >= 0)
        return functions_[operand.local_of].parm_start + operand.word;
    return operand.word;
}

// Writes the image: room for the header, then statements, global definitions, field definitions,
// functions, strings and globals. Each section's offset is taken from the writer just before its
// data. An unfinished function, one declared but not defined, or any earlier error gives an empty
// result.
std::vector<uint8_t> KitProgs::Build(const KitProgsOptions& options)
{
    if (InFunction())
        Fail("function '" + functions_[current_function_].name + "' has no end");
    for (size_t i = 1; i < functions_.size(); ++i)
        if (!functions_[i].defined)
            Fail("function '" + functions_[i].name + "' is declared but never defined");
    if (!error_.empty())
        return {};

    // Works on a copy, so the spare words and function numbers added below do not alter the
    // builder's own block.
    std::vector<uint32_t> globals = globals_;
    // RETURN copies three words whatever the value's type, so a float in the last word of the
    // block would be read past its end: two spare words close the block.
    globals.resize(globals.size() + 2, 0);
    // A function's global starts out holding its number, which is how a call through that global
    // finds it. Function 0 has no global and is skipped.
    for (size_t i = 1; i < functions_.size(); ++i)
        globals[functions_[i].global.word] = uint32_t(i);

    KitWriter w;
    // The header comes first in the file, but its offsets are known only once the sections are
    // written, so its space is kept now and patched at the end.
    w.pad(KIT_PROGS_HEADER_SIZE);
    int32_t header[KIT_PROGS_HEADER_WORDS] = {};
    header[KIT_PH_VERSION] = version_;
    header[KIT_PH_LAYOUT] = layout_;

    header[KIT_PH_STATEMENTS_OFS] = int32_t(w.size());
    header[KIT_PH_STATEMENTS_COUNT] = int32_t(statements_.size());
    for (const Statement& s : statements_) {
        // Raw statements keep their numbers as given; the others have their operands resolved now
        // that every function's block has its place.
        int32_t a = s.raw ? s.raw_a : ResolveWord(s.a);
        int32_t b = s.raw ? s.raw_b : ResolveWord(s.b);
        const int32_t c = s.raw ? s.raw_c : ResolveWord(s.c);
        // The distance replaces whatever was in that operand: the first for GOTO, the second for
        // IF and IFNOT, whose first holds the condition.
        if (s.label >= 0) {
            if (s.op == KitOp::GOTO)
                a = s.displacement;
            else
                b = s.displacement;
        }
        // Each statement is 8 bytes: the opcode and three signed 16-bit operands. Definitions are
        // 8 bytes as well, so the sections stay on 4-byte boundaries.
        w.u16(uint16_t(s.op));
        w.i16(int16_t(a));
        w.i16(int16_t(b));
        w.i16(int16_t(c));
    }

    header[KIT_PH_GLOBALDEFS_OFS] = int32_t(w.size());
    header[KIT_PH_GLOBALDEFS_COUNT] = int32_t(global_defs_.size());
    for (const Def& d : global_defs_) {
        w.u16(d.type);
        w.u16(uint16_t(d.word));
        w.i32(d.name);
    }

    header[KIT_PH_FIELDDEFS_OFS] = int32_t(w.size());
    header[KIT_PH_FIELDDEFS_COUNT] = int32_t(field_defs_.size());
    for (const Def& d : field_defs_) {
        w.u16(d.type);
        w.u16(uint16_t(d.word));
        w.i32(d.name);
    }

    header[KIT_PH_FUNCTIONS_OFS] = int32_t(w.size());
    header[KIT_PH_FUNCTIONS_COUNT] = int32_t(functions_.size());
    for (size_t i = 0; i < functions_.size(); ++i) {
        const Function& f = functions_[i];
        // Negative for a built-in and positive for a function with a body; the empty function 0 is
        // never given either.
        w.i32(f.first_statement);
        w.i32(f.parm_start);
        w.i32(f.local_words);
        w.i32(0);  // profile count
        // The name is already in the table from the function's global definition, so this only
        // looks up its offset. The string section is written after this loop in any case.
        w.i32(i == 0 ? 0 : StringOffset(f.name));
        w.i32(f.file);
        const size_t parm_count = f.params.size() <= size_t(KIT_PROGS_MAX_PARMS) ? f.params.size() : 0;
        w.i32(int32_t(parm_count));
        // One byte per parameter slot gives its width in words, and unused slots are 0. A function
        // taking (entity, vector) writes 1, 3 and six zeros, which brings the record to 7 * 4 + 8
        // = 36 bytes.
        for (int p = 0; p < KIT_PROGS_MAX_PARMS; ++p)
            w.u8(uint8_t(p < int(parm_count) ? Kit_TypeWords(f.params[p]) : 0));
    }

    // The string table is padded to a whole word so that the global block after it stays
    // aligned; the padding is zero bytes counted in the size.
    header[KIT_PH_STRINGS_OFS] = int32_t(w.size());
    std::string strings = strings_;
    // A table of 13 bytes grows to 16, while one that is already a multiple of 4 gets nothing. The
    // padding goes into a copy, so the offsets already handed out still hold.
    while (strings.size() % 4)
        strings += '\0';
    header[KIT_PH_STRINGS_SIZE] = int32_t(strings.size());
    w.raw(strings.data(), strings.size());

    header[KIT_PH_GLOBALS_OFS] = int32_t(w.size());
    header[KIT_PH_GLOBALS_COUNT] = int32_t(globals.size());
    for (uint32_t word : globals)
        w.u32(word);

    // The size of an entity's field block in words: the system part plus the fields the program
    // added.
    header[KIT_PH_ENTITY_FIELDS] = field_words_;

    // Overrides come after the real values so that they win, and before patching so that they
    // reach the file. Indices outside the header are ignored.
    for (const auto& [index, value] : options.header_override)
        if (index >= 0 && index < KIT_PROGS_HEADER_WORDS)
            header[index] = value;
    for (int i = 0; i < KIT_PROGS_HEADER_WORDS; ++i)
        w.patch_i32(size_t(i) * 4, header[i]);

    // The cut comes last, so the header still describes the full file. A negative length means no
    // cut, and a length beyond the end changes nothing.
    if (options.truncate_to >= 0 && size_t(options.truncate_to) < w.bytes.size())
        w.bytes.resize(size_t(options.truncate_to));
    return w.bytes;
}

// --- Text language -------------------------------------------------------------------------

namespace {

// Raw is a plain integer written with '#', as opposed to Number, which becomes a float.
enum class TokKind { Word, Number, String, Vector, Raw, Punct };

struct Token {
    TokKind kind;
    // The content without its marks: a string's text with escapes replaced, the inside of a quoted
    // vector, the digits after '#'.
    std::string text;
};

// '$', '.' and '@' are allowed only as the first character, for engine words, directives and
// function numbers. A dot inside a word ends it. The casts matter because isalpha and isalnum are
// undefined for negative char values.
bool IsWordStart(char c) { return isalpha((unsigned char)c) || c == '_' || c == '$' || c == '.' || c == '@'; }
bool IsWordChar(char c) { return isalnum((unsigned char)c) || c == '_'; }

// Splits one line into tokens; a comment (";" or "//" outside quotes) ends the line.
bool Tokenize(const std::string& line, std::vector<Token>& out, std::string& error)
{
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        if (isspace((unsigned char)c)) {
            ++i;
            continue;
        }
        // Quoted text is consumed whole further down, so a ';' or "//" inside quotes never reaches
        // this test.
        if (c == ';' || (c == '/' && i + 1 < n && line[i + 1] == '/'))
            break;
        if (c == '"') {
            std::string text;
            ++i;
            bool closed = false;
            while (i < n) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d == '\\' && i < n) {
                    const char e = line[i++];
                    // Only \n and \t have a special meaning. Any other escaped character stands
                    // for itself, which is how a quote or a backslash gets into a string.
                    d = e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
                text += d;
            }
            if (!closed) {
                error = "string without its closing quote";
                return false;
            }
            out.push_back({TokKind::String, text});
            continue;
        }
        if (c == '\'') {
            const size_t end = line.find('\'', i + 1);
            if (end == std::string::npos) {
                error = "vector without its closing quote";
                return false;
            }
            // The inside is kept as text and has no escapes. Whether it holds three numbers is
            // checked by ParseVector when the value is used.
            out.push_back({TokKind::Vector, line.substr(i + 1, end - i - 1)});
            i = end + 1;
            continue;
        }
        if (c == '-' && i + 1 < n && line[i + 1] == '>') {
            out.push_back({TokKind::Punct, "->"});
            i += 2;
            continue;
        }
        // A sign belongs to a number only when a digit or a dot follows at once, so "-5" is one
        // token. There are no expressions: "3-2" becomes the two numbers 3 and -2.
        const bool signed_number = (c == '-' || c == '+') && i + 1 < n &&
                                   (isdigit((unsigned char)line[i + 1]) || line[i + 1] == '.');
        // This test comes before the one for words, since both may start with a dot: ".5" is a
        // number and ".field" a word.
        if (isdigit((unsigned char)c) || signed_number ||
            (c == '.' && i + 1 < n && isdigit((unsigned char)line[i + 1]))) {
            size_t j = i + 1;
            // Takes letters as well, so "12abc" stays one token that ParseNumber rejects, instead
            // of splitting into a number and a word. A sign is accepted only directly after an
            // exponent letter, which keeps "1e-5" whole.
            while (j < n && (isalnum((unsigned char)line[j]) || line[j] == '.' ||
                             ((line[j] == '-' || line[j] == '+') && (line[j - 1] == 'e' || line[j - 1] == 'E'))))
                ++j;
            out.push_back({TokKind::Number, line.substr(i, j - i)});
            i = j;
            continue;
        }
        if (c == '#') {
            size_t j = i + 1;
            if (j < n && line[j] == '-')
                ++j;
            while (j < n && isdigit((unsigned char)line[j]))
                ++j;
            if (j == i + 1) {
                error = "'#' without a number";
                return false;
            }
            out.push_back({TokKind::Raw, line.substr(i + 1, j - i - 1)});
            i = j;
            continue;
        }
        if (IsWordStart(c)) {
            size_t j = i + 1;
            while (j < n && IsWordChar(line[j]))
                ++j;
            out.push_back({TokKind::Word, line.substr(i, j - i)});
            i = j;
            continue;
        }
        if (c == '(' || c == ')' || c == ',' || c == '=' || c == ':') {
            out.push_back({TokKind::Punct, std::string(1, c)});
            ++i;
            continue;
        }
        error = std::string("unexpected character '") + c + "'";
        return false;
    }
    return true;
}

// The whole text must be a number. strtof stops at the first character it cannot use, so "12abc"
// leaves *end at 'a' and fails; `out` may have been changed even then.
bool ParseNumber(const std::string& text, float& out)
{
    char* end = nullptr;
    out = strtof(text.c_str(), &end);
    return end && *end == '\0' && !text.empty();
}

// Reads exactly three numbers separated by white space, which strtof skips itself. '1 2' fails on
// the third number, '1,2,3' at the first comma, and '1 2 3 4' at the final test for leftover text.
bool ParseVector(const std::string& text, float out[3])
{
    const char* p = text.c_str();
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        out[i] = strtof(p, &end);
        if (end == p)
            return false;
        p = end;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    return *p == '\0';
}

// How a raw opcode's operands are written in the text.
enum class Form { A, AC, AB, ABC, Branch, Goto, Call };

// Sorts opcodes by ranges, so it relies on the numbering in kOpNames: STORE_F to STOREP_FNC covers
// both store families in one run. Whatever is not listed, such as arithmetic, comparisons and
// loads, takes three operands.
Form OpForm(KitOp op)
{
    const int n = int(op);
    if (op == KitOp::DONE || op == KitOp::RETURN)
        return Form::A;
    if (n >= int(KitOp::NOT_F) && n <= int(KitOp::NOT_FNC))
        return Form::AC;
    if (op == KitOp::IF || op == KitOp::IFNOT)
        return Form::Branch;
    if (op == KitOp::GOTO)
        return Form::Goto;
    if (n >= int(KitOp::CALL0) && n <= int(KitOp::CALL8))
        return Form::Call;
    if (op == KitOp::STATE || (n >= int(KitOp::STORE_F) && n <= int(KitOp::STOREP_FNC)))
        return Form::AB;
    return Form::ABC;
}

// Translates tokenized lines into calls on a KitProgs it does not own. It keeps the names of the
// current function's locals and labels, which the builder knows only by number. Lines must come in
// source order, and the caller stops at the first false.
class TextAssembler {
public:
    explicit TextAssembler(KitProgs& progs) : p_(progs) {}

    // Runs one line; false (with error_ set) on the first fault.
    bool Line(const std::vector<Token>& t)
    {
        if (t.empty())
            return true;
        // A leading dot marks a directive. Labels are tested next, before opcodes, so a label may
        // carry the name of an opcode.
        if (t[0].kind == TokKind::Word && t[0].text[0] == '.')
            return Directive(t);
        if (t.size() == 2 && t[0].kind == TokKind::Word && t[1].text == ":" && t[1].kind == TokKind::Punct)
            return PlaceLabel(t[0].text);
        if (t[0].kind != TokKind::Word)
            return Err("a statement starts with its opcode");
        return Statement(t);
    }

    bool InFunction() const { return in_function_; }
    const std::string& error() const { return error_; }

private:
    // Always returns false, so a fault can be recorded and returned in one expression. The first
    // message is kept.
    bool Err(const std::string& message)
    {
        if (error_.empty())
            error_ = message;
        return false;
    }

    // The builder's calls report faults through its error text, not a result. This is called after
    // them to turn such a fault into a failure of the current line.
    bool Check()
    {
        if (!p_.error().empty())
            return Err(p_.error());
        return true;
    }

    // Accepts a name to be defined. A leading '.' or '$' is refused, as those mark directives and
    // engine words.
    bool WantWord(const std::vector<Token>& t, size_t i, const char* what)
    {
        if (i >= t.size() || t[i].kind != TokKind::Word || t[i].text[0] == '.' || t[i].text[0] == '$')
            return Err(std::string("expected ") + what);
        return true;
    }

    bool WantType(const std::vector<Token>& t, size_t i, KitType& type)
    {
        if (i >= t.size() || t[i].kind != TokKind::Word || !Kit_TypeFromName(t[i].text, type))
            return Err("expected a type (void string float vector entity field function pointer)");
        return true;
    }

    bool Directive(const std::vector<Token>& t)
    {
        const std::string& d = t[0].text;
        // Kit_AssembleProgs reads a leading .layout itself and empties that line, so one arriving
        // here comes too late: the system fields are already defined.
        if (d == ".layout")
            return Err(".layout must be the first line of the program");
        if (d == ".end") {
            if (!in_function_)
                return Err(".end without .function");
            // Branch distances and label placement are checked in this call, so such errors carry
            // the line number of the .end.
            p_.EndFunction();
            in_function_ = false;
            locals_.clear();
            labels_.clear();
            return t.size() == 1 ? Check() : Err("text after .end");
        }
        if (d == ".local")
            return LocalDirective(t);
        // .end and .local are handled above because they are legal inside a function; the
        // directives from here on are not.
        if (in_function_)
            return Err(d + " inside a function");
        if (d == ".version") {
            float v = 0;
            if (t.size() != 2 || t[1].kind != TokKind::Number || !ParseNumber(t[1].text, v))
                return Err(".version takes a number");
            // Numbers pass through a float and lose any fraction: 6.9 becomes 6. Whole numbers are
            // exact up to 16777216.
            p_.SetVersion(int32_t(v));
            return true;
        }
        if (d == ".file") {
            if (t.size() != 2 || t[1].kind != TokKind::String)
                return Err(".file takes a quoted name");
            p_.SetSourceFile(t[1].text);
            return true;
        }
        if (d == ".global")
            return GlobalDirective(t);
        if (d == ".field") {
            KitType type;
            if (!WantType(t, 1, type) || !WantWord(t, 2, "a field name"))
                return false;
            if (t.size() != 3)
                return Err("text after the field name");
            p_.Field(type, t[2].text);
            return Check();
        }
        if (d == ".builtin") {
            float number = 0;
            if (!WantWord(t, 1, "a built-in name"))
                return false;
            if (t.size() != 3 || t[2].kind != TokKind::Number || !ParseNumber(t[2].text, number))
                return Err(".builtin takes a name and a number");
            p_.Builtin(t[1].text, int(number));
            return Check();
        }
        // The first pass has already declared the name, so this call only finds it again. The
        // directive's use is to name a function ahead of its body or its .builtin line.
        if (d == ".declare") {
            if (!WantWord(t, 1, "a function name") || t.size() != 2)
                return Err(".declare takes one function name");
            p_.DeclareFunction(t[1].text);
            return Check();
        }
        if (d == ".function")
            return FunctionDirective(t);
        return Err("unknown directive " + d);
    }

    // Accepts `.global type name`, or the same with `= value`. Only float, vector and string may
    // have a starting value, and the token must be of the matching kind: a quoted "5" cannot start
    // a float.
    bool GlobalDirective(const std::vector<Token>& t)
    {
        KitType type;
        if (!WantType(t, 1, type) || !WantWord(t, 2, "a global name"))
            return false;
        const std::string& name = t[2].text;
        if (t.size() == 3) {
            p_.Global(type, name);
            return Check();
        }
        if (t.size() != 5 || t[3].text != "=")
            return Err("expected '= value' after the global name");
        const Token& v = t[4];
        if (type == KitType::Float && v.kind == TokKind::Number) {
            float f = 0;
            if (!ParseNumber(v.text, f))
                return Err("bad number " + v.text);
            p_.NamedFloat(name, f);
        } else if (type == KitType::Vector && v.kind == TokKind::Vector) {
            float xyz[3];
            if (!ParseVector(v.text, xyz))
                return Err("a vector is three numbers: '" + v.text + "'");
            p_.NamedVector(name, xyz[0], xyz[1], xyz[2]);
        } else if (type == KitType::String && v.kind == TokKind::String) {
            p_.NamedString(name, v.text);
        } else {
            return Err(std::string("a ") + Kit_TypeName(type) + " global cannot start as " + v.text);
        }
        return Check();
    }

    // Reads the whole parameter list before calling the builder, so a syntax error leaves no
    // half-begun function behind. The list may be left out, and a comma just before the ')' is
    // accepted.
    bool FunctionDirective(const std::vector<Token>& t)
    {
        if (!WantWord(t, 1, "a function name"))
            return false;
        std::vector<KitType> params;
        std::vector<std::string> names;
        size_t i = 2;
        if (i < t.size() && t[i].text == "(") {
            ++i;
            while (i < t.size() && t[i].text != ")") {
                KitType type;
                if (!WantType(t, i, type) || !WantWord(t, i + 1, "a parameter name"))
                    return false;
                params.push_back(type);
                names.push_back(t[i + 1].text);
                i += 2;
                if (i < t.size() && t[i].text == ",")
                    ++i;
                else if (i < t.size() && t[i].text != ")")
                    return Err("expected ',' or ')' in the parameter list");
            }
            if (i >= t.size())
                return Err("parameter list without ')'");
            ++i;
        }
        if (i != t.size())
            return Err("text after the parameter list");
        p_.BeginFunction(t[1].text, params);
        if (!Check())
            return false;
        // Set only once the builder has accepted the function, so both agree on whether one is
        // open.
        in_function_ = true;
        locals_.clear();
        labels_.clear();
        for (size_t k = 0; k < names.size(); ++k) {
            if (locals_.count(names[k]))
                return Err("parameter '" + names[k] + "' named twice");
            // Locals are searched first, so such a parameter would make the global unreachable in
            // the body. Field and function names count too: a parameter cannot be called "health"
            // or share the name of a function further down.
            if (p_.Named(names[k]).valid())
                return Err("parameter '" + names[k] + "' would hide the global of that name");
            locals_[names[k]] = p_.Param(int(k));
        }
        return true;
    }

    // May stand anywhere in the body, but above the first use, as lines are translated in order.
    // It follows the same naming rules as the parameters.
    bool LocalDirective(const std::vector<Token>& t)
    {
        if (!in_function_)
            return Err(".local outside a function");
        KitType type;
        if (!WantType(t, 1, type) || !WantWord(t, 2, "a local name"))
            return false;
        if (t.size() != 3)
            return Err("text after the local name");
        if (locals_.count(t[2].text))
            return Err("local '" + t[2].text + "' named twice");
        if (p_.Named(t[2].text).valid())
            return Err("local '" + t[2].text + "' would hide the global of that name");
        locals_[t[2].text] = p_.Local(type);
        return Check();
    }

    // Creates the label on first mention, by a branch or by its own line, so branches may go
    // forward. The map is emptied for each function, so names are local to it.
    int LabelId(const std::string& name)
    {
        auto it = labels_.find(name);
        if (it != labels_.end())
            return it->second;
        const int id = p_.NewLabel();
        labels_[name] = id;
        return id;
    }

    bool PlaceLabel(const std::string& name)
    {
        if (!in_function_)
            return Err("label outside a function");
        // placed_ is never emptied; it remembers in which function a name was last placed. "loop"
        // placed in function 1 may be placed again in function 2, because the serial number then
        // differs.
        if (placed_.count(name) && placed_[name] == function_serial_)
            return Err("label '" + name + "' placed twice");
        placed_[name] = function_serial_;
        p_.PlaceLabel(LabelId(name));
        return Check();
    }

    // Turns one token into an operand, allocating a constant if needed. Words are tried in a fixed
    // order: engine words, @name, locals and globals, vector components, and built-ins last. An
    // earlier match hides the later ones.
    bool Operand(const Token& tok, KitOperand& out)
    {
        switch (tok.kind) {
        case TokKind::Number: {
            float f = 0;
            if (!ParseNumber(tok.text, f))
                return Err("bad number " + tok.text);
            out = p_.Float(f);
            return Check();
        }
        case TokKind::String:
            out = p_.String(tok.text);
            return Check();
        case TokKind::Vector: {
            float xyz[3];
            if (!ParseVector(tok.text, xyz))
                return Err("a vector is three numbers: '" + tok.text + "'");
            out = p_.Vector(xyz[0], xyz[1], xyz[2]);
            return Check();
        }
        case TokKind::Raw:
            // The integer goes into the block as it is and the operand is typed as an entity, so
            // it serves for entity values and other raw words.
            out = p_.EntityWord(int32_t(strtol(tok.text.c_str(), nullptr, 10)));
            return Check();
        case TokKind::Punct:
            return Err("expected an operand, found '" + tok.text + "'");
        case TokKind::Word:
            break;
        }
        const std::string& name = tok.text;
        if (name == "$return") {
            // The operand has a word but no type, so the other side of a store decides how many
            // words are copied.
            out = KitOperand{};
            out.word = KIT_PG_RETURN;
            return true;
        }
        if (name.size() == 6 && name.compare(0, 5, "$parm") == 0 && name[5] >= '0' && name[5] <= '7') {
            out = KitOperand{};
            // Parameter slots are three words apart, so $parm2 is KIT_PG_PARM0 + 6.
            out.word = KIT_PG_PARM0 + 3 * (name[5] - '0');
            return true;
        }
        // @name: a function's number as a float, for built-ins that take a function that way.
        if (name.size() > 1 && name[0] == '@') {
            // The first pass has numbered the functions of the source, so one further down can be
            // named here. A built-in is known only after a .builtin line or an earlier use.
            const int index = p_.FunctionIndex(name.substr(1));
            if (index <= 0)
                return Err("unknown function '" + name.substr(1) + "'");
            out = p_.Float(float(index));
            return Check();
        }
        // The full name is tried before it is split, so a global that is really called "speed_x"
        // is found as itself.
        if (Lookup(name, out))
            return true;
        // One component of a vector: name_x, name_y, name_z.
        if (name.size() > 2 && name[name.size() - 2] == '_') {
            const char axis = name.back();
            const int component = axis == 'x' ? 0 : axis == 'y' ? 1 : axis == 'z' ? 2 : -1;
            KitOperand base;
            if (component >= 0 && Lookup(name.substr(0, name.size() - 2), base)) {
                if (base.type == KitType::Vector) {
                    // The copy keeps the base's local_of, so a component of a local vector still
                    // resolves inside its function's block.
                    out = base;
                    out.word += component;
                    out.type = KitType::Float;
                    return true;
                }
                // A field's global holds an offset, so its component needs a constant with the
                // offset raised by 0, 1 or 2: "origin_y" is the word of "origin" plus 1, read as a
                // float. A local holding a field is left out, as its offset is unknown while
                // assembling.
                if (base.type == KitType::Field && base.value_type == KitType::Vector &&
                    base.local_of < 0) {
                    out = p_.FieldOffset(p_.FieldWord(name.substr(0, name.size() - 2)) + component,
                                         KitType::Float);
                    return Check();
                }
            }
        }
        // Reached only if the program has no such name, so its own function may replace a
        // built-in's. Binding on first use means that only the built-ins a program names get a
        // function entry.
        const int number = Kit_BuiltinNumber(name);
        if (number > 0) {
            out = p_.Builtin(name, number);
            return Check();
        }
        return Err("unknown name '" + name + "'");
    }

    bool Lookup(const std::string& name, KitOperand& out)
    {
        auto it = locals_.find(name);
        if (it != locals_.end()) {
            out = it->second;
            return true;
        }
        // `out` is overwritten even if the name is unknown, so it counts only when the result is
        // true.
        out = p_.Named(name);
        return out.valid();
    }

    // Operands separated by commas from t[first] to the end (or to `stop`).
    bool Operands(const std::vector<Token>& t, size_t first, size_t stop, std::vector<const Token*>& out)
    {
        size_t i = first;
        while (i < stop) {
            out.push_back(&t[i]);
            ++i;
            if (i < stop) {
                if (t[i].text != "," || t[i].kind != TokKind::Punct)
                    return Err("expected ',' between operands");
                ++i;
                if (i >= stop)
                    return Err("operand missing after ','");
            }
        }
        return true;
    }

    // Handles one statement line. SET, GET, PUT, RET and CALL choose their opcodes from the
    // operand types; any other word must be an opcode name, and its operands go to the slots given
    // by OpForm.
    bool Statement(const std::vector<Token>& t)
    {
        if (!in_function_)
            return Err("statement outside a function");
        const std::string& m = t[0].text;
        if (m == "CALL")
            return CallPseudo(t);
        std::vector<const Token*> ops;
        if (!Operands(t, 1, t.size(), ops))
            return false;
        std::vector<KitOperand> v;
        auto resolve = [&](size_t count, bool last_is_label) {
            for (size_t k = 0; k < count; ++k) {
                // The last token of a branch is a label and must not go through Operand, which
                // would report it as an unknown name.
                if (last_is_label && k + 1 == count)
                    break;
                KitOperand o;
                if (!Operand(*ops[k], o))
                    return false;
                v.push_back(o);
            }
            return true;
        };
        // Called before resolve, which indexes `ops` without checking its size.
        auto want = [&](size_t count) {
            if (ops.size() != count)
                return Err(m + " takes " + std::to_string(count) + " operand" + (count == 1 ? "" : "s"));
            return true;
        };
        if (m == "SET") {
            if (!want(2) || !resolve(2, false))
                return false;
            p_.Store(v[0], v[1]);
            return Check();
        }
        if (m == "GET") {
            if (!want(3) || !resolve(3, false))
                return false;
            p_.Load(v[0], v[1], v[2]);
            return Check();
        }
        if (m == "PUT") {
            if (!want(3) || !resolve(3, false))
                return false;
            p_.StoreField(v[0], v[1], v[2]);
            return Check();
        }
        if (m == "RET") {
            if (ops.size() > 1)
                return Err("RET takes at most one operand");
            if (!resolve(ops.size(), false))
                return false;
            p_.Return(v.empty() ? KitOperand{} : v[0]);
            return Check();
        }
        KitOp op;
        if (!Kit_OpFromName(m, op))
            return Err("unknown opcode " + m);
        switch (OpForm(op)) {
        case Form::A:
            if (ops.size() > 1)
                return Err(m + " takes at most one operand");
            if (!resolve(ops.size(), false))
                return false;
            // DONE and RETURN may stand alone. A bare RETURN still emits RETURN, whereas a bare
            // RET becomes DONE.
            p_.Emit(op, v.empty() ? KitOperand{} : v[0]);
            break;
        case Form::AC:
            if (!want(2) || !resolve(2, false))
                return false;
            p_.Emit(op, v[0], {}, v[1]);
            break;
        case Form::AB:
            if (!want(2) || !resolve(2, false))
                return false;
            p_.Emit(op, v[0], v[1]);
            break;
        case Form::ABC:
            if (!want(3) || !resolve(3, false))
                return false;
            p_.Emit(op, v[0], v[1], v[2]);
            break;
        // Only the function is given here. The arguments must already be in $parm0 and onwards,
        // which the CALL form does by itself.
        case Form::Call:
            if (!want(1) || !resolve(1, false))
                return false;
            p_.Emit(op, v[0]);
            break;
        case Form::Branch:
            if (!want(2) || !resolve(2, true))
                return false;
            // Tested before LabelId, which would otherwise create a label from a number or a
            // string.
            if (ops[1]->kind != TokKind::Word)
                return Err(m + " branches to a label");
            p_.Branch(op, v[0], LabelId(ops[1]->text));
            break;
        case Form::Goto:
            if (!want(1))
                return false;
            if (ops[0]->kind != TokKind::Word)
                return Err("GOTO branches to a label");
            p_.Goto(LabelId(ops[0]->text));
            break;
        }
        return Check();
    }

    // CALL f(arg, ...) [-> dest]
    bool CallPseudo(const std::vector<Token>& t)
    {
        if (t.size() < 4 || t[1].kind != TokKind::Word || t[2].text != "(")
            return Err("CALL takes f(arguments) [-> destination]");
        // The first ')' ends the list, so calls cannot be nested as arguments.
        size_t close = 3;
        while (close < t.size() && !(t[close].kind == TokKind::Punct && t[close].text == ")"))
            ++close;
        if (close >= t.size())
            return Err("CALL without ')'");
        KitOperand function;
        if (!Operand(t[1], function))
            return false;
        std::vector<const Token*> arg_tokens;
        if (!Operands(t, 3, close, arg_tokens))
            return false;
        std::vector<KitOperand> args;
        for (const Token* a : arg_tokens) {
            KitOperand o;
            if (!Operand(*a, o))
                return false;
            args.push_back(o);
        }
        // Stays invalid when there is no "->", which leaves the result unused in the return word.
        KitOperand dest;
        const size_t after = close + 1;
        if (after < t.size()) {
            if (t[after].text != "->" || after + 2 != t.size())
                return Err("expected '-> destination' after the call");
            if (!Operand(t[after + 1], dest))
                return false;
        }
        // The result is left untyped, so the store below copies as many words as the destination
        // needs: three for a vector, one for a float.
        KitOperand ret = p_.Call(function, args, KitType::Void);
        if (!Check())
            return false;
        if (dest.valid())
            p_.Store(ret, dest);
        return Check();
    }

public:
    // Raised by the caller before each .function line; PlaceLabel uses it to tell one function's
    // labels from another's.
    int function_serial_ = 0;

private:
    KitProgs& p_;
    std::string error_;
    bool in_function_ = false;
    std::map<std::string, KitOperand> locals_;
    std::map<std::string, int> labels_;
    std::map<std::string, int> placed_;
};

// Splits at '\n' and drops a '\r' before it, so both line endings work. Text that ends in a
// newline gives one more, empty line, and empty text gives one empty line.
std::vector<std::string> SplitLines(const std::string& source)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        std::string line = source.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

// Assembles in passes over the same token lists: tokenize everything, read the layout, declare the
// functions, then translate line by line and build. It stops at the first error, so `errors` holds
// one message, with the line it belongs to except for faults found by Build. On success `errors`
// is empty.
std::vector<uint8_t> Kit_AssembleProgs(const std::string& source, std::string& errors,
                                       const KitProgsOptions& options)
{
    errors.clear();
    const std::vector<std::string> lines = SplitLines(source);
    std::vector<std::vector<Token>> tokens(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string message;
        if (!Tokenize(lines[i], tokens[i], message)) {
            errors = "line " + std::to_string(i + 1) + ": " + message + "\n";
            return {};
        }
    }

    // The layout decides the system fields, so it is read before anything is defined.
    int32_t layout = KIT_PROGS_LAYOUT_STANDARD;
    // Blank lines and comments give no tokens, so they may come before .layout.
    size_t first = 0;
    while (first < tokens.size() && tokens[first].empty())
        ++first;
    if (first < tokens.size() && tokens[first][0].kind == TokKind::Word && tokens[first][0].text == ".layout") {
        const std::vector<Token>& t = tokens[first];
        float value = 0;
        if (t.size() == 2 && t[1].text == "standard")
            layout = KIT_PROGS_LAYOUT_STANDARD;
        else if (t.size() == 2 && t[1].text == "extended")
            layout = KIT_PROGS_LAYOUT_EXTENDED;
        else if (t.size() == 2 && t[1].kind == TokKind::Number && ParseNumber(t[1].text, value))
            layout = int32_t(value);
        else {
            errors = "line " + std::to_string(first + 1) + ": .layout takes standard, extended or a number\n";
            return {};
        }
        // Emptied instead of removed, so the later passes skip the line while the indices still
        // match the line numbers.
        tokens[first].clear();
    }

    KitProgs progs(layout);
    // Every function is known by name before the first statement, so calls and stores may
    // name functions written further down.
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::vector<Token>& t = tokens[i];
        if (t.size() >= 2 && t[0].kind == TokKind::Word && t[1].kind == TokKind::Word &&
            (t[0].text == ".function" || t[0].text == ".declare")) {
            progs.DeclareFunction(t[1].text);
            if (!progs.error().empty()) {
                errors = "line " + std::to_string(i + 1) + ": " + progs.error() + "\n";
                return {};
            }
        }
    }

    TextAssembler assembler(progs);
    for (size_t i = 0; i < tokens.size(); ++i) {
        // Counted before the line runs, so the labels of the new function are already compared
        // with its own number.
        if (!tokens[i].empty() && tokens[i][0].text == ".function")
            ++assembler.function_serial_;
        if (!assembler.Line(tokens[i])) {
            errors = "line " + std::to_string(i + 1) + ": " + assembler.error() + "\n";
            return {};
        }
    }
    if (assembler.InFunction()) {
        errors = "line " + std::to_string(lines.size()) + ": the last function has no .end\n";
        return {};
    }
    std::vector<uint8_t> bytes = progs.Build(options);
    // Build's faults concern the program as a whole, so the message has no line number.
    if (bytes.empty())
        errors = "end: " + progs.error() + "\n";
    return bytes;
}

namespace {

// The main file has depth 0, so eight levels of files below it are allowed.
constexpr int MAX_INCLUDE_DEPTH = 8;

// Where a line of the joined source came from.
struct SourceLine {
    std::string file;
    int line;
};

bool ReadText(const std::string& path, std::string& text)
{
    // Opened as binary, so line endings arrive unchanged and SplitLines deals with them.
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, got);
    fclose(f);
    return true;
}

// The name of an `.include "name"` line, or "" for any other line.
std::string IncludedName(const std::string& line)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, 8, ".include") != 0)
        return "";
    const size_t open = line.find('"', i + 8), close = open == std::string::npos ? open : line.find('"', open + 1);
    if (close == std::string::npos || close == open + 1)
        return "";
    return line.substr(open + 1, close - open - 1);
}

// Appends the file's lines to `joined`, replacing each `.include "name"` line by the lines of
// that file (named relative to the including file), so a program can be split into files.
bool JoinSource(const std::string& path, int depth, std::string& joined, std::vector<SourceLine>& origin,
                std::vector<std::string>& open_files, std::string& errors)
{
    std::string text;
    if (!ReadText(path, text)) {
        errors = path + ": cannot be read\n";
        return false;
    }
    // open_files holds the chain of files being read, not all files seen, so two files may include
    // the same third one. Paths are compared as text; a loop that spells them differently is
    // stopped by the depth limit.
    if (std::find(open_files.begin(), open_files.end(), path) != open_files.end() || depth > MAX_INCLUDE_DEPTH) {
        errors = path + ": included from itself or too deep\n";
        return false;
    }
    open_files.push_back(path);
    // Keeps the slash: for "game/main.txt" the folder is "game/". A path without a slash gives an
    // empty folder, and names are then used as they stand.
    const std::string folder = path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/') + 1);
    const std::vector<std::string> lines = SplitLines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string name = IncludedName(lines[i]);
        if (!name.empty()) {
            if (!JoinSource(folder + name, depth + 1, joined, origin, open_files, errors)) {
                // Each level puts its own file and line in front, so the message shows the whole
                // chain of includes down to the fault.
                errors = path + ": line " + std::to_string(i + 1) + ": in the included file: " + errors;
                return false;
            }
            continue;
        }
        joined += lines[i];
        // Added to every line, including a last one without a newline, so an included file's end
        // cannot run into the next line. It also keeps `joined` and `origin` in step.
        joined += '\n';
        origin.push_back({path, int(i + 1)});
    }
    open_files.pop_back();
    return true;
}

// "line N: message" of the joined source becomes "file: line M: message".
std::string LocateErrors(const std::string& errors, const std::vector<SourceLine>& origin, const std::string& path)
{
    std::string located;
    size_t start = 0;
    while (start < errors.size()) {
        size_t end = errors.find('\n', start);
        if (end == std::string::npos)
            end = errors.size();
        std::string message = errors.substr(start, end - start);
        std::string where = path;
        int number = 0;
        // Messages without a line number, such as those starting with "end:", keep their text and
        // are put under the main file. So is a number beyond the list, like that of the empty line
        // after the last newline.
        if (sscanf(message.c_str(), "line %d:", &number) == 1 && number >= 1 && size_t(number) <= origin.size()) {
            const SourceLine& from = origin[size_t(number) - 1];
            message = "line " + std::to_string(from.line) + message.substr(message.find(':'));
            where = from.file;
        }
        located += where + ": " + message + "\n";
        start = end + 1;
    }
    return located;
}

}  // namespace

std::vector<uint8_t> Kit_AssembleProgsFile(const std::string& path, std::string& errors,
                                           const KitProgsOptions& options)
{
    std::string source;
    std::vector<SourceLine> origin;
    std::vector<std::string> open_files;
    errors.clear();
    // These errors already name their files, so they are returned as they are and do not pass
    // through LocateErrors.
    if (!JoinSource(path, 0, source, origin, open_files, errors))
        return {};
    std::vector<uint8_t> bytes = Kit_AssembleProgs(source, errors, options);
    if (bytes.empty())
        errors = LocateErrors(errors, origin, path);  // each message starts with its file, as compilers do
    return bytes;
}
