// Game-program assembler for the content kit: writes the bytecode file the server's loader reads
// ("progs.dat" / "game.dat"): a header of fifteen int32 (version, layout value, then offset and
// count of the statements, global definitions, field definitions, functions, strings and
// global block, and the entity field count), then the sections, all little-endian.
//
// Two ways in:
//  - KitProgs, a builder: named globals, entity fields, constants, built-in references by
//    number, functions with parameters and locals, labels and statements;
//  - Kit_AssembleProgs, a small text language parsed into the builder (one statement per line:
//    `.global float x`, `.field vector dest`, `.function door_use(entity who)`, `ADD_F a, b, t`,
//    `CALL setorigin(self, dest)`, labels `done:`). The language is described above
//    Kit_AssembleProgs below; tools/sample/sample.kasm is a whole program written in it.
//
// Every program starts with the system globals (words 0..91) and the system entity fields
// (words 0..104; the extended layout adds words 105..111) at their fixed word positions, named,
// so that the engine's fixed reads and the map's entity keys meet the program's definitions.
// KitProgsOptions makes broken files for loader tests (a section past the end, a wrong count,
// a bad layout value, a truncated file).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Header layout values the loader knows.
constexpr int32_t KIT_PROGS_LAYOUT_STANDARD = 5927;
constexpr int32_t KIT_PROGS_LAYOUT_EXTENDED = 65093;
constexpr int32_t KIT_PROGS_VERSION = 6;

constexpr int KIT_PROGS_HEADER_WORDS = 15;
constexpr int KIT_PROGS_HEADER_SIZE = KIT_PROGS_HEADER_WORDS * 4;
constexpr int KIT_PROGS_STATEMENT_SIZE = 8;
constexpr int KIT_PROGS_DEF_SIZE = 8;
constexpr int KIT_PROGS_FUNCTION_SIZE = 36;
constexpr int KIT_PROGS_MAX_PARMS = 8;
constexpr uint16_t KIT_PROGS_DEF_SAVEGLOBAL = 0x8000;
// Operands are int16 word indexes, so the global block can never be larger than this.
constexpr int KIT_PROGS_MAX_GLOBALS = 32768;

// Words of the global block and of the entity fields that the engine reads at fixed places.
constexpr int KIT_PROGS_SYSTEM_GLOBALS = 92;          // words 0..91
constexpr int KIT_PROGS_SYSTEM_FIELDS = 105;          // words 0..104
constexpr int KIT_PROGS_EXTENDED_SYSTEM_FIELDS = 112; // plus words 105..111

// Header word indexes.
enum KitProgsHeaderWord {
    KIT_PH_VERSION = 0,
    KIT_PH_LAYOUT = 1,
    KIT_PH_STATEMENTS_OFS = 2,
    KIT_PH_STATEMENTS_COUNT = 3,
    KIT_PH_GLOBALDEFS_OFS = 4,
    KIT_PH_GLOBALDEFS_COUNT = 5,
    KIT_PH_FIELDDEFS_OFS = 6,
    KIT_PH_FIELDDEFS_COUNT = 7,
    KIT_PH_FUNCTIONS_OFS = 8,
    KIT_PH_FUNCTIONS_COUNT = 9,
    KIT_PH_STRINGS_OFS = 10,
    KIT_PH_STRINGS_SIZE = 11,
    KIT_PH_GLOBALS_OFS = 12,
    KIT_PH_GLOBALS_COUNT = 13,
    KIT_PH_ENTITY_FIELDS = 14,
};

// Global block words (floats unless the name says otherwise).
enum KitProgsGlobalWord {
    KIT_PG_RETURN = 1,  // 1..3
    KIT_PG_PARM0 = 4,   // parameter n at 4 + 3n
    KIT_PG_SELF = 28,
    KIT_PG_OTHER = 29,
    KIT_PG_WORLD = 30,
    KIT_PG_TIME = 31,
    KIT_PG_FRAMETIME = 32,
    KIT_PG_FORCE_RETOUCH = 33,
    KIT_PG_MAPNAME = 34,
    KIT_PG_DEATHMATCH = 35,
    KIT_PG_COOP = 36,
    KIT_PG_TEAMPLAY = 37,
    KIT_PG_SERVERFLAGS = 38,
    KIT_PG_TOTAL_SECRETS = 39,
    KIT_PG_TOTAL_MONSTERS = 40,
    KIT_PG_FOUND_SECRETS = 41,
    KIT_PG_KILLED_MONSTERS = 42,
    KIT_PG_PARM1 = 43,  // spawn parameters 1..16 at 43..58
    KIT_PG_V_FORWARD = 59,
    KIT_PG_V_UP = 62,
    KIT_PG_V_RIGHT = 65,
    KIT_PG_TRACE_ALLSOLID = 68,
    KIT_PG_TRACE_STARTSOLID = 69,
    KIT_PG_TRACE_FRACTION = 70,
    KIT_PG_TRACE_ENDPOS = 71,
    KIT_PG_TRACE_PLANE_NORMAL = 74,
    KIT_PG_TRACE_PLANE_DIST = 77,
    KIT_PG_TRACE_ENT = 78,
    KIT_PG_TRACE_INOPEN = 79,
    KIT_PG_TRACE_INWATER = 80,
    KIT_PG_MSG_ENTITY = 81,
    // Functions the engine calls, words 82..91.
    KIT_PG_MAIN = 82,
    KIT_PG_STARTFRAME = 83,
    KIT_PG_PLAYERPRETHINK = 84,
    KIT_PG_PLAYERPOSTTHINK = 85,
    KIT_PG_CLIENTKILL = 86,
    KIT_PG_CLIENTCONNECT = 87,
    KIT_PG_PUTCLIENTINSERVER = 88,
    KIT_PG_CLIENTDISCONNECT = 89,
    KIT_PG_SETNEWPARMS = 90,
    KIT_PG_SETCHANGEPARMS = 91,
};

// Entity field words of the system part.
enum KitProgsFieldWord {
    KIT_PF_MODELINDEX = 0,
    KIT_PF_ABSMIN = 1,
    KIT_PF_ABSMAX = 4,
    KIT_PF_LTIME = 7,
    KIT_PF_MOVETYPE = 8,
    KIT_PF_SOLID = 9,
    KIT_PF_ORIGIN = 10,
    KIT_PF_OLDORIGIN = 13,
    KIT_PF_VELOCITY = 16,
    KIT_PF_ANGLES = 19,
    KIT_PF_AVELOCITY = 22,
    KIT_PF_PUNCHANGLE = 25,
    KIT_PF_CLASSNAME = 28,
    KIT_PF_MODEL = 29,
    KIT_PF_FRAME = 30,
    KIT_PF_SKIN = 31,
    KIT_PF_EFFECTS = 32,
    KIT_PF_MINS = 33,
    KIT_PF_MAXS = 36,
    KIT_PF_SIZE = 39,
    KIT_PF_TOUCH = 42,
    KIT_PF_USE = 43,
    KIT_PF_THINK = 44,
    KIT_PF_BLOCKED = 45,
    KIT_PF_NEXTTHINK = 46,
    KIT_PF_GROUNDENTITY = 47,
    KIT_PF_HEALTH = 48,
    KIT_PF_FRAGS = 49,
    KIT_PF_WEAPON = 50,
    KIT_PF_WEAPONMODEL = 51,
    KIT_PF_WEAPONFRAME = 52,
    KIT_PF_CURRENTAMMO = 53,
    KIT_PF_AMMO1 = 54,  // ammunition counts 1..4 at 54..57
    KIT_PF_ITEMS = 58,
    KIT_PF_TAKEDAMAGE = 59,
    KIT_PF_CHAIN = 60,
    KIT_PF_DEADFLAG = 61,
    KIT_PF_VIEW_OFS = 62,
    KIT_PF_BUTTON0 = 65,
    KIT_PF_BUTTON1 = 66,
    KIT_PF_BUTTON2 = 67,
    KIT_PF_IMPULSE = 68,
    KIT_PF_FIXANGLE = 69,
    KIT_PF_V_ANGLE = 70,
    KIT_PF_IDEALPITCH = 73,
    KIT_PF_NETNAME = 74,
    KIT_PF_ENEMY = 75,
    KIT_PF_FLAGS = 76,
    KIT_PF_COLORMAP = 77,
    KIT_PF_TEAM = 78,
    KIT_PF_MAX_HEALTH = 79,
    KIT_PF_TELEPORT_TIME = 80,
    KIT_PF_ARMORTYPE = 81,
    KIT_PF_ARMORVALUE = 82,
    KIT_PF_WATERLEVEL = 83,
    KIT_PF_WATERTYPE = 84,
    KIT_PF_IDEAL_YAW = 85,
    KIT_PF_YAW_SPEED = 86,
    KIT_PF_AIMENT = 87,
    KIT_PF_GOALENTITY = 88,
    KIT_PF_SPAWNFLAGS = 89,
    KIT_PF_TARGET = 90,
    KIT_PF_TARGETNAME = 91,
    KIT_PF_DMG_TAKE = 92,
    KIT_PF_DMG_SAVE = 93,
    KIT_PF_DMG_INFLICTOR = 94,
    KIT_PF_OWNER = 95,
    KIT_PF_MOVEDIR = 96,
    KIT_PF_MESSAGE = 99,
    KIT_PF_SOUNDS = 100,
    KIT_PF_NOISE = 101,  // four noise strings at 101..104
    // Extended layout only.
    KIT_PF_EFFECT_KIND = 110,
    KIT_PF_PULL_STRENGTH = 111,
};

// Value types of definitions and operands; the number is the file's type code.
enum class KitType : uint16_t {
    Void = 0,
    String = 1,
    Float = 2,
    Vector = 3,
    Entity = 4,
    Field = 5,
    Function = 6,
    Pointer = 7,
};
// Words a value of the type takes (3 for a vector, else 1).
int Kit_TypeWords(KitType type);
// "float", "vector"... and back; false for an unknown word.
const char* Kit_TypeName(KitType type);
bool Kit_TypeFromName(const std::string& word, KitType& out);

// Opcodes; the number is the file's opcode. LOAD_* are the loads of an entity's field (shown
// by the engine's statement printer as INDIRECT).
enum class KitOp : uint16_t {
    DONE = 0, MUL_F, MUL_V, MUL_FV, MUL_VF, DIV, ADD_F, ADD_V, SUB_F, SUB_V,
    EQ_F = 10, EQ_V, EQ_S, EQ_E, EQ_FNC, NE_F, NE_V, NE_S, NE_E, NE_FNC,
    LE = 20, GE, LT, GT,
    LOAD_F = 24, LOAD_V, LOAD_S, LOAD_ENT, LOAD_FLD, LOAD_FNC,
    ADDRESS = 30,
    STORE_F = 31, STORE_V, STORE_S, STORE_ENT, STORE_FLD, STORE_FNC,
    STOREP_F = 37, STOREP_V, STOREP_S, STOREP_ENT, STOREP_FLD, STOREP_FNC,
    RETURN = 43,
    NOT_F = 44, NOT_V, NOT_S, NOT_ENT, NOT_FNC,
    IF = 49, IFNOT,
    CALL0 = 51, CALL1, CALL2, CALL3, CALL4, CALL5, CALL6, CALL7, CALL8,
    STATE = 60,
    GOTO = 61,
    AND = 62, OR, BITAND, BITOR,
};
constexpr int KIT_PROGS_OPCODE_COUNT = 66;
// The source mnemonic of an opcode ("ADD_F"), and back; false for an unknown word.
const char* Kit_OpName(KitOp op);
bool Kit_OpFromName(const std::string& word, KitOp& out);

// The classic built-in numbering by name ("setorigin" -> 2, "precache_model" -> 20 ...); -1 for
// a name without a number. Every name here is known to the text language without declaring it.
int Kit_BuiltinNumber(const std::string& name);
// All names of that table with their numbers and parameter types (for the text language).
struct KitBuiltinInfo {
    const char* name;
    int number;
    std::vector<KitType> params;  // fixed parameter types; text built-ins take strings
    bool varargs;                 // takes any number of strings after the fixed ones
    KitType result;
};
const std::vector<KitBuiltinInfo>& Kit_BuiltinTable();

// A place in the global block with its type: a global, a constant, a parameter or local of a
// function (resolved when the program is built) or a field's offset global. For a field global,
// `value_type` is the type of the field itself.
struct KitOperand {
    int32_t word = 0;
    KitType type = KitType::Void;
    KitType value_type = KitType::Void;
    int32_t local_of = -1;  // >= 0: `word` counts from that function's first local word
    bool valid() const { return type != KitType::Void || word != 0 || local_of >= 0; }
};

// Deliberately broken output for loader tests. Header words are given by KitProgsHeaderWord.
struct KitProgsOptions {
    // Header words replaced after the file is laid out: index -> value written instead.
    std::map<int, int32_t> header_override;
    // When >= 0, the file is cut to this many bytes (the header still says the full sizes).
    int64_t truncate_to = -1;
};
// Ready-made overrides: a section whose offset is exactly the file's size (past the end) and a
// count larger than the section holds.
void Kit_ProgsSectionPastEnd(KitProgsOptions& options, KitProgsHeaderWord offset_word,
                             size_t file_size);
void Kit_ProgsBadCount(KitProgsOptions& options, KitProgsHeaderWord count_word, int32_t count);

class KitProgs {
public:
    // layout: KIT_PROGS_LAYOUT_STANDARD or KIT_PROGS_LAYOUT_EXTENDED (any other value is written
    // as given, with the standard system fields).
    explicit KitProgs(int32_t layout = KIT_PROGS_LAYOUT_STANDARD);

    // The first problem met while building ("" when none). Calls after an error do nothing
    // harmful; Build returns an empty vector while an error is set.
    const std::string& error() const { return error_; }

    // Source file name stored in the functions defined from now on.
    void SetSourceFile(const std::string& name);
    // Version word of the header (not checked by the loader).
    void SetVersion(int32_t version) { version_ = version; }

    // --- Definitions ---------------------------------------------------------------------
    // A named global of the given type, zero-initialised. `save` marks it DEF_SAVEGLOBAL (written
    // to save games; only strings, floats and entities are). Returns an invalid operand on a
    // name already taken.
    KitOperand Global(KitType type, const std::string& name, bool save = true);
    // Named globals with an initial value (not saved: they are constants of the program).
    KitOperand NamedFloat(const std::string& name, float value);
    KitOperand NamedVector(const std::string& name, float x, float y, float z);
    KitOperand NamedString(const std::string& name, const std::string& text);
    // An entity field of the program's own, after the system fields. `extra_def_flags` is or-ed
    // into its field definition's type (KIT_PROGS_DEF_SAVEGLOBAL makes the broken file the
    // loader refuses). Returns the field's offset global.
    KitOperand Field(KitType type, const std::string& name, uint16_t extra_def_flags = 0);
    // Word offset of a field by name, -1 when there is none.
    int FieldWord(const std::string& name) const;
    // Any named global: system globals, globals, field offset globals, functions, built-ins.
    // Invalid when the name is unknown.
    KitOperand Named(const std::string& name) const;
    // The entity field count the file will carry.
    int EntityFieldCount() const { return field_words_; }

    // --- Constants (one global per distinct value) ------------------------------------------
    KitOperand Float(float value);
    KitOperand Vector(float x, float y, float z);
    KitOperand String(const std::string& text);
    // A raw 32-bit word typed as an entity (0 is the world).
    KitOperand EntityWord(int32_t raw);
    // A field offset as a constant (for one component of a vector field: word + 0..2).
    KitOperand FieldOffset(int32_t word, KitType value_type);
    // Offset of a text in the string table (added once).
    int32_t StringOffset(const std::string& text);

    // --- Functions ---------------------------------------------------------------------------
    // A built-in function k (first statement -k), callable by `name`. Returns its global.
    KitOperand Builtin(const std::string& name, int number);
    // Declares a program function (so it can be called or stored before its body exists);
    // returns its global. Declaring an existing name returns the existing one.
    KitOperand DeclareFunction(const std::string& name);
    // Starts the body of a program function with these parameters (at most 8); returns its
    // global. Statements and locals go into it until EndFunction.
    KitOperand BeginFunction(const std::string& name, const std::vector<KitType>& params);
    // Operand of parameter i of the function being built.
    KitOperand Param(int index) const;
    // A new local word block of the given type in the function being built.
    KitOperand Local(KitType type);
    // Ends the body: adds DONE when the last statement is not DONE or RETURN, and checks that
    // every label used was placed.
    void EndFunction();
    // Index of a function in the function table (0 is none), -1 when unknown.
    int FunctionIndex(const std::string& name) const;
    // Index of the first statement of a defined function, -1 otherwise.
    int FunctionFirstStatement(const std::string& name) const;

    // --- Statements --------------------------------------------------------------------------
    // A statement with raw operand words (nothing checked: for broken programs in tests).
    int EmitRaw(KitOp op, int32_t a, int32_t b = 0, int32_t c = 0);
    // A statement with operands (unused ones left invalid, written as 0). Returns its index.
    int Emit(KitOp op, const KitOperand& a = {}, const KitOperand& b = {}, const KitOperand& c = {});
    // Labels for branches inside the function being built.
    int NewLabel();
    void PlaceLabel(int label);
    // IF / IFNOT a, label; GOTO label.
    void Branch(KitOp op, const KitOperand& cond, int label);
    void Goto(int label);
    // STORE by the operand's type (STORE_V for vectors ...): dest = src.
    void Store(const KitOperand& src, const KitOperand& dest);
    // LOAD by the field's value type: dest = entity.field.
    void Load(const KitOperand& entity, const KitOperand& field, const KitOperand& dest);
    // entity.field = value, through ADDRESS and STOREP.
    void StoreField(const KitOperand& entity, const KitOperand& field, const KitOperand& value);
    // Stores the arguments into the parameter words and calls the function; returns the return
    // words (typed by `result`), valid until the next call.
    KitOperand Call(const KitOperand& function, const std::vector<KitOperand>& args,
                    KitType result = KitType::Float);
    // RETURN value (or DONE without one).
    void Return(const KitOperand& value = {});
    // Number of statements so far (statement 0 is the empty one every file starts with).
    int StatementCount() const { return (int)statements_.size(); }

    // --- Output ------------------------------------------------------------------------------
    // The whole file; empty while an error is set (or a function is still open).
    std::vector<uint8_t> Build(const KitProgsOptions& options = {});

private:
    struct Def {
        uint16_t type;
        int32_t word;
        int32_t name;
    };
    struct Function {
        std::string name;
        int32_t first_statement = 0;  // -k for built-in k
        int32_t parm_start = 0;       // resolved at EndFunction
        int32_t local_words = 0;
        int32_t file = 0;
        std::vector<KitType> params;
        bool defined = false;
        KitOperand global;
    };
    struct Statement {
        KitOp op;
        KitOperand a, b, c;
        int label = -1;   // branch target label for IF/IFNOT (operand b) and GOTO (operand a)
        int32_t displacement = 0;  // the label's statement minus this one, set by EndFunction
        bool raw = false;
        int32_t raw_a = 0, raw_b = 0, raw_c = 0;
    };
    struct Label {
        int statement = -1;
        bool used = false;
    };
    struct Global {
        KitType type;
        std::string name;
    };

    void Fail(const std::string& message);
    int32_t AllocWords(int count);
    KitOperand AddGlobal(KitType type, const std::string& name, uint16_t def_flags);
    void AddFieldDefs(KitType type, const std::string& name, int word, uint16_t def_flags);
    void DefineSystem();
    int32_t ResolveWord(const KitOperand& operand) const;
    bool InFunction() const { return current_function_ >= 0; }

    int32_t layout_;
    int32_t version_ = KIT_PROGS_VERSION;
    std::string error_;
    std::string strings_;                      // the string table, starting with "\0"
    std::map<std::string, int32_t> string_offsets_;
    std::vector<uint32_t> globals_;            // the global block's words
    std::vector<Def> global_defs_;
    std::vector<Def> field_defs_;
    std::map<std::string, KitOperand> names_;  // every named global
    std::map<std::string, int> field_words_by_name_;
    int field_words_ = 0;
    std::map<uint32_t, int32_t> float_consts_, entity_consts_;
    std::map<std::string, int32_t> string_consts_;
    std::map<std::vector<uint32_t>, int32_t> vector_consts_;
    std::vector<Function> functions_;
    std::map<std::string, int> function_index_;
    std::vector<Statement> statements_;
    std::vector<Label> labels_;
    int current_function_ = -1;
    int32_t current_file_ = 0;
    std::vector<KitType> current_locals_;      // word types of the open function's locals
};

// The text language, one statement per line:
//   ; comment            (also after a statement; "//" works too)
//   .layout standard | extended | <number>    (first, before any definition)
//   .file "name"                               source file name stored in functions
//   .global <type> <name> [= <constant>]       a global (saved to save games when it has no value)
//   .field <type> <name>                       an entity field of the program's own
//   .builtin <name> <number>                   a built-in (names of Kit_BuiltinTable need none)
//   .declare <name>                            a function used before its body
//   .function <name>(<type> <name>, ...)       starts a function body ...
//   .local <type> <name>                       ... its locals ...
//   <label>:                                   ... labels ...
//   <OPCODE> <operand>, <operand>, <operand>   ... and statements ...
//   .end                                       ... up to here.
// Types: void string float vector entity field function pointer.
// Operands: a name (a parameter or local, which may not hide a global; a global, field,
// function or built-in), a number
// (float constant), 'x y z' (vector constant), "text" (string constant, \n \" \\ escapes),
// #N (raw word, typed entity), @name (a function's number as a float, for built-ins that
// take a function as a number), $return, $parm0..$parm7; name_x, name_y, name_z for one
// component of a vector (local, global or field); branches take a label.
// Raw opcodes take their operands in order a, b, c, except that NOT_* take (a, c), IF/IFNOT
// take (a, label), GOTO (label), STATE (frame, function), CALL0..CALL8 (function).
// Helpers that choose the opcode by type:
//   SET src, dest                 dest = src
//   GET entity, field, dest       dest = entity.field
//   PUT entity, field, value      entity.field = value
//   CALL f(arg, ...) [-> dest]    arguments stored, CALLn, result copied to dest
//   RET [value]                   RETURN value (DONE without one)
// Returns the file, or an empty vector with `errors` holding "line N: message" lines.
std::vector<uint8_t> Kit_AssembleProgs(const std::string& source, std::string& errors,
                                       const KitProgsOptions& options = {});
// The same from a file; `errors` also tells when the file cannot be read. In a file, a line
//   .include "name"
// is replaced by the lines of that file (named relative to the including one), so a program
// can be split into files; each error names the file and line it comes from.
std::vector<uint8_t> Kit_AssembleProgsFile(const std::string& path, std::string& errors,
                                           const KitProgsOptions& options = {});
