// The game-program assembler: the file it writes has the header, sections, system globals and
// fields where the server's loader reads them, and its broken-file options break what they say.
#include "tools/kit/bytes.h"
#include "tools/kit/progs_asm.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A small reader of the written file, independent of the assembler's own tables.
struct ProgsView {
    std::vector<uint8_t> bytes;
    // Indexed by the KIT_PH_ words. The accessors below take their section offsets and counts from
    // here, so a wrong header word shows up as wrong records.
    int32_t header[KIT_PROGS_HEADER_WORDS] = {};

    // Takes the image by value and moves it in. The reader must run over the member bytes, since b
    // has been moved from by the time the body starts.
    explicit ProgsView(std::vector<uint8_t> b) : bytes(std::move(b))
    {
        KitReader r(bytes);
        for (int32_t& h : header)
            h = r.i32();
    }
    // One 8-byte record: two 16-bit values, then a 32-bit string offset that is already resolved
    // to the name here. The type can carry KIT_PROGS_DEF_SAVEGLOBAL beside the KitType value, so a
    // plain comparison fails on a flagged definition.
    struct Def {
        uint16_t type, word;
        std::string name;
    };
    // One 36-byte record: seven 32-bit words (28 bytes) and eight parameter sizes of a byte each.
    // A negative first marks a built-in, such as -2 for setorigin.
    struct Function {
        int32_t first, parm_start, locals, profile, parm_count;
        std::string name, file;
        uint8_t sizes[8];
    };
    // One 8-byte record. The operands are signed because they can be distances as well as global
    // words: IFNOT keeps its branch distance in b.
    struct Statement {
        uint16_t op;
        int16_t a, b, c;
    };
    // The offset counts from the start of the string section, not of the file. Reading stops at a
    // zero byte or at the end of the section, so a last string without a terminator does not run
    // on into the next section.
    std::string String(int32_t offset) const
    {
        const int32_t base = header[KIT_PH_STRINGS_OFS];
        std::string s;
        for (int32_t i = base + offset; i < base + header[KIT_PH_STRINGS_SIZE] && bytes[i]; ++i)
            s += char(bytes[i]);
        return s;
    }
    // Global and field definitions share one record format, so the caller picks the table by
    // passing the two header words that hold its offset and count.
    std::vector<Def> Defs(int ofs_word, int count_word) const
    {
        std::vector<Def> defs;
        KitReader r(bytes, size_t(header[ofs_word]));
        for (int i = 0; i < header[count_word]; ++i) {
            Def d;
            d.type = r.u16();
            d.word = r.u16();
            d.name = String(r.i32());
            defs.push_back(d);
        }
        return defs;
    }
    // Returns a pointer into the caller's vector, which therefore has to stay alive and unchanged
    // while the result is used; passing the temporary from Defs directly would leave it dangling.
    // The first of several equal names wins, and an unknown name gives null, which the tests
    // assert on before using the result.
    const Def* Find(const std::vector<Def>& defs, const std::string& name) const
    {
        for (const Def& d : defs)
            if (d.name == name)
                return &d;
        return nullptr;
    }
    // Keeps the file's order, so a position in the result is the function's number. That is what
    // lets the tests use a function number read from a global word as an index into this vector.
    std::vector<Function> Functions() const
    {
        std::vector<Function> out;
        KitReader r(bytes, size_t(header[KIT_PH_FUNCTIONS_OFS]));
        for (int i = 0; i < header[KIT_PH_FUNCTIONS_COUNT]; ++i) {
            Function f;
            f.first = r.i32();
            f.parm_start = r.i32();
            f.locals = r.i32();
            f.profile = r.i32();
            f.name = String(r.i32());
            f.file = String(r.i32());
            f.parm_count = r.i32();
            // The sizes are in words, not bytes: a float parameter gives 1 and a vector 3. All
            // eight bytes are read even when the function has fewer parameters, otherwise the next
            // record would start in the wrong place.
            for (uint8_t& s : f.sizes)
                s = r.u8();
            out.push_back(f);
        }
        return out;
    }
    Statement StatementAt(int index) const
    {
        // A statement takes 8 bytes, so index 3 starts 24 bytes into the section.
        KitReader r(bytes, size_t(header[KIT_PH_STATEMENTS_OFS]) + size_t(index) * 8);
        Statement s;
        s.op = r.u16();
        s.a = r.i16();
        s.b = r.i16();
        s.c = r.i16();
        return s;
    }
    // Gives the raw 32 bits, for words that hold a function number, a string offset or a field
    // offset. GlobalFloat reads the same place as a float, so the caller has to know which kind
    // the word is.
    uint32_t GlobalWord(int word) const
    {
        return Kit_GetU32(bytes, size_t(header[KIT_PH_GLOBALS_OFS]) + size_t(word) * 4);
    }
    float GlobalFloat(int word) const
    {
        return Kit_GetF32(bytes, size_t(header[KIT_PH_GLOBALS_OFS]) + size_t(word) * 4);
    }
};

// For sources that are expected to assemble. The check on errors is not fatal, so after a failure
// the test carries on with whatever bytes came back.
std::vector<uint8_t> Assemble(const std::string& source, const KitProgsOptions& options = {})
{
    std::string errors;
    std::vector<uint8_t> bytes = Kit_AssembleProgs(source, errors, options);
    EXPECT_EQ(errors, "");
    return bytes;
}

// Several tests depend on the exact shape of this program. The order of the functions fixes their
// numbers (thing 1, twice 2, ClientConnect 3), the order of the statements fixes the offsets
// checked from each function's first one, and speed being the only field fixes the entity field
// count. Adding or moving a line here means adjusting those numbers.
const char* const kSmallProgram = R"(
.file "small.kasm"
.field float speed
.global float counter
.global vector home = '1 2 3'

; spawn function of a class: moves itself home and counts
.function thing()
.local vector where
    GET self, origin, where
    ADD_V where, home, where
    CALL setorigin(self, where)
    ADD_F counter, 1, counter
.end

.function twice(float x, vector v)
.local float result
    MUL_F x, 2, result
    IFNOT result, zero
    RET result
zero:
    RET 0
.end

.function ClientConnect()
    CALL bprint("hello\n")
.end
)";

TEST(ProgsAsm, HeaderSectionsLieInsideTheFileInOrder)
{
    struct Case {
        const char* layout_line;
        int32_t layout;
        // The word where speed, the program's first own field, has to land. As a float it takes
        // one word, so the header's entity field count is this plus one: 106 for the standard
        // layout, 113 for the extended one.
        int program_field_word;
    } cases[] = {
        {"", KIT_PROGS_LAYOUT_STANDARD, 105},
        {".layout standard\n", KIT_PROGS_LAYOUT_STANDARD, 105},
        {".layout extended\n", KIT_PROGS_LAYOUT_EXTENDED, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout_line);
        ProgsView v(Assemble(std::string(c.layout_line) + kSmallProgram));
        ASSERT_GE(v.bytes.size(), size_t(KIT_PROGS_HEADER_SIZE));
        EXPECT_EQ(v.header[KIT_PH_VERSION], KIT_PROGS_VERSION);
        EXPECT_EQ(v.header[KIT_PH_LAYOUT], c.layout);
        EXPECT_EQ(v.header[KIT_PH_ENTITY_FIELDS], c.program_field_word + 1);
        // Each section starts where the previous one ends, in header order, and the last one
        // ends at the end of the file.
        const int sizes[] = {8, 8, 8, 36, 1, 4};
        size_t expected_start = KIT_PROGS_HEADER_SIZE;
        for (int s = 0; s < 6; ++s) {
            // Section s keeps its offset in header word 2 + 2s and its count in the word after it,
            // so s = 3, the 36-byte function records, uses words 8 and 9.
            const int ofs = v.header[2 + 2 * s], count = v.header[3 + 2 * s];
            EXPECT_EQ(size_t(ofs), expected_start) << "section " << s;
            // Only the section with 1-byte elements, the strings, can end off a multiple of 4. As
            // the line above allows no gap either, any padding has to be counted in the string
            // section's own size.
            EXPECT_EQ(ofs % 4, 0) << "section " << s;
            expected_start = size_t(ofs) + size_t(count) * sizes[s];
        }
        EXPECT_EQ(expected_start, v.bytes.size());
        EXPECT_GE(v.header[KIT_PH_GLOBALS_COUNT], KIT_PROGS_SYSTEM_GLOBALS);
        // Offset 0 has to be the empty string, so that a record whose name offset is 0 reads as
        // unnamed.
        EXPECT_EQ(v.String(0), "");
        const std::vector<ProgsView::Def> fields = v.Defs(KIT_PH_FIELDDEFS_OFS, KIT_PH_FIELDDEFS_COUNT);
        const ProgsView::Def* speed = v.Find(fields, "speed");
        ASSERT_NE(speed, nullptr);
        EXPECT_EQ(speed->word, c.program_field_word);
        // The extended layout names the two words the engine reads past the standard part.
        const ProgsView::Def* pull = v.Find(fields, "pull_strength");
        if (c.layout == KIT_PROGS_LAYOUT_EXTENDED) {
            ASSERT_NE(pull, nullptr);
            // Word 111 is the last one before the program's own fields, which start at 112 in this
            // layout.
            EXPECT_EQ(pull->word, 111);
        } else {
            // In the standard layout the name must be absent, because word 105 already belongs to
            // the program's own fields there.
            EXPECT_EQ(pull, nullptr);
        }
    }
}

TEST(ProgsAsm, SystemGlobalsSitAtTheirWords)
{
    ProgsView v(Assemble(kSmallProgram));
    const std::vector<ProgsView::Def> defs = v.Defs(KIT_PH_GLOBALDEFS_OFS, KIT_PH_GLOBALDEFS_COUNT);
    struct Case {
        const char* name;
        int word;
        KitType type;
    } cases[] = {
        {"self", 28, KitType::Entity},           {"other", 29, KitType::Entity},
        {"world", 30, KitType::Entity},          {"time", 31, KitType::Float},
        {"frametime", 32, KitType::Float},       {"force_retouch", 33, KitType::Float},
        {"mapname", 34, KitType::String},        {"deathmatch", 35, KitType::Float},
        {"teamplay", 37, KitType::Float},        {"serverflags", 38, KitType::Float},
        {"killed_monsters", 42, KitType::Float}, {"parm1", 43, KitType::Float},
        {"parm16", 58, KitType::Float},          {"v_forward", 59, KitType::Vector},
        {"v_up", 62, KitType::Vector},           {"v_right", 65, KitType::Vector},
        {"trace_allsolid", 68, KitType::Float},  {"trace_fraction", 70, KitType::Float},
        {"trace_endpos", 71, KitType::Vector},   {"trace_plane_normal", 74, KitType::Vector},
        {"trace_plane_dist", 77, KitType::Float}, {"trace_ent", 78, KitType::Entity},
        {"trace_inwater", 80, KitType::Float},   {"msg_entity", 81, KitType::Entity},
        {"main", 82, KitType::Function},         {"StartFrame", 83, KitType::Function},
        {"PlayerPreThink", 84, KitType::Function}, {"PlayerPostThink", 85, KitType::Function},
        {"ClientKill", 86, KitType::Function},   {"ClientConnect", 87, KitType::Function},
        {"PutClientInServer", 88, KitType::Function}, {"ClientDisconnect", 89, KitType::Function},
        {"SetNewParms", 90, KitType::Function},  {"SetChangeParms", 91, KitType::Function},
    };
    for (const Case& c : cases) {
        const ProgsView::Def* d = v.Find(defs, c.name);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->word, c.word) << c.name;
        // The mask drops the top bit of the 16-bit type, so a definition with a flag there still
        // compares by its plain type.
        EXPECT_EQ(d->type & 0x7fff, uint16_t(c.type)) << c.name;
    }
    // The engine finds the functions it calls through words 82..91: a defined one holds its
    // index, an undefined one 0 (none).
    const std::vector<ProgsView::Function> functions = v.Functions();
    const uint32_t connect = v.GlobalWord(KIT_PG_CLIENTCONNECT);
    // Fatal, because the word is used as an index on the next line and a wrong one would read past
    // the vector.
    ASSERT_LT(connect, functions.size());
    EXPECT_EQ(functions[connect].name, "ClientConnect");
    EXPECT_EQ(v.GlobalWord(KIT_PG_PUTCLIENTINSERVER), 0u);
    // Globals the program names itself come after the system words; saved ones are marked.
    const ProgsView::Def* counter = v.Find(defs, "counter");
    ASSERT_NE(counter, nullptr);
    EXPECT_GE(counter->word, KIT_PROGS_SYSTEM_GLOBALS);
    // counter has no initial value in the source and carries the flag; home, checked below, is
    // given '1 2 3' and does not.
    EXPECT_TRUE(counter->type & KIT_PROGS_DEF_SAVEGLOBAL);
    const ProgsView::Def* home = v.Find(defs, "home");
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(home->type & KIT_PROGS_DEF_SAVEGLOBAL);
    // A vector takes three words in a row, so home + 2 is its last component, the 3 of '1 2 3'.
    EXPECT_EQ(v.GlobalFloat(home->word + 2), 3.0f);
}

TEST(ProgsAsm, SystemFieldsSitAtTheirWordsAndTheirGlobalsHoldTheOffsets)
{
    ProgsView v(Assemble(kSmallProgram));
    const std::vector<ProgsView::Def> fields = v.Defs(KIT_PH_FIELDDEFS_OFS, KIT_PH_FIELDDEFS_COUNT);
    const std::vector<ProgsView::Def> globals = v.Defs(KIT_PH_GLOBALDEFS_OFS, KIT_PH_GLOBALDEFS_COUNT);
    struct Case {
        const char* name;
        // The word's position inside an entity, not in the globals. The loop checks it twice: in
        // the field definition and as the value of the global with the same name.
        int word;
        KitType type;
    } cases[] = {
        {"modelindex", 0, KitType::Float},   {"absmin", 1, KitType::Vector},
        {"ltime", 7, KitType::Float},        {"movetype", 8, KitType::Float},
        {"solid", 9, KitType::Float},        {"origin", 10, KitType::Vector},
        {"velocity", 16, KitType::Vector},   {"angles", 19, KitType::Vector},
        {"punchangle", 25, KitType::Vector}, {"classname", 28, KitType::String},
        {"model", 29, KitType::String},      {"effects", 32, KitType::Float},
        {"mins", 33, KitType::Vector},       {"size", 39, KitType::Vector},
        {"touch", 42, KitType::Function},    {"blocked", 45, KitType::Function},
        {"nextthink", 46, KitType::Float},   {"groundentity", 47, KitType::Entity},
        {"health", 48, KitType::Float},      {"items", 58, KitType::Float},
        {"chain", 60, KitType::Entity},      {"view_ofs", 62, KitType::Vector},
        {"button0", 65, KitType::Float},     {"button2", 67, KitType::Float},
        {"impulse", 68, KitType::Float},     {"v_angle", 70, KitType::Vector},
        {"netname", 74, KitType::String},    {"flags", 76, KitType::Float},
        {"teleport_time", 80, KitType::Float}, {"waterlevel", 83, KitType::Float},
        {"aiment", 87, KitType::Entity},     {"spawnflags", 89, KitType::Float},
        {"target", 90, KitType::String},     {"targetname", 91, KitType::String},
        {"owner", 95, KitType::Entity},      {"movedir", 96, KitType::Vector},
        {"message", 99, KitType::String},    {"sounds", 100, KitType::Float},
        {"noise3", 104, KitType::String},
    };
    for (const Case& c : cases) {
        const ProgsView::Def* f = v.Find(fields, c.name);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(f->word, c.word) << c.name;
        // Compared without a mask, unlike the globals' types, so a system field with any flag set
        // fails here.
        EXPECT_EQ(f->type, uint16_t(c.type)) << c.name;
        const ProgsView::Def* g = v.Find(globals, c.name);
        ASSERT_NE(g, nullptr) << c.name;
        EXPECT_EQ(g->type, uint16_t(KitType::Field)) << c.name;
        // g->word only says where the global lives; the field's offset is the value stored there.
        // For origin that value has to be 10.
        EXPECT_EQ(v.GlobalWord(g->word), uint32_t(c.word)) << c.name;
    }
    // The first field definition is the empty one; vector components follow their vector.
    EXPECT_EQ(fields[0].name, "");
    const ProgsView::Def* origin_y = v.Find(fields, "origin_y");
    ASSERT_NE(origin_y, nullptr);
    EXPECT_EQ(origin_y->word, 11);
}

TEST(ProgsAsm, FunctionsCarryTheirStatementsParametersAndLocals)
{
    ProgsView v(Assemble(kSmallProgram));
    const std::vector<ProgsView::Function> functions = v.Functions();
    // Fatal, because the lines below pick functions by number. The two built-ins come after the
    // three functions with a body.
    ASSERT_EQ(functions.size(), 6u);  // none, thing, twice, ClientConnect, setorigin, bprint
    EXPECT_EQ(functions[0].first, 0);
    EXPECT_EQ(functions[0].name, "");

    const ProgsView::Function& twice = functions[2];
    EXPECT_EQ(twice.name, "twice");
    EXPECT_EQ(twice.file, "small.kasm");
    EXPECT_EQ(twice.parm_count, 2);
    EXPECT_EQ(twice.sizes[0], 1);
    EXPECT_EQ(twice.sizes[1], 3);
    EXPECT_EQ(twice.locals, 5);  // x, v (3 words), result
    // Parameters and locals live in the globals section, so a function's last word must still lie
    // inside it.
    EXPECT_LE(twice.parm_start + twice.locals, v.header[KIT_PH_GLOBALS_COUNT]);
    // x is at parm_start and v fills the next three words, which puts result at parm_start + 4.
    const int result = twice.parm_start + 4;

    // MUL_F x, 2, result
    const ProgsView::Statement mul = v.StatementAt(twice.first);
    EXPECT_EQ(mul.op, uint16_t(KitOp::MUL_F));
    EXPECT_EQ(mul.a, twice.parm_start);
    // The literal 2 has no place in the statement itself. It sits in a global word, and b is the
    // number of that word.
    EXPECT_EQ(v.GlobalFloat(mul.b), 2.0f);
    EXPECT_EQ(mul.c, result);
    // IFNOT result, zero: the branch skips the RETURN to the second RETURN.
    const ProgsView::Statement ifnot = v.StatementAt(twice.first + 1);
    EXPECT_EQ(ifnot.op, uint16_t(KitOp::IFNOT));
    EXPECT_EQ(ifnot.a, result);
    EXPECT_EQ(ifnot.b, 2);
    // A branch distance counts from the branching statement. IFNOT is at first + 1, so b = 2 leads
    // to first + 3, past the RET result at first + 2.
    const ProgsView::Statement ret = v.StatementAt(twice.first + 1 + ifnot.b);
    EXPECT_EQ(ret.op, uint16_t(KitOp::RETURN));
    EXPECT_EQ(v.GlobalFloat(ret.a), 0.0f);

    // CALL setorigin(self, where) stores the entity into parameter 0 and the vector into
    // parameter 1 (word 7) before CALL2 of the built-in, whose first statement is -2.
    const ProgsView::Function& thing = functions[1];
    // GET and ADD_V take the first two statements and the two parameter stores the next two, so
    // the call is the fifth, at first + 4.
    const int call_at = thing.first + 4;
    const ProgsView::Statement store_self = v.StatementAt(call_at - 2);
    EXPECT_EQ(store_self.op, uint16_t(KitOp::STORE_ENT));
    EXPECT_EQ(store_self.a, KIT_PG_SELF);
    EXPECT_EQ(store_self.b, KIT_PG_PARM0);
    const ProgsView::Statement store_where = v.StatementAt(call_at - 1);
    EXPECT_EQ(store_where.op, uint16_t(KitOp::STORE_V));
    // Parameter 0 is three words wide although self needs only one, so parameter 1 starts at 4 + 3
    // = 7.
    EXPECT_EQ(store_where.b, KIT_PG_PARM0 + 3);
    const ProgsView::Statement call = v.StatementAt(call_at);
    EXPECT_EQ(call.op, uint16_t(KitOp::CALL2));
    // The call names its target indirectly: a is a global word, and that word holds the function's
    // number.
    const uint32_t callee = v.GlobalWord(call.a);
    ASSERT_LT(callee, functions.size());
    EXPECT_EQ(functions[callee].name, "setorigin");
    EXPECT_EQ(functions[callee].first, -2);
    // The body ends with the DONE the assembler adds.
    EXPECT_EQ(v.StatementAt(call_at + 2).op, uint16_t(KitOp::DONE));
    // GET self, origin, where loads a vector field through the field's offset global.
    const ProgsView::Statement get = v.StatementAt(thing.first);
    EXPECT_EQ(get.op, uint16_t(KitOp::LOAD_V));
    EXPECT_EQ(get.a, KIT_PG_SELF);
    EXPECT_EQ(v.GlobalWord(get.b), uint32_t(KIT_PF_ORIGIN));
    // thing has no parameters, so its first local, where, starts right at parm_start.
    EXPECT_EQ(get.c, thing.parm_start);
}

TEST(ProgsAsm, StringConstantsPointIntoTheStringTable)
{
    ProgsView v(Assemble(kSmallProgram));
    const std::vector<ProgsView::Function> functions = v.Functions();
    const ProgsView::Function& connect = functions[3];
    const ProgsView::Statement store = v.StatementAt(connect.first);
    EXPECT_EQ(store.op, uint16_t(KitOp::STORE_S));
    // There are two steps from the operand to the text: a names a global word, and the value in
    // that word is the offset into the string table.
    EXPECT_EQ(v.String(int32_t(v.GlobalWord(store.a))), "hello\n");
    EXPECT_EQ(v.StatementAt(connect.first + 1).op, uint16_t(KitOp::CALL1));
}

TEST(ProgsAsm, BuilderStoresAFieldThroughAPointerAndMarksABrokenFieldDefinition)
{
    KitProgs p;
    // The save flag is put on a field definition on purpose, and the builder has to write it out
    // unchanged instead of refusing it. The operand it returns is the global that holds the
    // field's offset.
    KitOperand bad = p.Field(KitType::Float, "saved_field", KIT_PROGS_DEF_SAVEGLOBAL);
    p.BeginFunction("put", {KitType::Entity});
    p.StoreField(p.Param(0), p.Named("health"), p.Float(50));
    p.EndFunction();
    ASSERT_EQ(p.error(), "");
    ProgsView v(p.Build());
    const std::vector<ProgsView::Def> fields = v.Defs(KIT_PH_FIELDDEFS_OFS, KIT_PH_FIELDDEFS_COUNT);
    const ProgsView::Def* f = v.Find(fields, "saved_field");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, uint16_t(KitType::Float) | KIT_PROGS_DEF_SAVEGLOBAL);
    // The program's first own field follows directly after the system fields, so its offset equals
    // their number.
    EXPECT_EQ(v.GlobalWord(bad.word), uint32_t(KIT_PROGS_SYSTEM_FIELDS));
    const int first = p.FunctionFirstStatement("put");
    const ProgsView::Statement address = v.StatementAt(first);
    const ProgsView::Statement storep = v.StatementAt(first + 1);
    EXPECT_EQ(address.op, uint16_t(KitOp::ADDRESS));
    EXPECT_EQ(storep.op, uint16_t(KitOp::STOREP_F));
    // Storing into a field takes two statements: ADDRESS leaves a pointer in its word c, and
    // STOREP_F writes the value from a through the pointer in b. Both must name the same word.
    EXPECT_EQ(storep.b, address.c);
    EXPECT_EQ(v.GlobalFloat(storep.a), 50.0f);
}

TEST(ProgsAsm, BrokenFileOptionsBreakWhatTheySay)
{
    const std::vector<uint8_t> good = Assemble(kSmallProgram);
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* what;
        // -1 leaves the header alone, as in the truncation case, and must never be used as an
        // index.
        int header_word;
        int32_t value;  // -1: the file's size
        // -1 keeps the whole file; any other value is the size it is cut to.
        int64_t truncate_to;
    } cases[] = {
        {"statements past the end", KIT_PH_STATEMENTS_OFS, -1, -1},
        {"globals past the end", KIT_PH_GLOBALS_OFS, -1, -1},
        {"too many functions", KIT_PH_FUNCTIONS_COUNT, 100000, -1},
        {"negative string size", KIT_PH_STRINGS_SIZE, -5, -1},
        {"bad layout value", KIT_PH_LAYOUT, 5928, -1},
        {"truncated", -1, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KitProgsOptions options;
        // The -1 in value is replaced by the size of the good file, which puts the section's start
        // exactly at the end. A header word that really holds -1 therefore can't be written in
        // this table.
        if (c.header_word >= 0 && c.value == -1)
            Kit_ProgsSectionPastEnd(options, KitProgsHeaderWord(c.header_word), good.size());
        else if (c.header_word >= 0)
            Kit_ProgsBadCount(options, KitProgsHeaderWord(c.header_word), c.value);
        options.truncate_to = c.truncate_to;
        ProgsView v(Assemble(kSmallProgram, options));
        if (c.truncate_to >= 0) {
            EXPECT_EQ(v.bytes.size(), size_t(c.truncate_to));
            // The header survives the cut to 100 bytes: 106 is the 105 standard field words plus
            // speed.
            EXPECT_EQ(v.header[KIT_PH_ENTITY_FIELDS], 106);
            // The checks below need a file of full length and a real header word, and this case
            // has neither.
            continue;
        }
        // Fatal, because std::equal below walks v.bytes over the length of good.
        ASSERT_EQ(v.bytes.size(), good.size());
        EXPECT_EQ(v.header[c.header_word], c.value == -1 ? int32_t(good.size()) : c.value);
        // Nothing else changed.
        for (int w = 0; w < KIT_PROGS_HEADER_WORDS; ++w) {
            if (w != c.header_word) {
                EXPECT_EQ(v.header[w], Kit_GetI32(good, size_t(w) * 4)) << "word " << w;
            }
        }
        EXPECT_TRUE(std::equal(good.begin() + KIT_PROGS_HEADER_SIZE, good.end(),
                               v.bytes.begin() + KIT_PROGS_HEADER_SIZE));
    }
}

TEST(ProgsAsm, SourceFaultsAreReportedWithTheirLine)
{
    struct Case {
        const char* source;
        const char* message_start;
    } cases[] = {
        {".function f()\n  FROB a, b, c\n.end\n", "line 2: unknown opcode FROB"},
        {".function f()\n  ADD_F nothing, 1, nothing\n.end\n", "line 2: unknown name 'nothing'"},
        {".function f()\n  ADD_F time, 1\n.end\n", "line 2: ADD_F takes 3 operands"},
        {".function f()\n  GOTO nowhere\n.end\n", "line 3: function 'f' branches to a label"},
        {".function f()\n  DONE\n", "line 3: the last function has no .end"},
        {".global float time\n", "line 1: name 'time' is already defined"},
        {".field vector origin\n", "line 1: name 'origin' is already defined"},
        {".function f(float a, float b, float c, float d, float e, float f, float g, float h, float i)\n.end\n",
         "line 1: function 'f' has more than 8 parameters"},
        {".function f()\n  SET '1 2 3', time\n.end\n", "line 2: store of a vector into a float"},
        {".function f()\n.end\n.function f()\n.end\n", "line 3: function 'f' is already defined"},
        {".declare g\n", "end: function 'g' is declared but never defined"},
        {".function f()\n  CALL bprint(\"no end)\n.end\n", "line 2: string without its closing quote"},
        {".global float x\n.layout extended\n", "line 2: .layout must be the first line"},
        {"ADD_F time, 1, time\n", "line 1: statement outside a function"},
        {".function f()\n.local vector size\n.end\n", "line 2: local 'size' would hide the global"},
    };
    for (const Case& c : cases) {
        std::string errors;
        const std::vector<uint8_t> bytes = Kit_AssembleProgs(c.source, errors);
        // A source with a fault gives no file at all, not a partial one.
        EXPECT_TRUE(bytes.empty()) << c.source;
        // rfind with position 0 can only match at the start, so the result is 0 if errors begins
        // with the expected text and npos otherwise.
        EXPECT_EQ(errors.rfind(c.message_start, 0), 0u) << c.source << " gave: " << errors;
    }
}

// A file's `.include "name"` lines bring in other files (named relative to it, included ones
// including in turn); an error in an included file names that file and its own line; a file
// that includes itself is refused.
TEST(ProgsAsm, IncludedFilesJoinTheProgramAndTheirErrorsNameThem)
{
    TempDir dir;
    Test_WriteFile(dir.file("main.kasm"), ".layout standard\n.include \"parts/values.kasm\"\n.function main()\n  SET answer, time\n.end\n");
    Test_WriteFile(dir.file("parts/values.kasm"), "; the answer\n.include \"more.kasm\"\n");
    Test_WriteFile(dir.file("parts/more.kasm"), ".global float answer = 42\n");
    std::string errors;
    const ProgsView v(Kit_AssembleProgsFile(dir.file("main.kasm"), errors));
    ASSERT_EQ(errors, "");
    const std::vector<ProgsView::Def> globals = v.Defs(KIT_PH_GLOBALDEFS_OFS, KIT_PH_GLOBALDEFS_COUNT);
    const ProgsView::Def* answer = v.Find(globals, "answer");
    ASSERT_NE(answer, nullptr);
    // The value comes from two includes down, main to values to more, and SET in main has to find
    // the name.
    EXPECT_EQ(v.GlobalFloat(answer->word), 42.0f);

    Test_WriteFile(dir.file("parts/more.kasm"), ".global float answer = 42\n\n  FROB\n");
    Kit_AssembleProgsFile(dir.file("main.kasm"), errors);
    EXPECT_EQ(errors.rfind(dir.file("parts/more.kasm") + ": line 3: statement outside a function", 0), 0u) << errors;

    // more.kasm now names itself, so the loop is only met at the third level, after main and
    // values.
    Test_WriteFile(dir.file("parts/more.kasm"), ".include \"more.kasm\"\n");
    EXPECT_TRUE(Kit_AssembleProgsFile(dir.file("main.kasm"), errors).empty());
    EXPECT_NE(errors.find("included from itself"), std::string::npos) << errors;
}

// @name is a function's number as a float constant, for built-ins that take a function that
// way; an unknown name is an error.
TEST(ProgsAsm, AtNameGivesAFunctionsNumberAsAFloat)
{
    const ProgsView v(Assemble(".function first()\n.end\n.function second()\n  SET @second, time\n.end\n"));
    int index = -1;
    const std::vector<ProgsView::Function> functions = v.Functions();
    for (size_t i = 0; i < functions.size(); ++i)
        if (functions[i].name == "second")
            index = int(i);
    // Refuses both -1, when the name was not found, and 0, the number that means no function.
    ASSERT_GT(index, 0);
    const ProgsView::Statement store = v.StatementAt(functions[size_t(index)].first);
    EXPECT_EQ(store.op, uint16_t(KitOp::STORE_F));
    // The constant holds the number as a float, so index 2 is stored as 2.0f. The globals that
    // calls go through hold it as an integer, which is why those are read with GlobalWord instead.
    EXPECT_EQ(v.GlobalFloat(store.a), float(index));

    std::string errors;
    EXPECT_TRUE(Kit_AssembleProgs(".function f()\n  SET @nothing, time\n.end\n", errors).empty());
    EXPECT_EQ(errors.rfind("line 2: unknown function 'nothing'", 0), 0u) << errors;
}

}  // namespace
