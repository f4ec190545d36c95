// Entity text: what a block of key/value pairs stores in an edict, the string escapes, the
// parse errors, the console printout, and save text that reads back exactly, also for strings
// holding quotes, braces, newlines and backslashes.
#include "server/progs/edict.h"

#include "foundation/host.h"
#include "foundation/host_error.h"
#include "tests/server/progs_fixture.h"

#include <cstring>

namespace {

// Feeds key/value text to the edict parser, printer and saver, then checks the edict's words, the
// console log and the written text. PROGRAM declares fields and globals of several value types on
// top of the standard layout, and SetUp loads it before a test body runs. ED_ParseEdict expects
// text that starts after the opening brace, so the Parse helper consumes that token first and
// hands back whatever follows the block. The save tests write through a temporary file and parse
// the result again. Log checks depend on log_start or a marked position, so that output from an
// earlier table row cannot satisfy a later one.
const char* const PROGRAM = R"(
.layout standard
.file "edict.kasm"
.field float light_lev
.field vector dest
.field function arrive
.field field which
.field string note
.global string saved_text
.global float saved_float
.global entity saved_ent
.global float not_saved = 3
.function door_go()
.end
)";

class EntityText : public ProgsTest {
protected:
    void SetUp() override
    {
        ProgsTest::SetUp();
        Load(PROGRAM, 4);
        // developer is global and outlives the fixture object, so TearDown has to put it back to 0
        // or later tests in the process would run with it set.
        developer.value = 1;
    }
    void TearDown() override { developer.value = 0; }

    // Definition offsets count words from the start of the edict's field block, so a vector is
    // read as three consecutive words from the returned pointer. An unknown name records a test
    // failure and falls back to word 0, which avoids dereferencing null while the test goes on.
    static ProgsWord* Field(Edict* ed, const char* name)
    {
        const ProgsDef* def = ED_FieldByName(name);
        EXPECT_NE(def, nullptr) << name;
        return ED_FieldWords(ed) + (def ? def->offset : 0);
    }
    // A string field holds an offset in its integer member, not a pointer, so PR_GetString has to
    // resolve it.
    static std::string FieldString(Edict* ed, const char* name)
    {
        return PR_GetString(Field(ed, name)->i);
    }
    // Parses a whole block (with its "{") into edict 1 and returns the text after it.
    static const char* Parse(const char* text, Edict* ed)
    {
        // COM_NextToken leaves the token in com_token_text and returns the position behind it,
        // which is where ED_ParseEdict must begin.
        const char* after_brace = COM_NextToken(text);
        EXPECT_STREQ(com_token_text, "{");
        return ED_ParseEdict(after_brace, ed);
    }
};

// One row of the block test. Only float words are compared, so strings, entities, functions and
// field references are checked in tests of their own.
struct ParseCase {
    const char* what;
    const char* text;
    const char* field;     // null: only the log and the free flag are checked
    int words;             // 1 or 3
    float expect[3];       // floats
    const char* log;       // "" or text that must appear in the log
    int free;
};

// A lone "angle" of 90 lands in the middle component of angles, giving 0 90 0. The rows with an
// ignored or unknown key carry "health" after it, which proves that the skipped key's value was
// consumed too and that parsing went on with the next pair.
const ParseCase parse_cases[] = {
    {"a single yaw becomes the angles", R"({ "angle" "90" })", "angles", 3, {0, 90, 0}, "", 0},
    {"three numbers", R"({ "origin" "1 -2 3.5" })", "origin", 3, {1, -2, 3.5f}, "", 0},
    {"missing components stay zero", R"({ "origin" "7" })", "origin", 3, {7, 0, 0}, "", 0},
    {"keys lose trailing blanks", R"({ "health  " "3" })", "health", 1, {3}, "", 0},
    {"light is stored as light_lev", R"({ "light" "200" })", "light_lev", 1, {200}, "", 0},
    {"underscore keys are ignored silently", R"({ "_color" "1 0 0" "health" "5" })", "health",
     1, {5}, "", 0},
    {"unknown keys are reported", R"({ "wobble" "1" "health" "2" })", "health", 1, {2},
     "'wobble' is not a field\n", 0},
    {"an empty block is a free edict", R"({ })", nullptr, 0, {}, "", 1},
};

TEST_F(EntityText, BlocksStoreTheirValues)
{
    for (const ParseCase& c : parse_cases) {
        SCOPED_TRACE(c.what);
        // Log() returns the text from log_start on, so moving it to the current end of the file
        // hides what earlier rows printed.
        log_start = Test_ReadFile(GameDir().file("kconsole.log")).size();
        Edict* ed = EDICT_NUM(1);
        // The rows share edict 1, so a value left by one row must not be able to satisfy the next.
        ED_ClearFields(ed);
        const char* rest = Parse(c.text, ed);
        // Null means that no token is left: the parser took the closing brace and stopped exactly
        // behind it.
        EXPECT_EQ(COM_NextToken(rest), nullptr);
        EXPECT_EQ(ed->free, c.free);
        if (c.field) {
            const ProgsWord* value = Field(ed, c.field);
            for (int i = 0; i < c.words; ++i)
                EXPECT_EQ(value[i].f, c.expect[i]) << i;
        }
        // A row without expected text still has to prove silence, which is how the underscore row
        // shows that its key raised no report.
        if (*c.log)
            EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
        else
            EXPECT_EQ(Log().find("is not a field"), std::string::npos) << Log();
    }
}

TEST_F(EntityText, EntityFieldAndFunctionValuesAreLookedUp)
{
    Edict* ed = EDICT_NUM(1);
    // Each type turns its text into a different number: an edict number becomes an entity
    // reference, a function name its index, and a field name that field's word offset. Entity "0"
    // is the world and is stored as plain 0.
    Parse(R"({ "enemy" "2" "goalentity" "0" "arrive" "door_go" "which" "health" })", ed);
    EXPECT_EQ(ED_Fields(ed)->enemy, Entity(2));
    EXPECT_EQ(ED_Fields(ed)->goalentity, 0);
    EXPECT_EQ(Field(ed, "arrive")->i, Function("door_go"));
    EXPECT_EQ(Field(ed, "which")->i, ED_FieldByName("health")->offset);
}

TEST_F(EntityText, TheSecondClassnameIsIgnored)
{
    Edict* ed = EDICT_NUM(1);
    Parse(R"({ "classname" "first" "classname" "second" })", ed);
    EXPECT_EQ(FieldString(ed, "classname"), "first");
    EXPECT_NE(Log().find("Double classname!\n"), std::string::npos);
}

TEST_F(EntityText, TheWorldKeepsFieldsItHadBeforeItsBlock)
{
    Edict* world = EDICT_NUM(0);
    // Edict 0 is not cleared before its block is parsed, so a value set earlier survives. The same
    // preset on edict 1 below is wiped, because parsing clears the fields of other edicts first.
    ED_Fields(world)->modelindex = 1;
    Parse(R"({ "classname" "worldspawn" })", world);
    EXPECT_EQ(ED_Fields(world)->modelindex, 1);
    Edict* other = EDICT_NUM(1);
    ED_Fields(other)->modelindex = 1;
    Parse(R"({ "classname" "thing" })", other);
    EXPECT_EQ(ED_Fields(other)->modelindex, 0);
}

TEST_F(EntityText, ValuesThatNameNothingEndTheGame)
{
    const struct {
        const char* text;
        const char* log;
    } cases[] = {
        {R"({ "arrive" "nowhere" })", "Can't find function nowhere\n"},
        {R"({ "which" "nofield" })", "Can't find field nofield\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        log_start = Test_ReadFile(GameDir().file("kconsole.log")).size();
        // The log must hold two messages after the throw: the specific one naming the bad value,
        // and the general parse error.
        EXPECT_THROW(Parse(c.text, EDICT_NUM(1)), HostAbort);
        EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
        EXPECT_NE(Log().find("ED_ParseEdict: parse error"), std::string::npos) << Log();
    }
    // An entity number can fail as well. Only the throw is checked here, not the text.
    EXPECT_THROW(Parse(R"({ "enemy" "5000" })", EDICT_NUM(1)), HostAbort);
}

// A broken block ends the level (a map's text is outside input), not the process.
TEST_F(EntityText, UnclosedBlocksEndTheLevel)
{
    // The text ends after a complete pair, then where a value is due; in the last row a brace
    // stands in the value's place.
    const struct {
        const char* text;
        const char* log;
    } cases[] = {
        {R"({ "health" "1" )", "ED_ParseEntity: EOF without closing brace"},
        {R"({ "health" )", "ED_ParseEntity: EOF without closing brace"},
        {R"({ "health" } )", "ED_ParseEntity: closing brace without data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The first two rows expect the same message, so the search starts at this mark; otherwise
        // the second would pass on the first one's output.
        const size_t mark = Log().size();
        EXPECT_THROW(Parse(c.text, EDICT_NUM(1)), HostAbort);
        EXPECT_NE(Log().find(c.log, mark), std::string::npos) << Log();
    }
}

TEST_F(EntityText, NewStringReadsItsEscapes)
{
    // The C++ literals double each backslash: "a\\nb" is the four characters a, backslash, n, b.
    // In "\\x2" the x is dropped like any other unknown escape letter, leaving the backslash and
    // the 2.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\\nb", "a\nb"},
        {"a\\tb", "a\\b"},          // any other character after a backslash is dropped
        {"\\\\n", "\\n"},           // an escaped backslash before an n
        {"end\\", "end\\"},         // a final backslash stays and the text ends there
        {"\\x22q\\x7d", "\"q}"},    // two hexadecimal digits give that byte
        {"\\x2", "\\2"},            // too short for a byte
        {"\\x00z", "\\00z"},        // no byte zero inside a string
        {"", ""},
    };
    for (const auto& c : cases) {
        int32_t offset = -1;
        // The new string comes back both as a pointer and as an offset. The second check compares
        // addresses, not text, so both must lead to the same storage.
        const char* made = ED_NewString(c.in, &offset);
        EXPECT_STREQ(made, c.out) << c.in;
        EXPECT_EQ(PR_GetString(offset), made) << c.in;
    }
}

TEST_F(EntityText, PrintoutShowsSetFieldsAndMarksValuesThatNameNothing)
{
    Edict* ed = EDICT_NUM(1);
    Parse(R"({ "classname" "door" "origin" "1 2 3" "health" "5" })", ed);
    Field(ed, "arrive")->i = 9999;  // no such function
    Field(ed, "which")->i = 4000;   // no field there
    ED_Fields(ed)->enemy = 7;       // not the offset of an edict
    ED_PrintFields(ed);
    const std::string log = Log();
    EXPECT_NE(log.find("\nEDICT 1:\n"), std::string::npos) << log;
    EXPECT_NE(log.find("classname      door\n"), std::string::npos) << log;
    // Names are padded to 15 columns, and a number takes at least five with one decimal, so 5
    // prints as two blanks and "5.0".
    EXPECT_NE(log.find("origin         '  1.0   2.0   3.0'\n"), std::string::npos) << log;
    EXPECT_NE(log.find("health           5.0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("arrive         ?()\n"), std::string::npos) << log;
    EXPECT_NE(log.find("which          .?\n"), std::string::npos) << log;
    EXPECT_NE(log.find("enemy          entity ?\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("origin_x"), std::string::npos) << log;
    EXPECT_EQ(log.find("frame"), std::string::npos) << log;  // zero fields are left out

    ed->free = 1;
    ED_PrintFields(ed);
    EXPECT_NE(Log().find("FREE\n"), std::string::npos);
}

TEST_F(EntityText, LongValuesArePrintedCut)
{
    Edict* ed = EDICT_NUM(1);
    ED_ClearFields(ed);
    // The switch from a to b sits exactly at the limit of 256 characters, so finding "ab" in the
    // log would mean that the cut came too late.
    const std::string long_text = std::string(256, 'a') + std::string(400, 'b');
    Field(ed, "note")->i = PR_EngineString(long_text.c_str());
    ED_PrintFields(ed);
    EXPECT_NE(Log().find("note           " + std::string(256, 'a') + "...\n"), std::string::npos)
        << Log();
    EXPECT_EQ(Log().find("ab"), std::string::npos);
}

TEST_F(EntityText, GlobalTextsArePaddedAndMarkUnknownOffsets)
{
    // The offset's digits, the 11 characters of "(not_saved)" and the 5 of the value are padded to
    // 20, and one blank follows. With a two-digit offset that is 18 characters, 2 of padding and 1
    // blank, 21 in all.
    const int offset = ED_GlobalByName("not_saved")->offset;
    EXPECT_EQ(std::string(PR_GlobalText(offset)),
              std::to_string(offset) + "(not_saved)  3.0" +
                  std::string(20 - (std::to_string(offset).size() + 16), ' ') + " ");
    EXPECT_EQ(std::string(PR_GlobalNameText(offset)).substr(0, 12 + std::to_string(offset).size()),
              std::to_string(offset) + "(not_saved) ");
    EXPECT_EQ(std::string(PR_GlobalText(30000)), "30000(?]             ");
    EXPECT_EQ(strlen(PR_GlobalNameText(30000)), 21u);
}

// Writes through a file, as the save command does, and returns the text.
template <typename Write>
std::string SaveText(TempDir& dir, Write write)
{
    const std::string path = dir.file("block.txt");
    // Mode "w" empties the file, so a test can call this twice with the same directory and get
    // only the second text.
    FILE* file = fopen(path.c_str(), "w");
    EXPECT_NE(file, nullptr);
    write(file);
    // Closing flushes the buffered text; reading the file before this could miss some or all of
    // it.
    fclose(file);
    return Test_ReadFile(path);
}

TEST_F(EntityText, SavedEntitiesReadBackExactly)
{
    // The final backslash ends up right before the closing quote in the saved text, where a
    // careless writer or reader would take the two as one escape.
    const char* const awkward = "say \"hi\" {now}\nline two \\ end\\";
    Edict* ed = EDICT_NUM(1);
    ED_ClearFields(ed);
    ED_Fields(ed)->classname = PR_EngineString("door");
    Field(ed, "note")->i = PR_EngineString(awkward);
    ED_Fields(ed)->origin = {1.5f, -2, 3};
    ED_Fields(ed)->enemy = Entity(2);
    Field(ed, "arrive")->i = Function("door_go");
    Field(ed, "which")->i = ED_FieldByName("health")->offset;
    Field(ed, "dest")->i = 0;

    TempDir dir;
    const std::string text = SaveText(dir, [&](FILE* f) { ED_SaveEdict(f, ed); });
    // The save reader takes a block up to its first '}': that must be the closing one.
    EXPECT_EQ(text.find('}'), text.size() - 2) << text;
    // Floats are written with six decimals, which holds 1.5, -2 and 3 without loss. A value
    // needing more digits would not compare equal after the round trip.
    EXPECT_NE(text.find("\"origin\" \"1.500000 -2.000000 3.000000\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"enemy\" \"2\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"arrive\" \"door_go\"\n"), std::string::npos);

    // Reading into a different edict ensures that the values checked below come from the text and
    // not from the source edict.
    Edict* copy = EDICT_NUM(2);
    Parse(text.c_str(), copy);
    EXPECT_EQ(FieldString(copy, "note"), awkward);
    EXPECT_EQ(FieldString(copy, "classname"), "door");
    EXPECT_EQ(ED_Fields(copy)->origin.x, 1.5f);
    EXPECT_EQ(ED_Fields(copy)->origin.y, -2);
    EXPECT_EQ(ED_Fields(copy)->enemy, Entity(2));
    EXPECT_EQ(Field(copy, "arrive")->i, Function("door_go"));
    EXPECT_EQ(Field(copy, "which")->i, ED_FieldByName("health")->offset);
}

TEST_F(EntityText, SavedValuesThatNameNothingAreLeftOut)
{
    Edict* ed = EDICT_NUM(1);
    ED_ClearFields(ed);
    ED_Fields(ed)->health = 4;
    Field(ed, "arrive")->i = 9999;
    ED_Fields(ed)->enemy = 7;
    TempDir dir;
    const std::string text = SaveText(dir, [&](FILE* f) { ED_SaveEdict(f, ed); });
    // Comparing the whole text also shows that zero fields and the two bad references leave no
    // trace, not even a key with an empty value.
    EXPECT_EQ(text, "{\n\"health\" \"4.000000\"\n}\n");

    ed->free = 1;
    // A free edict still writes a block, and an empty block is what the parser turns back into a
    // free edict.
    EXPECT_EQ(SaveText(dir, [&](FILE* f) { ED_SaveEdict(f, ed); }), "{\n}\n");
}

TEST_F(EntityText, SavedGlobalsReadBackExactly)
{
    Global("saved_text")->i = PR_EngineString("a \"quoted\" }\n text");
    Global("saved_float")->f = 2.25f;
    Global("saved_ent")->i = Entity(3);
    TempDir dir;
    const std::string text = SaveText(dir, [](FILE* f) { ED_SaveGlobals(f); });
    // The text ends in a brace and a newline, so the first brace at size minus 2 proves that the
    // one inside saved_text was escaped.
    EXPECT_EQ(text.find('}'), text.size() - 2) << text;
    // not_saved holds 3, so a zero value cannot be the reason it is missing.
    EXPECT_EQ(text.find("not_saved"), std::string::npos) << text;

    // The globals are zeroed so that the checks below can pass only with values read from the
    // text.
    Global("saved_text")->i = 0;
    Global("saved_float")->f = 0;
    Global("saved_ent")->i = 0;
    const char* after_brace = COM_NextToken(text.c_str());
    ED_ParseGlobals(after_brace);
    EXPECT_STREQ(PR_GetString(Global("saved_text")->i), "a \"quoted\" }\n text");
    EXPECT_EQ(Global("saved_float")->f, 2.25f);
    EXPECT_EQ(Global("saved_ent")->i, Entity(3));
}

TEST_F(EntityText, UnknownGlobalsAreSkipped)
{
    // The text has no opening brace because ED_ParseGlobals starts behind it. Unlike an unknown
    // function name in a block, an unknown global does not abort: its pair is skipped and
    // saved_float is still stored.
    ED_ParseGlobals(R"( "nothing" "1" "saved_float" "4" })");
    EXPECT_NE(Log().find("'nothing' is not a global\n"), std::string::npos);
    EXPECT_EQ(Global("saved_float")->f, 4);
}

}  // namespace
