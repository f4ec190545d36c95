// Console: how printed text lands in the ring (word wrap, overwrite, coloured text, the ring's
// circle and reflow), colour markup, notify lines, "condump" and the -condebug logs.
#include "foundation/console.h"

#include "client/client.h"
#include "client/keys.h"
#include "foundation/cmd.h"
#include "foundation/common.h"
#include "foundation/cvar.h"
#include "foundation/filesys.h"
#include "foundation/host.h"
#include "render/vid.h"
#include "tests/core_fixture.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Drives the console through its print calls and reads the result straight from the ring's own
// memory, from the glyphs a row lays out to, or from the files it writes. Tests that need the ring
// call Start, which passes the switches to Args_Init before Console_Setup, then may narrow the
// ring with SetColumns, print, and compare rows counted back from console_current. The console's
// state is global, so SetUp puts the clock, key destination, connection state and screen width
// back to known values before each test. The screen picture at the end is tested without Start.
class Console : public CoreTest {
protected:
    TempDir game;

    CoreSetup CoreOptions() override
    {
        CoreSetup setup;
        setup.memory = 8 << 20;
        setup.game_path = game.path();
        setup.host_vars = false;
        setup.console = false;  // each test starts it with its own switches
        return setup;
    }

    void SetUp() override
    {
        CoreTest::SetUp();
        host_clock = 0;
        key_dest = KEYDEST_GAME;
        client_conn.state = CONN_DISCONNECTED;
        // With no screen width the ring is 78 columns wide; a width left over from SetColumns in
        // an earlier test would change where text wraps.
        vid_info.width = 0;
    }

    void Start(std::vector<const char*> args = {})
    {
        // Static, so that the array given to Args_Init outlives this call. Its first entry stands
        // in the program name's place, and the switches follow it.
        static std::vector<const char*> argv;
        argv = {""};
        argv.insert(argv.end(), args.begin(), args.end());
        Args_Init(int(argv.size()), argv.data());
        Console_Setup();
    }

    // Row `back` rows above the current one, trailing blanks removed.
    static std::string Row(int back = 0)
    {
        // The remainder of a negative number is negative in C++, so the ring's size is added
        // before the second remainder. With 840 lines, current 3 and back 5: -2 becomes 838. A
        // `back` of 840 comes round to the current row again.
        int line = ((console_current - back) % console_lines + console_lines) % console_lines;
        std::string row(console_text + line * console_linewidth, size_t(console_linewidth));
        // For a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole row is
        // erased and the result is "".
        row.erase(row.find_last_not_of(' ') + 1);
        return row;
    }

    // The newest rows, oldest first.
    static std::vector<std::string> Rows(int count)
    {
        std::vector<std::string> rows;
        for (int back = count - 1; back >= 0; back--)
            rows.push_back(Row(back));
        return rows;
    }

    // Sets the 2-D screen to a width of `columns` console columns and reflows.
    static void SetColumns(int columns)
    {
        // Two columns of 8 pixels are left over as margin: 10 columns need a width of 96.
        vid_info.width = (columns + 2) * 8;
        Console_Reflow();
    }
};

struct WrapCase {
    const char* what;
    int columns;
    std::vector<const char*> prints;
    std::vector<std::string> rows;  // the newest rows, oldest first
};

TEST_F(Console, PrintedTextWrapsIntoRows)
{
    // A '\n' takes effect with the next character printed, so after a print that ends in one, row
    // 0 is still the text and not an empty row. In the break case "xy " takes 3 of the 10 columns,
    // "abcdefg" fills the other 7 and "hij" goes down: a word as long as the row would gain
    // nothing by moving. The empty row expected above each '\r' result shows that the overwritten
    // text did not stay behind on a row of its own.
    const WrapCase cases[] = {
        {"words that fit stay on the row", 10, {"aaaa bbbb\n"}, {"aaaa bbbb"}},
        {"a word that does not fit moves down", 10, {"aaaa bbbb cccc\n"}, {"aaaa bbbb", "cccc"}},
        {"a word longer than a row is broken at its end", 10, {"abcdefghijklmno\n"}, {"abcdefghij", "klmno"}},
        {"a word exactly a row long is broken, not moved", 10, {"xy abcdefghij\n"}, {"xy abcdefg", "hij"}},
        {"prints continue the row until a line end", 20, {"one ", "two\n", "three\n"}, {"one two", "three"}},
        {"'\\r' makes the next print overwrite the row", 20, {"loading 10%\r", "loading 99%\n"}, {"", "loading 99%"}},
        {"'\\r' in the middle of a print", 20, {"first\rsecond\n"}, {"", "second"}},
        {"empty lines are rows", 20, {"a\n\nb\n"}, {"a", "", "b"}},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        SetColumns(c.columns);
        // Blanks the ring, so that an empty row expected by a case cannot hold text from an
        // earlier one.
        Console_Wipe_f();
        for (const char* text : c.prints)
            Console_Printf("%s", text);
        EXPECT_EQ(Rows(int(c.rows.size())), c.rows);
    }
}

TEST_F(Console, ByteOneOrTwoMarksColouredText)
{
    Start();
    Console_Printf("\1hi\n");
    Console_Printf("\2yo\n");
    Console_Printf("plain\n");
    // The marker byte takes no column, and each character after it gets its high bit set: 'h' is
    // 104 and is stored as 232. The plain row shows that the colouring ends with its print.
    EXPECT_EQ(Row(2), std::string({char('h' | 128), char('i' | 128)}));
    EXPECT_EQ(Row(1), std::string({char('y' | 128), char('o' | 128)}));
    EXPECT_EQ(Row(0), "plain");
}

TEST_F(Console, RingOf78ColumnsKeeps840RowsInACircle)
{
    Start();
    EXPECT_EQ(console_linewidth, 78);
    EXPECT_EQ(console_lines, 840);
    // Counts to 840 inclusive, 841 rows in all, one more than the ring holds.
    for (int i = 0; i <= 840; i++)
        Console_Printf("line %d\n", i);
    EXPECT_EQ(Row(0), "line 840");
    EXPECT_EQ(Row(839), "line 1");
    EXPECT_EQ(Row(840), "line 840");  // line 0 was overwritten
}

TEST_F(Console, ReflowKeepsTheNewestRowsCutToTheNarrowerWidth)
{
    Start();
    for (int i = 0; i < 5; i++)
        Console_Printf("row %d with a tail that is long\n", i);
    SetColumns(10);
    EXPECT_EQ(console_linewidth, 10);
    EXPECT_EQ(console_lines, CONSOLE_TEXT_SIZE / 10);
    // A reflow lays the kept rows out so that the newest one is the ring's last line.
    EXPECT_EQ(console_current, console_lines - 1);
    EXPECT_EQ(Rows(5), (std::vector<std::string>{"row 0 with", "row 1 with", "row 2 with", "row 3 with", "row 4 with"}));

    // Widening again pads: the cut text is gone.
    SetColumns(40);
    EXPECT_EQ(Row(0), "row 4 with");
    Console_Printf("after\n");
    EXPECT_EQ(Rows(2), (std::vector<std::string>{"row 4 with", "after"}));

    // An unchanged width leaves the ring as it is.
    int current = console_current;
    // "after" has moved console_current on from console_lines - 1, where a reflow puts it, so
    // laying the ring out again would show as a changed value.
    Console_Reflow();
    EXPECT_EQ(console_current, current);
}

TEST_F(Console, NothingEntersTheRingBeforeSetupOrOnADedicatedServer)
{
    Console_Printf("too early\n");
    Start();
    // Set-up's own line is printed before the ring is ready, too.
    Console_Printf("ready\n");
    // The blank row above "ready" shows that neither the early print nor set-up's line reached the
    // ring.
    EXPECT_EQ(Rows(2), (std::vector<std::string>{"", "ready"}));
    client_conn.state = CONN_DEDICATED;
    Console_Printf("dedicated\n");
    EXPECT_EQ(Rows(2), (std::vector<std::string>{"", "ready"}));
}

struct MarkupCase {
    const char* what;
    std::string row;
    std::string glyphs;              // the characters drawn, in order
    std::vector<float> first_colour;  // red, green, blue of the first glyph
};

TEST_F(Console, ColourMarkupTakesNoColumnsAndStopsAtTheRowEnd)
{
    // A colour digit counts in ninths, so 5 gives 5/9 and 9 gives full strength.
    const float five = 5.0f / 9.0f;
    // "&f" markup is seven characters: the two of "&f", three digits and two that are swallowed.
    // In "&f9000 red" the swallowed ones are "0 ". "ab&f9000" has just six left from the '&', so
    // they are dropped undrawn. In "&f!~5  x" the '!' lies below '0' and becomes 0, the '~' lies
    // above '9' and becomes 9. The \xa6 is '&' with its high bit set; its literal is split because
    // a hex escape would otherwise take in the "f900" that follows.
    const MarkupCase cases[] = {
        {"plain text is white", "abc", "abc", {1, 1, 1}},
        {"&f and three ninths and two more characters", "&f9000 red", "red", {1, 0, 0}},
        {"&r and one more character restores white", "&r xyz", "xyz", {1, 1, 1}},
        {"'&' before anything else is drawn", "a&b", "a&b", {1, 1, 1}},
        {"markup cut by the row end is dropped", "ab&f90", "ab", {1, 1, 1}},
        {"markup one character short at the row end", "ab&f9000", "ab", {1, 1, 1}},
        {"'&' as the last character is drawn", "ab&", "ab&", {1, 1, 1}},
        {"&r at the row end", "ab&r", "ab", {1, 1, 1}},
        {"digits out of range are clamped", "&f!~5  x", "x", {0, 1, five}},
        {"the alternate '&' is no markup", std::string("\xa6" "f900  z"), std::string("\xa6" "f900  z"), {1, 1, 1}},
    };
    for (const MarkupCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly the row's bytes on the heap, so a read past its end is caught.
        std::vector<char> row(c.row.begin(), c.row.end());
        // One glyph per byte is enough room, as markup only lowers the number drawn.
        std::vector<ConsoleGlyph> glyphs(row.size());
        int count = Console_LayoutRow(row.data(), int(row.size()), glyphs.data());
        std::string drawn;
        for (int i = 0; i < count; i++) {
            drawn += char(glyphs[size_t(i)].character);
            EXPECT_EQ(glyphs[size_t(i)].column, i);
        }
        EXPECT_EQ(drawn, c.glyphs);
        if (count > 0) {
            EXPECT_FLOAT_EQ(glyphs[0].red, c.first_colour[0]);
            EXPECT_FLOAT_EQ(glyphs[0].green, c.first_colour[1]);
            EXPECT_FLOAT_EQ(glyphs[0].blue, c.first_colour[2]);
        }
    }
    // Colour runs on until "&r".
    std::string text = "&f0900 g&r w";
    std::vector<ConsoleGlyph> glyphs(text.size());
    // "&f090" and the swallowed "0 " make g green; "&r" and its one swallowed blank make w white.
    // The count is asserted because both glyphs are read below.
    ASSERT_EQ(Console_LayoutRow(text.data(), int(text.size()), glyphs.data()), 2);
    EXPECT_FLOAT_EQ(glyphs[0].green, 1);
    EXPECT_FLOAT_EQ(glyphs[0].red, 0);
    EXPECT_FLOAT_EQ(glyphs[1].red, 1);
}

TEST_F(Console, NotifyLinesLastTheirTimeAndToggleClearsThem)
{
    Start();
    host_clock = 10;
    Console_Printf("first\n");
    Console_Printf("second\n");
    // Cleared before each draw, so that the height checked comes from that draw and not from an
    // earlier one.
    console_notify_height = 0;
    Console_DrawNotify();
    // Two lines of 8 pixels each.
    EXPECT_EQ(console_notify_height, 16);

    host_clock = 12.5;
    console_notify_height = 0;
    Console_DrawNotify();
    EXPECT_EQ(console_notify_height, 16);

    // The lines are now 3.5 seconds old and gone; at 2.5 seconds they were still drawn.
    host_clock = 13.5;
    console_notify_height = 0;
    Console_DrawNotify();
    EXPECT_EQ(console_notify_height, 0);

    // Printed at the current clock time, so its age cannot be why nothing is drawn after the
    // toggle.
    Console_Printf("third\n");
    Console_Toggle_f();
    EXPECT_EQ(key_dest, KEYDEST_CONSOLE);
    Console_DrawNotify();
    EXPECT_EQ(console_notify_height, 0);
}

TEST_F(Console, ToggleLeavesTheConsoleForTheGameWhenConnected)
{
    Start();
    key_dest = KEYDEST_CONSOLE;
    client_conn.state = CONN_CONNECTED;
    strcpy(key_lines[key_edit_line], "]half typed");
    key_linepos = 5;
    Console_Toggle_f();
    EXPECT_EQ(key_dest, KEYDEST_GAME);
    // The half-typed text is dropped, leaving the prompt character with the cursor just after it.
    EXPECT_STREQ(key_lines[key_edit_line], "]");
    EXPECT_EQ(key_linepos, 1);
}

TEST_F(Console, CondumpWritesThePrintedLinesWithoutTrailingBlanks)
{
    Start();
    Console_Wipe_f();
    std::string expected;
    // The three blanks before each line end must not reach the file.
    for (int i = 1; i <= 9; i++) {
        Console_Printf("line %d   \n", i);
        expected += "line " + std::to_string(i) + "\n";
    }
    Console_Printf("\1coloured\n");
    // The dump takes the high bit off coloured characters, so they come out as plain text.
    expected += "coloured\n";
    Cmd_RunLine("condump", CMDORIGIN_LOCAL);
    EXPECT_EQ(Test_ReadFile(game.file("condump.txt")), expected);
    // This comparison needs the message on a single row: its own 24 characters leave 54 of the 78
    // columns for the path.
    EXPECT_EQ(Row(0), "Dumped console text to " + game.file("condump.txt") + ".");
}

TEST_F(Console, CondumpThatCannotOpenItsFileSaysSo)
{
    Start();
    Test_WriteFile(game.file("blocker"), "a file where a folder should be");
    // The game path now names a plain file, so no file can be opened beneath it.
    snprintf(com_game_path, sizeof com_game_path, "%s", game.file("blocker").c_str());
    Console_Dump_f();
    EXPECT_EQ(Row(0), "ERROR: couldn't open file.");
}

TEST_F(Console, CondebugAppendsEveryPrintAndKeepsAnEmptyDebugLog)
{
    Start({"-condebug"});
    Console_Printf("hello %d\n", 5);
    // The percent signs arrive as an argument and must reach the log unchanged, never read as a
    // format again.
    Console_Printf("%s", "100%s and %n are text\n");
    developer.value = 1;
    Console_DevPrintf("%s", "dev %d\n");
    developer.value = 0;
    Console_DevPrintf("hidden\n");
    std::string long_text(20000, 'x');
    Console_Printf("%s", long_text.c_str());

    // Read before Console_CloseDebugLog, so the prints must have reached the file by now.
    std::string log = Test_ReadFile(game.file("kconsole.log"));
    // The log holds set-up's line, which the ring does not. The 20000 characters are cut to 16383,
    // and "hidden" is absent because developer was 0.
    EXPECT_EQ(log, "Console initialized.\nhello 5\n100%s and %n are text\ndev %d\n" + std::string(16383, 'x'));
    EXPECT_TRUE(std::filesystem::exists(game.file("brasmund.debug.log")));
    EXPECT_EQ(Test_ReadFile(game.file("brasmund.debug.log")), "");
    Console_CloseDebugLog();
}

TEST_F(Console, WithoutCondebugNoLogIsWritten)
{
    Start();
    Console_Printf("hello\n");
    EXPECT_FALSE(std::filesystem::exists(game.file("kconsole.log")));
    EXPECT_FALSE(std::filesystem::exists(game.file("brasmund.debug.log")));
}

TEST_F(Console, ScreenPictureShowsWhatATerminalWould)
{
    Console_ScreenSetLines(3, 100);
    Console_ScreenWrite("abc\ndef\rD\nx\by");
    char rows[3 * CONSOLE_SCREEN_COLUMNS];
    // The '\r' goes back to the row's start, so D replaces d and "ef" stays; the '\b' steps back
    // one column, so y replaces x.
    ASSERT_EQ(Console_ScreenCopyRows(0, 2, rows), 1);
    auto row = [&](int r) {
        std::string text(rows + r * CONSOLE_SCREEN_COLUMNS, CONSOLE_SCREEN_COLUMNS);
        return text.erase(text.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(row(0), "abc");
    EXPECT_EQ(row(1), "Def");
    EXPECT_EQ(row(2), "y");

    // Writing past the last row scrolls; a row of 80 characters wraps.
    Console_ScreenWrite(("\n" + std::string(CONSOLE_SCREEN_COLUMNS, 'w') + "z").c_str());
    // The screen scrolled twice, once for the line end after y and once when z wrapped below the
    // full row, which pushed out "abc" and "Def".
    ASSERT_EQ(Console_ScreenCopyRows(0, 2, rows), 1);
    EXPECT_EQ(row(0), "y");
    EXPECT_EQ(row(1), std::string(CONSOLE_SCREEN_COLUMNS, 'w'));
    EXPECT_EQ(row(2), "z");
    // With three lines, row 3 does not exist, and the request is refused.
    EXPECT_EQ(Console_ScreenCopyRows(2, 3, rows), 0);
}

} // namespace
