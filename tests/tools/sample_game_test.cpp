// The sample game as make-sample-game writes it: the archive holds what the engine and the
// program load by name, every class either map spawns has a spawn function, the engine's
// entry functions are defined, and every statement of the program stays inside its blocks.
#include "tests/support.h"
#include "tools/kit/bytes.h"
#include "tools/kit/progs_asm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Pak members by name, read with a tiny reader of the directory.
std::map<std::string, std::vector<uint8_t>> ReadPak(const std::vector<uint8_t>& pak)
{
    // The map stays empty when the magic or the directory is bad, so each name looked up in it
    // later reads as missing.
    std::map<std::string, std::vector<uint8_t>> members;
    KitReader r(pak);
    if (r.str(4) != "PACK")
        return members;
    const int32_t dir_ofs = r.i32(), dir_len = r.i32();
    // The directory has to start past the 12-byte header, be made of whole 64-byte entries and end
    // inside the file. Three members, for example, give a length of 192.
    if (dir_ofs < 12 || dir_len % 64 || size_t(dir_ofs) + size_t(dir_len) > pak.size())
        return members;
    r.seek(size_t(dir_ofs));
    for (int i = 0; i < dir_len / 64; ++i) {
        // The name's 56 bytes and two 4-byte numbers fill the 64-byte entry, so the reader reaches
        // the next entry without a seek.
        const std::string name = r.str(56);
        const int32_t pos = r.i32(), len = r.i32();
        // A repeated name is reported, and its later entry then replaces the earlier one in the
        // map. The ASSERT_ macros can't be used here, as they return nothing and this function
        // returns a map.
        EXPECT_FALSE(members.count(name)) << "two members named " << name;
        // The signs are checked first because a negative number cast to size_t turns huge. The sum
        // is made in size_t so that two large 32-bit values do not overflow.
        if (pos < 0 || len < 0 || size_t(pos) + size_t(len) > pak.size()) {
            ADD_FAILURE() << name << " lies outside the archive";
            continue;
        }
        members[name] = std::vector<uint8_t>(pak.begin() + pos, pak.begin() + pos + len);
    }
    return members;
}

// Runs the tool once for the whole suite. The tests then only read the unpacked members, so they
// don't depend on each other or on their order.
class SampleGame : public ::testing::Test {
protected:
    // The directory has to exist before the tool writes into it, and the tool has to finish before
    // the archive is read. A failing tool does not stop the suite here: its result is kept for a
    // test to check.
    static void SetUpTestSuite()
    {
        dir_ = new TempDir();
        // Both paths are quoted so that spaces in them survive the shell. Only standard output is
        // dropped, so the tool's error messages still show in the test log.
        const std::string command = std::string("\"") + KELVO_MAKE_SAMPLE_GAME + "\" \"" + dir_->path() + "\" >/dev/null";
        exit_code_ = std::system(command.c_str());
        members_ = new std::map<std::string, std::vector<uint8_t>>(
            ReadPak(Kit_ReadFile(dir_->file("yv1/pak0.pak"))));
    }
    static void TearDownTestSuite()
    {
        delete members_;
        delete dir_;
    }
    // A missing member comes back as an empty one, so callers need only test for emptiness. The
    // lookup uses find because operator[] would add the missing name to the shared map.
    static const std::vector<uint8_t>& Member(const std::string& name)
    {
        static const std::vector<uint8_t> none;
        auto it = members_->find(name);
        return it == members_->end() ? none : it->second;
    }

    // The framework makes a new fixture object for each test, so what the suite shares has to be
    // static.
    static TempDir* dir_;
    static int exit_code_;
    static std::map<std::string, std::vector<uint8_t>>* members_;
};

TempDir* SampleGame::dir_ = nullptr;
// Starts at -1 so that a tool that has not been run does not look like one that succeeded.
int SampleGame::exit_code_ = -1;
std::map<std::string, std::vector<uint8_t>>* SampleGame::members_ = nullptr;

// The program file's sections, as the loader reads them.
struct Program {
    std::vector<uint8_t> b;
    // The header's words in file order, indexed by the KIT_PH_ constants.
    int32_t h[KIT_PROGS_HEADER_WORDS] = {};
    explicit Program(const std::vector<uint8_t>& bytes) : b(bytes)
    {
        KitReader r(b);
        for (int32_t& w : h)
            w = r.i32();
    }
    // Offsets count from the start of the string block. One outside the block gives an empty
    // string, and reading stops at the zero byte or at the end of the file.
    std::string String(int32_t ofs) const
    {
        std::string s;
        if (ofs < 0 || ofs >= h[KIT_PH_STRINGS_SIZE])
            return s;
        for (size_t i = size_t(h[KIT_PH_STRINGS_OFS] + ofs); i < b.size() && b[i]; ++i)
            s += char(b[i]);
        return s;
    }
    // A function record is 36 bytes of which the first fields are 4-byte numbers. The tests use
    // field 0 (first statement, negative for a built-in), 1 (first local word), 2 (number of local
    // words) and 4 (name). Field 4 of function 2 lies 2 * 36 + 16 = 88 bytes into the table.
    int32_t FunctionField(int index, int field) const
    {
        return Kit_GetI32(b, size_t(h[KIT_PH_FUNCTIONS_OFS]) + size_t(index) * 36 + size_t(field) * 4);
    }
    uint32_t Global(int word) const { return Kit_GetU32(b, size_t(h[KIT_PH_GLOBALS_OFS]) + size_t(word) * 4); }
    std::set<std::string> FunctionNames() const
    {
        std::set<std::string> names;
        // Starts at 1 because index 0 means "no function".
        for (int i = 1; i < h[KIT_PH_FUNCTIONS_COUNT]; ++i)
            names.insert(String(FunctionField(i, 4)));
        return names;
    }
};

// Class names of the map's entity text (lump 0 of a version-29 map).
std::vector<std::string> MapClassNames(const std::vector<uint8_t>& bsp)
{
    std::vector<std::string> classes;
    // Twelve bytes cover the version and then the offset and length of lump 0, which are read at 4
    // and 8.
    if (bsp.size() < 12)
        return classes;
    const int32_t ofs = Kit_GetI32(bsp, 4), len = Kit_GetI32(bsp, 8);
    if (ofs < 0 || len < 0 || size_t(ofs) + size_t(len) > bsp.size())
        return classes;
    const std::string text(bsp.begin() + ofs, bsp.begin() + ofs + len);
    std::vector<std::string> quoted;
    // At the top of each pass i is on an opening quote. It then moves past the closing one, so the
    // next find can't take a closing quote for an opening one. An unclosed quote ends the scan.
    for (size_t i = text.find('"'); i != std::string::npos; i = text.find('"', i)) {
        const size_t end = text.find('"', i + 1);
        if (end == std::string::npos)
            break;
        quoted.push_back(text.substr(i + 1, end - i - 1));
        i = end + 1;
    }
    // Keys and values alternate, so stepping by two looks at keys only, and a value that happens
    // to read "classname" is not taken for one. The pair "classname" "func_door" adds "func_door".
    for (size_t i = 0; i + 1 < quoted.size(); i += 2)
        if (quoted[i] == "classname")
            classes.push_back(quoted[i + 1]);
    return classes;
}

TEST_F(SampleGame, ArchiveHoldsWhatTheEngineAndTheProgramLoadByName)
{
    EXPECT_EQ(exit_code_, 0);
    for (const char* name :
         {"gfx.wad", "gfx/palette.lmp", "gfx/colormap.lmp", "progs.dat", "maps/start.bsp",
          "progs/player.mdl", "progs/bolt.mdl", "progs/bolt2.mdl", "progs/bolt3.mdl",
          "sound/misc/menu1.wav", "sound/misc/talk.wav", "sound/ambience/water1.wav",
          "kelvo.rc", "default.cfg", "maps/vault.bsp", "soundtrack/rooms.mod", "gfx/mapshots/vault.tga"}) {
        EXPECT_FALSE(Member(name).empty()) << name;
    }
    // Every model and sound the program names is in the archive.
    const Program p(Member("progs.dat"));
    ASSERT_GT(p.h[KIT_PH_STRINGS_SIZE], 0);
    int named = 0;
    // Starts at 1 because each pass looks at the byte before the offset. A string begins right
    // after a zero byte; without that test "lide.wav" would be looked up as well as
    // "doors/slide.wav".
    for (int32_t ofs = 1; ofs < p.h[KIT_PH_STRINGS_SIZE]; ++ofs) {
        if (p.b[size_t(p.h[KIT_PH_STRINGS_OFS] + ofs - 1)] != 0)
            continue;  // only whole strings
        const std::string s = p.String(ofs);
        // The length test keeps size() - 4 from wrapping round, which would make compare throw.
        if (s.size() > 4 && s.compare(s.size() - 4, 4, ".wav") == 0) {
            // The program names sounds relative to "sound/", but models by their full path in the
            // archive.
            EXPECT_FALSE(Member("sound/" + s).empty()) << s;
            ++named;
        } else if (s.size() > 4 && (s.compare(s.size() - 4, 4, ".mdl") == 0 || s.compare(s.size() - 4, 4, ".spr") == 0)) {
            EXPECT_FALSE(Member(s).empty()) << s;
            ++named;
        }
    }
    // Keeps the loop from passing merely because it found no names to check.
    EXPECT_GE(named, 6);
}

TEST_F(SampleGame, EveryMapClassAndEngineEntryHasAFunction)
{
    const Program p(Member("progs.dat"));
    ASSERT_EQ(p.h[KIT_PH_LAYOUT], KIT_PROGS_LAYOUT_STANDARD);
    const std::set<std::string> functions = p.FunctionNames();
    for (const char* map : {"maps/start.bsp", "maps/vault.bsp"}) {
        const std::vector<std::string> classes = MapClassNames(Member(map));
        // Has to stop the test here, as classes[0] is read next.
        ASSERT_FALSE(classes.empty()) << map;
        EXPECT_EQ(classes[0], "worldspawn");
        for (const std::string& c : classes)
            EXPECT_TRUE(functions.count(c)) << "no spawn function for " << c << " of " << map;
    }
    const std::vector<std::string> classes = MapClassNames(Member("maps/start.bsp"));
    for (const char* wanted : {"info_player_start", "func_door", "trigger_multiple", "info_player_deathmatch",
                               "info_player_coop", "trigger_changelevel", "monster_trundler", "monster_glimmer"})
        EXPECT_NE(std::find(classes.begin(), classes.end(), wanted), classes.end()) << wanted;
    // Words 82..91 name the functions the engine calls; each is a program function.
    for (int word = KIT_PG_MAIN; word <= KIT_PG_SETCHANGEPARMS; ++word) {
        const uint32_t f = p.Global(word);
        // The index is proved to lie inside the table before it is used to read a function record.
        ASSERT_GT(f, 0u) << "word " << word;
        ASSERT_LT(f, uint32_t(p.h[KIT_PH_FUNCTIONS_COUNT])) << "word " << word;
        // A first statement above 0 marks a function written in the program; a built-in would have
        // a negative number here.
        EXPECT_GT(p.FunctionField(int(f), 0), 0) << "word " << word;
    }
}

TEST_F(SampleGame, SceneryLiesWhereTheEngineLooksForIt)
{
    // "loadenv" takes a heightmap only at its exact size.
    EXPECT_EQ(Member("terra/hills.raw").size(), size_t(514 * 514));
    for (const char* name : {"terra/terra1.tga", "terra/Detail.tga", "progs/beacon.spr", "gfx/mapshots/start.tga",
                             "gfx/mapshots/startname.tga"})
        EXPECT_FALSE(Member(name).empty()) << name;
    const std::vector<std::string> classes = MapClassNames(Member("maps/start.bsp"));
    EXPECT_NE(std::find(classes.begin(), classes.end(), "misc_decoration"), classes.end());
}

// Operand use per opcode: which of a, b, c are global words, and how many words each reads.
void OperandWidths(int op, int widths[3])
{
    // One word each suits the plain scalar operators, so only the exceptions are listed below. A
    // width of 0 means the operand is no global at all: it is unused or is a branch distance.
    widths[0] = widths[1] = widths[2] = 1;
    auto set = [&](int a, int b, int c) { widths[0] = a, widths[1] = b, widths[2] = c; };
    switch (op) {
    case 0: case 43: set(3, 0, 0); break;                  // DONE, RETURN copy three words
    case 2: set(3, 3, 1); break;                           // MUL_V
    case 3: set(1, 3, 3); break;                           // MUL_FV
    case 4: set(3, 1, 3); break;                           // MUL_VF
    case 7: case 9: set(3, 3, 3); break;                   // ADD_V, SUB_V
    case 11: case 16: set(3, 3, 1); break;                 // EQ_V, NE_V
    case 25: set(1, 1, 3); break;                          // LOAD_V
    case 32: set(3, 3, 0); break;                          // STORE_V
    // b is one word because it holds a pointer to the vector's place, whereas STORE_V writes its
    // three words at b itself.
    case 38: set(3, 1, 0); break;                          // STOREP_V
    case 31: case 33: case 34: case 35: case 36:
    case 37: case 39: case 40: case 41: case 42: case 60: set(1, 1, 0); break;
    case 44: case 46: case 47: case 48: set(1, 0, 1); break;
    case 45: set(3, 0, 1); break;                          // NOT_V
    case 49: case 50: set(1, 0, 0); break;                 // IF, IFNOT: b is a branch
    case 61: set(0, 0, 0); break;                          // GOTO: a is a branch
    default:
        // Calls read only the function from a; their arguments travel in the fixed parameter
        // words.
        if (op >= 51 && op <= 59)
            set(1, 0, 0);
        break;
    }
}

TEST_F(SampleGame, EveryStatementStaysInsideItsFunctionAndTheGlobalBlock)
{
    const Program p(Member("progs.dat"));
    const int globals = p.h[KIT_PH_GLOBALS_COUNT];
    const int statements = p.h[KIT_PH_STATEMENTS_COUNT];
    const int functions = p.h[KIT_PH_FUNCTIONS_COUNT];
    ASSERT_GT(statements, 1);
    // Each program function runs from its first statement to the next function's first.
    std::vector<std::pair<int, int>> starts;  // first statement, function index
    for (int i = 1; i < functions; ++i) {
        const int first = p.FunctionField(i, 0);
        // Built-ins have negative numbers here and own no statements, so they are left out.
        if (first > 0) {
            starts.push_back({first, i});
            EXPECT_LE(p.FunctionField(i, 1) + p.FunctionField(i, 2), globals) << "function " << i;
        }
    }
    // The function table need not be in statement order, and the end of each function is taken
    // from its neighbour in this list.
    std::sort(starts.begin(), starts.end());
    for (size_t f = 0; f < starts.size(); ++f) {
        const int first = starts[f].first;
        const int end = f + 1 < starts.size() ? starts[f + 1].first : statements;
        const std::string name = p.String(p.FunctionField(starts[f].second, 4));
        KitReader r(p.b, size_t(p.h[KIT_PH_STATEMENTS_OFS]) + size_t(first) * 8);
        // Stays -1 if the function has no statements, which makes the check after the loop fail.
        int last_op = -1;
        for (int s = first; s < end; ++s) {
            const int op = r.u16();
            // A braced list is evaluated left to right, so the operands are read in file order.
            const int operand[3] = {r.i16(), r.i16(), r.i16()};
            ASSERT_LT(op, KIT_PROGS_OPCODE_COUNT) << name << " statement " << s;
            int widths[3];
            OperandWidths(op, widths);
            for (int k = 0; k < 3; ++k) {
                if (widths[k] == 0)
                    continue;
                EXPECT_GE(operand[k], 0) << name << " statement " << s;
                // The last word read has to be a global too: with 1000 globals a vector may start
                // at 997 but not at 998.
                EXPECT_LE(operand[k] + widths[k], globals) << name << " statement " << s;
            }
            if (op == 49 || op == 50 || op == 61) {
                // Branches count from the branch itself: a distance of -5 at statement 40 leads to
                // 35. GOTO keeps it in a, IF and IFNOT in b.
                const int target = s + (op == 61 ? operand[0] : operand[1]);
                EXPECT_GE(target, first) << name << " statement " << s;
                EXPECT_LT(target, end) << name << " statement " << s;
            }
            // The range is tested again because the EXPECT checks above let the loop go on after a
            // bad operand, and Global would then read outside the block.
            if (op >= 51 && op <= 59 && operand[0] >= 0 && operand[0] < globals) {
                const uint32_t callee = p.Global(operand[0]);
                // A function held in a local is only known when the program runs.
                const bool local = operand[0] >= KIT_PROGS_SYSTEM_GLOBALS && callee == 0;
                if (!local) {
                    EXPECT_GT(callee, 0u) << name << " statement " << s;
                    EXPECT_LT(callee, uint32_t(functions)) << name << " statement " << s;
                }
            }
            last_op = op;
        }
        // Any other last statement would let execution run on into the statements of the next
        // function.
        EXPECT_TRUE(last_op == 0 || last_op == 43) << name << " does not end with DONE or RETURN";
    }
}

}  // namespace
