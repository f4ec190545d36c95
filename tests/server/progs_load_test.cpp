// The program loader: both layout values, the file found by name or by the fallback, every
// broken section, count and offset refused with a message (and nothing of the refused file
// left in use), the optional fields, the edict conversions and the VM's commands.
#include "tests/server/progs_fixture.h"

#include "foundation/crc.h"
#include "foundation/cvar.h"
#include "foundation/host_error.h"

#include <functional>

namespace {

// Several tests rely on the exact shape of this program. worldspawn is its only function, so it
// gets index 1; its body is two instructions plus the closing statement from .end; alpha is
// declared and scale is not. A longer body or a second function would move the records that the
// broken-file cases patch.
const char* const SMALL_PROGRAM = R"(
.file "load.kasm"
.global float r
.field float alpha
.function worldspawn(float a, vector b)
.local float t
    ADD_F a, 1, t
    SET t, r
.end
)";

// Errors are reported with EXPECT because googletest's ASSERT macros only work in functions
// returning void. A failed assembly therefore still returns its bytes, and callers that index into
// them check for an empty vector first.
std::vector<uint8_t> Assemble(const std::string& source, const KitProgsOptions& options = {})
{
    std::string errors;
    std::vector<uint8_t> bytes = Kit_AssembleProgs(source, errors, options);
    EXPECT_EQ(errors, "");
    return bytes;
}

// Reads little-endian whatever the host's byte order: bytes 2C 01 00 00 give 300. Each byte is
// widened to unsigned before the shift, so a top byte of 0x80 or more does not shift into a sign
// bit. There is no bounds check; the file must hold at least (word + 1) * 4 bytes.
int32_t HeaderWord(const std::vector<uint8_t>& bytes, int word)
{
    const size_t at = size_t(word) * 4;
    return int32_t(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                   uint32_t(bytes[at + 3]) << 24);
}

// Overwrites four bytes in place, low byte first, so the file keeps its length. Going through
// uint32_t stores negative values in two's complement: -5 becomes FB FF FF FF.
void Patch32(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
}

// Keeps only the low 16 bits of the value: 0xfff0 is stored as F0 FF.
void Patch16(std::vector<uint8_t>& bytes, size_t at, int value)
{
    bytes[at] = uint8_t(value);
    bytes[at + 1] = uint8_t(value >> 8);
}

// The byte position of record `index` of the section whose offset is header word `word`.
size_t Record(const std::vector<uint8_t>& bytes, int word, int index, int size)
{
    // The section offset is read from the bytes passed in, so a case has to pass the copy it is
    // patching, and a header offset changed earlier would move the result.
    return size_t(HeaderWord(bytes, word)) + size_t(index) * size_t(size);
}

// A fatal error ends its process, and with it that process's static objects (the test's
// folder among them): death tests run in a fresh copy of the test program.
class Loader : public ProgsTest {
protected:
    void SetUp() override
    {
        // googletest puts its flags back after each test, so this is set for every test and before
        // any death test can start.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ProgsTest::SetUp();
    }
};

// One row of the layout table: the layout to assemble with, the value the loader must leave in
// old_progsdat, and the line it must print between the two rules.
struct LayoutCase {
    int32_t layout;
    float old_progsdat;
    const char* message;
};

TEST_F(Loader, BothLayoutValuesLoadAndSetOldProgsdat)
{
    const LayoutCase cases[] = {
        {KIT_PROGS_LAYOUT_STANDARD, 1.0f, "PelorKelvo or Standard Kelvo Compatible Mod. CRC is 5927\n"},
        {KIT_PROGS_LAYOUT_EXTENDED, 0.0f, "Enhanced Brasmund Mod found. CRC is 65093.\n"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.layout);
        // Run again for each row: it gives back the hunk memory of the previous program and moves
        // log_start, so Log() holds only what this row printed.
        SetUp();
        // Neither row expects -1, so a loader that left the cvar alone would fail both.
        old_progsdat.value = -1;
        std::string source = SMALL_PROGRAM;
        source.insert(0, c.layout == KIT_PROGS_LAYOUT_STANDARD ? ".layout standard\n" : ".layout extended\n");
        const std::vector<uint8_t> bytes = Assemble(source);
        LoadBytes(bytes);
        EXPECT_EQ(old_progsdat.value, c.old_progsdat);
        // The checksum covers the whole file as assembled. LoadBytes gives the loader a copy, so
        // these bytes are unchanged whatever the loader does to its own.
        EXPECT_EQ(pr_progcrc, CRC16_OfBlock(bytes.data(), int(bytes.size())));
        // One start byte, 25 middle bytes and one end byte, 27 in all. The message carries its own
        // newline, so the one added after it in the search text makes an empty line before the
        // closing rule.
        const std::string rule = "\x1d" + std::string(25, '\x1e') + "\x1f";
        EXPECT_NE(Log().find("\n\nprogs file " + rule + "\n\n" + c.message + "\n" + rule + "\n\n"),
                  std::string::npos)
            << Log();
        // The program runs: its parameters reach its locals.
        pr_globals[PROGS_OFS_PARM0].f = 41;
        PR_ExecuteProgram(ED_FunctionIndexByName("worldspawn"));
        // 41 goes in as the first parameter and is copied to a; ADD_F puts 42 in t and SET copies
        // it to r. Small whole numbers are exact in a float, so comparing with == is sound.
        EXPECT_EQ(pr_globals[ED_GlobalByName("r")->offset].f, 42);
    }
}

TEST_F(Loader, AnUnknownLayoutValueEndsTheGame)
{
    std::string source = std::string(".layout 5928\n") + SMALL_PROGRAM;
    const std::vector<uint8_t> bytes = Assemble(source);
    // This error arrives as an exception, so the test can go on and read the log in the same
    // process, unlike the fatal error in the next test.
    EXPECT_THROW(LoadBytes(bytes), HostAbort);
    EXPECT_NE(Log().find("Host_Error: progs.dat system vars not supported by engine."), std::string::npos) << Log();
}

TEST_F(Loader, NoProgramAtAllIsFatal)
{
    // SetUp has emptied com_searchpaths, so there is no folder to find a program in. The call runs
    // in a child process, and the text is matched as a regular expression against that child's
    // error output.
    EXPECT_DEATH(PR_LoadProgs(), "PR_LoadProgs: couldn't load progs.dat");
}

TEST_F(Loader, AFieldDefinitionMarkedForSaveGamesEndsTheGame)
{
    KitProgs p;
    // The program is built directly through the kit's builder, which takes the definition flag
    // along with the field's type and name.
    p.Field(KitType::Float, "broken", KIT_PROGS_DEF_SAVEGLOBAL);
    const std::vector<uint8_t> bytes = p.Build();
    ASSERT_FALSE(bytes.empty());
    EXPECT_THROW(LoadBytes(bytes), HostAbort);
    EXPECT_NE(Log().find("Host_Error: PR_LoadProgs: pr_fielddefs[i].type & DEF_SAVEGLOBAL"), std::string::npos)
        << Log();
}

// breakit damages its own copy of a good file, and message is the part of the error that tells
// this fault from the others. std::function lets lambdas with different captures share one array.
struct BrokenCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> breakit;
    const char* message;
};

TEST_F(Loader, BrokenFilesAreRefusedWithAMessage)
{
    const std::vector<uint8_t> good = Assemble(SMALL_PROGRAM);
    ASSERT_FALSE(good.empty());
    // Used as a section offset, the file's length leaves no byte for the section, so a section
    // with even one record must be refused.
    const int size = int(good.size());
    // Builds a patch that runs later, from the loop. The inner lambda captures by copy because
    // word and value are gone by then.
    auto header = [](int word, int32_t value) {
        return [=](std::vector<uint8_t>& b) { Patch32(b, size_t(word) * 4, value); };
    };
    const int worldspawn = 1;  // function 0 is none
    // word counts four-byte words inside the function record. The cases below use word 0 for the
    // first statement, 2 for the locals, 4 for the name offset and 6 for the parameter count.
    auto function_word = [&](int word, int32_t value) {
        return [=](std::vector<uint8_t>& b) {
            Patch32(b, Record(b, KIT_PH_FUNCTIONS_OFS, worldspawn, KIT_PROGS_FUNCTION_SIZE) + size_t(word) * 4, value);
        };
    };
    // Each row breaks one thing, so its message can only come from the check it names. The count
    // 0x7fffffff overflows 32 bits once multiplied by a record size, so it also tests the loader's
    // size arithmetic. The file cut by 8 bytes expects just "section", leaving open which section
    // is reported.
    const BrokenCase cases[] = {
        {"a file shorter than its header", [](std::vector<uint8_t>& b) { b.resize(40); },
         "shorter than its header"},
        {"a file cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 8); },
         "section"},
        {"statements past the end", header(KIT_PH_STATEMENTS_OFS, size), "statements section"},
        {"global definitions past the end", header(KIT_PH_GLOBALDEFS_OFS, size), "global definitions section"},
        {"field definitions past the end", header(KIT_PH_FIELDDEFS_OFS, size), "field definitions section"},
        {"functions past the end", header(KIT_PH_FUNCTIONS_OFS, size), "functions section"},
        {"strings past the end", header(KIT_PH_STRINGS_OFS, size), "strings section"},
        {"globals past the end", header(KIT_PH_GLOBALS_OFS, size), "globals section"},
        {"a negative offset", header(KIT_PH_FUNCTIONS_OFS, -36), "functions section"},
        {"a count too large", header(KIT_PH_STATEMENTS_COUNT, 0x7fffffff), "statements section"},
        {"a negative count", header(KIT_PH_GLOBALDEFS_COUNT, -1), "global definitions section"},
        {"no statements", header(KIT_PH_STATEMENTS_COUNT, 0), "no statements"},
        {"fewer globals than the engine reads", header(KIT_PH_GLOBALS_COUNT, 91), "91 globals"},
        {"fewer entity fields than the engine reads", header(KIT_PH_ENTITY_FIELDS, 104), "104 entity fields"},
        {"a string table without its last zero", header(KIT_PH_STRINGS_SIZE, 2), "does not end with a zero"},
        {"nine parameters", function_word(6, 9), "function 1 has 9 parameters"},
        {"a parameter of four words",
         [&](std::vector<uint8_t>& b) {
             // Word 6, the parameter count, ends at byte 27; the one-byte parameter sizes follow,
             // and byte 28 belongs to the first. Four words is one more than a vector takes.
             b[Record(b, KIT_PH_FUNCTIONS_OFS, worldspawn, KIT_PROGS_FUNCTION_SIZE) + 28] = 4;
         },
         "parameter of 4 words"},
        {"locals past the globals", function_word(2, 40000), "locals outside the global block"},
        {"negative locals", function_word(2, -5), "locals outside the global block"},
        {"a first statement past the last", function_word(0, 100000), "starts past the last statement"},
        {"a function name outside the strings", function_word(4, 1 << 20), "bad name offset"},
        {"a global definition past the globals",
         [&](std::vector<uint8_t>& b) {
             // In a definition record the 16-bit offset is at byte 2 and the 32-bit name offset at
             // byte 4. Record 1 is patched so that the index in the message can be checked too.
             Patch16(b, Record(b, KIT_PH_GLOBALDEFS_OFS, 1, KIT_PROGS_DEF_SIZE) + 2, 0xfff0);
         },
         "global definition 1 lies outside the global block"},
        {"a field definition past the fields",
         [&](std::vector<uint8_t>& b) {
             Patch16(b, Record(b, KIT_PH_FIELDDEFS_OFS, 1, KIT_PROGS_DEF_SIZE) + 2, 200);
         },
         "field definition 1 lies outside the entity fields"},
        {"a definition name outside the strings",
         [&](std::vector<uint8_t>& b) {
             // The message must show -7, so the name offset has to be treated as a signed number.
             Patch32(b, Record(b, KIT_PH_GLOBALDEFS_OFS, 1, KIT_PROGS_DEF_SIZE) + 4, -7);
         },
         "global definition 1 has a bad name offset -7"},
        {"an operand past the globals",
         [&](std::vector<uint8_t>& b) {
             // Counted from the end: ADD_F, SET and the closing statement are the last three, so
             // ADD_F is at count - 3. Byte 6 of the statement holds its third operand, t. 0x7000
             // is positive even as a signed 16-bit number, so this row tests the upper limit.
             const int first = HeaderWord(b, KIT_PH_STATEMENTS_COUNT) - 3;  // ADD_F a, 1, t
             Patch16(b, Record(b, KIT_PH_STATEMENTS_OFS, first, KIT_PROGS_STATEMENT_SIZE) + 6, 0x7000);
         },
         "operand outside the global block"},
        {"a negative operand",
         [&](std::vector<uint8_t>& b) {
             const int first = HeaderWord(b, KIT_PH_STATEMENTS_COUNT) - 3;
             // Byte 2 holds the first operand, a. 0xffff is -1 as a signed 16-bit number.
             Patch16(b, Record(b, KIT_PH_STATEMENTS_OFS, first, KIT_PROGS_STATEMENT_SIZE) + 2, 0xffff);
         },
         "operand outside the global block"},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // A fresh copy each time, so damage does not add up from row to row and the patches always
        // index into a full-length file.
        std::vector<uint8_t> bytes = good;
        c.breakit(bytes);
        EXPECT_THROW(LoadBytes(bytes), HostAbort);
        EXPECT_NE(Log().find("Host_Error: PR_LoadProgs: "), std::string::npos) << Log();
        EXPECT_NE(Log().find(c.message), std::string::npos) << Log();
        // Nothing of the refused file stays in use.
        EXPECT_EQ(pr_header, nullptr);
        // Looking up a name with no program loaded must give null rather than search the refused
        // file's tables.
        EXPECT_EQ(ED_FunctionByName("worldspawn"), nullptr);
    }
    // A good file loads after all of them.
    SetUp();
    LoadBytes(good);
    EXPECT_NE(ED_FunctionByName("worldspawn"), nullptr);
}

TEST_F(Loader, AMissingProgramFallsBackToProgsDat)
{
    const std::vector<uint8_t> bytes = Assemble(SMALL_PROGRAM);
    // Built from iterators, the string keeps the zero bytes of the binary file; a C string would
    // end at the first one.
    Test_WriteFile(GameDir().file("progs.dat"), std::string(bytes.begin(), bytes.end()));
    // Has to come after SetUp, which clears the search paths. The folder has no game.dat, so the
    // first name fails and the loader goes on to progs.dat.
    COM_AddSearchDir(GameDir().path().c_str());
    PR_LoadProgs();
    com_searchpaths = nullptr;
    EXPECT_NE(Log().find("game.dat not found, searching progs.dat\n"), std::string::npos) << Log();
    EXPECT_NE(ED_FunctionByName("worldspawn"), nullptr);
    EXPECT_EQ(pr_progcrc, CRC16_OfBlock(bytes.data(), int(bytes.size())));
}

TEST_F(Loader, TheSampleGameLoadsAndNamesTheEngineEntryPoints)
{
    std::string errors;
    const std::vector<uint8_t> bytes =
        Kit_AssembleProgsFile(KELVO_SOURCE_DIR "/tools/sample/sample.kasm", errors);
    ASSERT_EQ(errors, "");
    LoadBytes(bytes);
    // These globals hold function indexes set by the program itself. Index 0 means no function, so
    // the loop accepts 1 up to functions_count - 1.
    const int32_t entry_points[] = {pr_sysglobals->main, pr_sysglobals->StartFrame,
                                    pr_sysglobals->PlayerPreThink, pr_sysglobals->ClientConnect,
                                    pr_sysglobals->PutClientInServer, pr_sysglobals->SetNewParms};
    for (int32_t function : entry_points) {
        EXPECT_GT(function, 0);
        EXPECT_LT(function, pr_header->functions_count);
    }
    // The range check alone would pass if the engine's struct and the program's globals were out
    // of step; matching one entry by name rules that out for this field.
    EXPECT_EQ(pr_sysglobals->ClientConnect, ED_FunctionIndexByName("ClientConnect"));
    EXPECT_NE(ED_FunctionByName("worldspawn"), nullptr);
}

TEST_F(Loader, LookUpsAndOptionalFieldsFollowTheDefinitions)
{
    Load(SMALL_PROGRAM);
    const ProgsDef* alpha = ED_FieldByName("alpha");
    ASSERT_NE(alpha, nullptr);
    // Definitions count in four-byte words and pr_optional in bytes: a field at word 110 would be
    // at byte 440. A field the program does not declare, such as scale, stays 0.
    EXPECT_EQ(pr_optional.alpha, alpha->offset * 4);
    EXPECT_EQ(pr_optional.targetname, ED_FieldOffsetByName("targetname"));
    EXPECT_EQ(pr_optional.scale, 0);
    EXPECT_EQ(ED_FieldByName("no_such_field"), nullptr);
    EXPECT_EQ(ED_FieldAtOffset(alpha->offset), alpha);
    EXPECT_EQ(ED_GlobalAtOffset(ED_GlobalByName("r")->offset), ED_GlobalByName("r"));
    EXPECT_EQ(ED_FunctionByName("no_such_function"), nullptr);
    // The engine's fixed field words are part of every edict, even past the program's count.
    EXPECT_GE(pr_edictbytes, EDICT_HEADER_SIZE + PROGS_ENGINE_FIELD_WORDS * 4);
    // Edicts lie back to back in one array, so a size divisible by 8 keeps every edict as well
    // aligned as the first.
    EXPECT_EQ(pr_edictbytes % 8, 0);
}

TEST_F(Loader, EdictNumbersAndEntityValuesConvertBothWays)
{
    Load(SMALL_PROGRAM, 3);
    for (int n : {0, 1, 2}) {
        Edict* e = EDICT_NUM(n);
        EXPECT_EQ(NUM_FOR_EDICT(e), n);
        // A program holds an entity as its byte distance from the start of the edict array, so the
        // world is 0 and edict 2 is twice pr_edictbytes.
        EXPECT_EQ(EDICT_TO_PROG(e), n * pr_edictbytes);
        EXPECT_EQ(PROG_TO_EDICT(EDICT_TO_PROG(e)), e);
    }
    // The nearest numbers outside the array on either side.
    for (int bad : {-1, MAX_EDICTS}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(EDICT_NUM(bad), HostAbort);
        EXPECT_NE(Log().find("EDICT_NUM: bad number " + std::to_string(bad)), std::string::npos);
    }
    // Values that are not an edict in use are run errors of the program.
    for (int32_t bad : {-pr_edictbytes, 3 * pr_edictbytes, pr_edictbytes + 4}) {
        SCOPED_TRACE(bad);
        // The three values are one edict before the array, the first edict past the three in use
        // (inside the allocated array, but not counted by num_edicts), and an address four bytes
        // into edict 1.
        EXPECT_FALSE(PR_IsEntityValue(bad));
        EXPECT_THROW(PROG_TO_EDICT(bad), HostAbort);
    }
}

TEST_F(Loader, EdictCommandsCountAndRefuseBadNumbers)
{
    Load(SMALL_PROGRAM, 4);
    // The world and the player are in use; edict 2 was freed; edict 3 is a stepping monster
    // with a model and a solid type.
    EDICT_NUM(2)->free = 1;
    EntityFields* monster = ED_Fields(EDICT_NUM(3));
    monster->model = PR_EngineString("progs/monster.mdl");
    monster->solid = 2;
    monster->movetype = 4;
    ED_Fields(EDICT_NUM(0))->model = PR_EngineString("maps/start.bsp");
    ED_Fields(EDICT_NUM(0))->solid = 4;

    // The log already holds what loading printed, so its length is noted before each command and
    // only the text after that is compared.
    size_t before = Log().size();
    // Edicts 0, 1 and 3 are active. Edicts 0 and 3 have a model and a solid type, which gives 2
    // for view and 2 for touch; only edict 3 has movetype 4, which gives 1 for step.
    Cmd_RunLine("edictcount", CMDORIGIN_LOCAL);
    EXPECT_EQ(Log().substr(before),
              "num_edicts:  4\nactive    :  3\nview      :  2\ntouch     :  2\nstep      :  1\n");
    before = Log().size();
    // A bad number typed at the console gets a printed line, not the HostAbort that EDICT_NUM
    // throws.
    Cmd_RunLine("edict 5000", CMDORIGIN_LOCAL);
    EXPECT_EQ(Log().substr(before), "Bad edict number\n");
    before = Log().size();
    Cmd_RunLine("edicts", CMDORIGIN_LOCAL);
    // Only the 11 characters of the heading are compared, not the listing of each edict. The 4
    // includes the freed edict.
    EXPECT_EQ(Log().substr(before, 11), "4 entities\n");
}

TEST_F(Loader, VmCvarsAreRegisteredWithTheirArchiveFlags)
{
    for (const char* name : {"nomonsters", "gamecfg", "scratch1", "scratch4"}) {
        // ASSERT stops the test here, so the next line never reads through a null pointer.
        ASSERT_NE(Cvar_Lookup(name), nullptr) << name;
        EXPECT_EQ(Cvar_Lookup(name)->archive, 0) << name;
    }
    for (const char* name : {"savedgamecfg", "saved1", "saved4"}) {
        ASSERT_NE(Cvar_Lookup(name), nullptr) << name;
        EXPECT_EQ(Cvar_Lookup(name)->archive, 1) << name;
    }
    // Never registered: the console can neither show nor set it.
    EXPECT_EQ(Cvar_Lookup("old_progsdat"), nullptr);
}

} // namespace
